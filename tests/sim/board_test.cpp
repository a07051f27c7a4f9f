/*
 * Drives a Board in memory, with no device and no clock: a test hands bytes in with receive(),
 * names the time in run(now), looks at what outgoing() offers and reports with sent() how much of
 * it has left. The helper exchange() does the handing in and drain() repeats the other three steps
 * until the board has nothing more to say at that time. Since time moves only by the values passed
 * in, a test steps it by hand and can state which records or lines are due.
 */
#include "sim/board.h"
#include "tests/sim/bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;
using test::Bytes;
using test::bytes;
using test::text;
using test::operator+;

// Lets the board answer everything it can at `now`, taking every byte off
// the line as soon as it is offered; at most `limit` replies.
Bytes drain(Board& board, Nanos now, int limit = 50) {
    // run() comes before each look at the line, because the next reply is offered only once the
    // one before it has been sent. The limit ends the loop for a board that is never out of bytes,
    // such as one scanning at interval zero.
    Bytes out;
    for (int i = 0; i < limit; ++i) {
        board.run(now);
        const auto waiting = board.outgoing();
        if (waiting.empty())
            break;
        out.insert(out.end(), waiting.begin(), waiting.end());
        board.sent(waiting.size());
    }
    return out;
}

// Whatever a running stream has due at `now` comes back together with the reply, so tests that
// want a reply alone stop the streams first.
Bytes exchange(Board& board, const Bytes& in, Nanos now) {
    board.receive(in);
    return drain(board, now);
}

TEST(SimBoard, ConsoleSequencesGetTheirReplies) {
    struct Case {
        const char* name;
        Bytes in;
        std::size_t length;
        Bytes start; // what the reply begins with
    };
    // The bytes 0x80 to 0xBF read a register and 0xC0 to 0xFF write one, taking the byte that
    // follows as data. Digits are commands: 4 scans once, 7 sends a frame, and 05 and 02 stop the
    // two streams. Hence 0xCA 0x34 gives no record, while 0x30 0x34 does: the 0 finds no partner
    // and the 4 still counts.
    const Case cases[] = {
        {"read Product_ID", text("0502") + bytes({0x80}), 1, bytes({kProductIdValue})},
        {"read Revision_ID", text("0502") + bytes({0x81}), 1, bytes({kRevisionIdValue})},
        {"read outside the map", bytes({0xBF}), 1, bytes({0x00})},
        {"write", text("0502") + bytes({0xCA, 0x10}), 0, {}},
        {"scan once", text("05024"), 15, bytes({kProductIdValue, kRevisionIdValue})},
        {"frame", text("05027"), 256, {}},
        {"stops only", text("0502") + text("0205") + text("05") + text("02"), 0, {}},
        {"bytes without meaning", bytes({0x00, 0x0A, 0x32, 0x33, 0x35, 0x36, 0x38, 0x7F}), 0, {}},
        {"a lone digit, then a scan", bytes({0x30, 0x34}), 15, bytes({kProductIdValue})},
        {"a lone digit, then a read", bytes({0x31, 0x81}), 1, bytes({kRevisionIdValue})},
        {"a digit as write data", bytes({0xCA, 0x34}), 0, {}},
    };
    // A new board for each case, so that no digit or stream left by one case reaches the next.
    for (const Case& c : cases) {
        Board board({});
        const Bytes out = exchange(board, c.in, 100ms);
        // This has to be an ASSERT: the comparison below reads as many bytes of `out` as `start`
        // has, and would run past the end of a shorter reply.
        ASSERT_EQ(out.size(), c.length) << c.name;
        EXPECT_TRUE(std::equal(c.start.begin(), c.start.end(), out.begin())) << c.name;
        EXPECT_FALSE(board.scanning()) << c.name;
        EXPECT_FALSE(board.encoding()) << c.name;
    }
}

TEST(SimBoard, RegistersAreAddressedModulo64) {
    Board board({});
    EXPECT_TRUE(exchange(board, bytes({0xCA, 0x10}), 1ms).empty());
    // The low six bits are the address: 0xCA writes register 0x0A and 0x8A reads the same one
    // back.
    EXPECT_EQ(exchange(board, bytes({0x8A}), 2ms), bytes({0x10}));
    // Taken as commands, 0x34 would send a record and 0x37 a frame, so the empty reply shows that
    // both were used up as data for registers 0x10 and 0x11.
    EXPECT_TRUE(exchange(board, bytes({0xD0, 0x34, 0xD1, 0x37}), 3ms).empty())
        << "digits as data are data";
    EXPECT_EQ(exchange(board, bytes({0x90, 0x91}), 4ms), bytes({0x34, 0x37}));
    // Byte 8 of a record repeats register 0x0A, which still holds the 0x10 written at 1 ms.
    EXPECT_EQ(exchange(board, text("05024"), 5ms).at(8), 0x10)
        << "the scan shows the written configuration";
}

TEST(SimBoard, AckWritesAnswersWithTheValueWritten) {
    BoardSettings settings;
    settings.ackWrites = true;
    Board board(settings);
    EXPECT_EQ(exchange(board, bytes({0xCA, 0x10}), 1ms), bytes({0x10}));
    // 0xC0 writes register 0, the one 0x80 reads Product_ID from. The answer is the byte just
    // received, so it is no proof that the register took it.
    EXPECT_EQ(exchange(board, bytes({0xC0, 0x99}), 2ms), bytes({0x99}))
        << "also when the register ignores it";
}

TEST(SimBoard, ContinuousScanningSendsARecordEachIntervalUntilStopped) {
    Board board({});
    Bytes out = exchange(board, text("0216"), 0ms);
    // Steps of 1 ms are finer than the 10 ms interval, so a record sent too early or too often
    // would change the total: 0 to 100 ms gives 11 records, 165 bytes.
    for (Nanos t = 1ms; t <= 100ms; t += 1ms)
        out = out + drain(board, t);
    ASSERT_EQ(out.size(), 11 * 15u) << "records at 0, 10, ... 100 ms";
    for (std::size_t i = 0; i < out.size(); i += 15)
        EXPECT_EQ(out[i], kProductIdValue) << "record " << i / 15;

    // The record of 100 ms is already out and the next would be due at 110 ms, so at 101 ms the
    // stop has nothing to let through.
    EXPECT_TRUE(exchange(board, text("05"), 101ms).empty());
    EXPECT_FALSE(board.scanning());
    EXPECT_TRUE(drain(board, 500ms).empty());
    // With no stream on, there is no time at which the board would need to be run again.
    EXPECT_FALSE(board.wakeAt());
}

TEST(SimBoard, ScanIntervalZeroSendsRecordsBackToBack) {
    BoardSettings settings;
    settings.scanInterval = 0ms;
    Board board(settings);
    board.receive(text("16"));
    for (int i = 0; i < 5; ++i) {
        // The time stays at 7 ms throughout: what brings the next record is sent(15), not a later
        // `now`.
        board.run(7ms);
        ASSERT_EQ(board.outgoing().size(), 15u) << "one record at a time";
        board.sent(15);
    }
}

TEST(SimBoard, ACommandWaitsForTheReplyGoingOut) {
    Board board({});
    board.receive(text("7"));
    board.run(1ms);
    const auto offered = board.outgoing();
    // A copy, because the frame as first offered is still needed after sent(100) has changed what
    // is waiting.
    const Bytes frame(offered.begin(), offered.end());
    ASSERT_EQ(frame.size(), 256u);
    board.sent(100);

    // The scan command arrives with 156 bytes of the frame still to go. The run at 2 ms must offer
    // just those, neither replaced by the record nor followed by it.
    board.receive(text("4"));
    board.run(2ms);
    const auto rest = board.outgoing();
    EXPECT_EQ(Bytes(rest.begin(), rest.end()), Bytes(frame.begin() + 100, frame.end()));
    board.sent(rest.size());

    board.run(3ms);
    EXPECT_EQ(board.outgoing().size(), 15u);
}

TEST(SimBoard, StoppingMidRecordLetsTheRecordFinish) {
    Board board({});
    board.receive(text("16"));
    board.run(0ms);
    const auto first = board.outgoing();
    const Bytes record(first.begin(), first.end());
    board.sent(5);
    board.receive(text("05"));
    board.run(1ms);
    const auto rest = board.outgoing();
    EXPECT_EQ(Bytes(rest.begin(), rest.end()), Bytes(record.begin() + 5, record.end()));
    board.sent(rest.size());
    // First the same instant, then 50 ms, which is several intervals on: neither the end of the
    // cut record nor the passing of time may bring another one.
    EXPECT_TRUE(drain(board, 1ms).empty());
    EXPECT_TRUE(drain(board, 50ms).empty());
}

TEST(SimBoard, StartStreamingSendsFromPowerUpUntilItsStop) {
    struct Case {
        Stream stream;
        std::size_t firstLength; // of the first item, sent before any command
        Bytes stop;
    };
    for (const Case& c :
         {Case{Stream::Scan, 15, text("05")}, Case{Stream::Encoder, 32, text("02")}}) {
        BoardSettings settings;
        settings.startStreaming = c.stream;
        Board board(settings);
        EXPECT_EQ(board.scanning(), c.stream == Stream::Scan);
        EXPECT_EQ(board.encoding(), c.stream == Stream::Encoder);
        const Bytes first = drain(board, 0ms);
        ASSERT_EQ(first.size(), c.firstLength);
        // The first byte tells the streams apart: a record opens with the product id, an encoder
        // line with the E of "ENC".
        EXPECT_EQ(first[0], c.stream == Stream::Scan ? kProductIdValue : 'E');
        // 60 ms is past both intervals, 10 ms for records and 50 ms for encoder lines, so one
        // check serves both cases.
        EXPECT_FALSE(drain(board, 60ms).empty()) << "and again after an interval";
        EXPECT_TRUE(exchange(board, c.stop, 61ms).empty());
        EXPECT_FALSE(board.scanning() || board.encoding());
        EXPECT_TRUE(drain(board, 1s).empty());
    }
}

// Splits encoder output into lines, each with its CR LF.
std::vector<std::string> lines(const Bytes& out) {
    // Only the line feed ends a line, so the carriage return stays in it for the callers to check.
    // Bytes left over after the last line feed fail the test.
    std::vector<std::string> result;
    std::string line;
    for (std::uint8_t b : out) {
        line += static_cast<char>(b);
        if (b == '\n') {
            result.push_back(line);
            line.clear();
        }
    }
    EXPECT_TRUE(line.empty()) << "a line was cut";
    return result;
}

TEST(SimBoard, EncoderLinesComeEachIntervalUntilStopped) {
    Board board({});
    Bytes out = exchange(board, text("0513"), 0ms);
    // Five lines are due in this span, at 0, 50, 100, 150 and 200 ms; the steps between them must
    // add nothing.
    for (Nanos t = 10ms; t <= 200ms; t += 10ms)
        out = out + drain(board, t);
    EXPECT_TRUE(exchange(board, text("02"), 201ms).empty());
    EXPECT_TRUE(drain(board, 1s).empty());

    const auto got = lines(out);
    ASSERT_EQ(got.size(), 5u) << "lines at 0, 50, ... 200 ms";
    for (std::size_t i = 0; i < got.size(); ++i) {
        const std::string& line = got[i];
        // "ENC ", six digits and a space make 11 characters. The fixed "00000" fits only while the
        // line number has one digit, so a longer run of this test would need other padding.
        EXPECT_EQ(line.substr(0, 11), "ENC 00000" + std::to_string(i + 1) + " ");
        // Keeps size() - 2 from wrapping round on a line that is too short.
        ASSERT_GE(line.size(), 2u);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        EXPECT_TRUE(std::all_of(line.begin(), line.end() - 2, [](char c) {
            return c >= 0x20 && c < 0x7F;
        })) << line;
    }
}

TEST(SimBoard, EncoderLinesCarryHighBytesOnRequest) {
    BoardSettings settings;
    settings.encoderHighBytes = true;
    Board board(settings);
    Bytes out = exchange(board, text("13"), 0ms);
    // One line at 0 ms and 32 more up to 1600 ms. To show 128 different values, these 33 lines
    // must carry about four high bytes apiece.
    for (Nanos t = 50ms; t <= 32 * 50ms; t += 50ms)
        out = out + drain(board, t);
    std::set<std::uint8_t> high;
    for (const std::string& line : lines(out)) {
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2) << "no line break inside a line";
        // The cast matters where char is signed: there 0x80 to 0xFF are negative and would never
        // compare as 0x80 or more.
        for (char c : line)
            if (static_cast<std::uint8_t>(c) >= 0x80)
                high.insert(static_cast<std::uint8_t>(c));
    }
    EXPECT_EQ(high.size(), 128u) << "every byte 0x80..0xFF turns up";
}

TEST(SimBoard, EncoderCountsMatchTheDeltasRead) {
    // What the scans read between two encoder lines is what the lines say
    // was travelled in between.
    Board board({});
    // %*d skips the line number without counting it, so two conversions mean that both X and Y
    // were found. On a mismatch, x and y may stay zero and the EXPECT reports the line.
    auto counts = [](const std::string& line) {
        long long x = 0;
        long long y = 0;
        EXPECT_EQ(std::sscanf(line.c_str(), "ENC %*d X=%lld Y=%lld", &x, &y), 2) << line;
        return Counts{x, y};
    };
    const Counts first = counts(lines(exchange(board, text("13"), 0ms)).at(0));
    // Encoder lines are stopped at once, so that the replies below are records and nothing else.
    EXPECT_TRUE(exchange(board, text("02"), 0ms).empty());
    Counts sum;
    // 300 scans, the last at 3 s, the same time as the closing encoder line. Sum and lines thus
    // cover the same stretch of movement.
    for (Nanos t = 10ms; t <= 3s; t += 10ms) {
        const Bytes record = exchange(board, text("4"), t);
        ASSERT_EQ(record.size(), 15u);
        // Bytes 3 and 4 are signed: 0xFF is a step of -1, and without the cast it would add 255.
        sum.x += static_cast<std::int8_t>(record[3]);
        sum.y += static_cast<std::int8_t>(record[4]);
    }
    const Counts last = counts(lines(exchange(board, text("13"), 3s)).at(0));
    EXPECT_EQ(sum, (Counts{last.x - first.x, last.y - first.y}));
    // A board that never moved would pass the comparison above with zeros on both sides.
    EXPECT_NE(sum, Counts{});
}

TEST(SimBoard, SilentBoardSendsNothing) {
    BoardSettings settings;
    settings.silent = true;
    // Interval zero is the most talkative setting: a stream that slipped through would show at
    // once.
    settings.scanInterval = 0ms;
    Board board(settings);
    for (const Bytes& in :
         {text("05027"), text("0502") + bytes({0x80}), text("05024"), text("0216"), text("0513")}) {
        EXPECT_TRUE(exchange(board, in, 1ms).empty());
        EXPECT_TRUE(drain(board, 1s).empty());
    }
    // The last input, 0513, would leave encoder lines on in a board that talks; here it must not
    // ask to be run later.
    EXPECT_FALSE(board.wakeAt()) << "nothing to wake for";
}

TEST(SimBoard, ShortFramesAreCut) {
    // The uncut frame to compare with, asked for at the same 300 ms as the others because the
    // picture may depend on the time.
    Board full({});
    const Bytes frame = exchange(full, text("7"), 300ms);
    for (std::size_t length : {0u, 1u, 100u, 255u, 256u}) {
        BoardSettings settings;
        settings.frameLength = length;
        Board board(settings);
        const Bytes out = exchange(board, text("7"), 300ms);
        EXPECT_EQ(out, Bytes(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(length)));
        // Matters most for length 0, where the frame gave no bytes at all and must still not hold
        // up the next command.
        EXPECT_EQ(exchange(board, text("4"), 301ms).size(), 15u) << "other replies are whole";
    }
}

TEST(SimBoard, GarbageComesOnlyBetweenReplies) {
    BoardSettings settings;
    settings.garbageRate = 1;
    Board noisy(settings);
    Board clean({});
    // Both boards get the same commands at the same times, so any difference is the garbage: 1 to
    // 8 bytes before a reply, which is why the comparison counts back from the end.
    for (Nanos t = 1ms; t < 40ms; t += 1ms) {
        const Bytes want = exchange(clean, text("7"), t);
        const Bytes got = exchange(noisy, text("7"), t);
        ASSERT_GE(got.size(), want.size() + 1);
        ASSERT_LE(got.size(), want.size() + 8);
        EXPECT_TRUE(std::equal(want.begin(), want.end(),
                               got.end() - static_cast<std::ptrdiff_t>(want.size())))
            << "the reply itself arrives whole after the burst";
    }

    settings.garbageRate = 0.25;
    Board some(settings);
    int noisyReplies = 0;
    // A clean reply is one byte long, so a longer one had garbage. At a rate of 0.25, about 100 of
    // the 400 replies should, and the bounds leave 40 either way.
    for (Nanos t = 1ms; t <= 400ms; t += 1ms)
        noisyReplies += exchange(some, bytes({0x80}), t).size() > 1;
    EXPECT_GT(noisyReplies, 60);
    EXPECT_LT(noisyReplies, 140);
}

TEST(SimBoard, HangupAfterSendsExactlyThatMany) {
    struct Case {
        std::uint64_t limit;
        Bytes in;
        std::size_t expected;
    };
    // With limit 10 the value takes one byte and the record is cut after nine. With limit 300 the
    // frame ends at 256, short of the limit, so no hang-up is due.
    for (const Case& c : {Case{0, text("7"), 0}, Case{20, text("7"), 20},
                          Case{10, bytes({0x80}) + text("4"), 10}, Case{300, text("7"), 256}}) {
        BoardSettings settings;
        settings.hangupAfter = c.limit;
        Board board(settings);
        const Bytes out = exchange(board, c.in, 1ms);
        EXPECT_EQ(out.size(), c.expected) << "limit " << c.limit;
        EXPECT_EQ(board.hangupDue(), c.expected == c.limit) << "limit " << c.limit;
        if (board.hangupDue()) {
            EXPECT_TRUE(exchange(board, text("7"), 2ms).empty()) << "nothing after the hang-up";
        }
    }
}

TEST(SimBoard, CountsEachReplyOnceItsLastByteIsOut) {
    struct Case {
        const char* name;
        BoardSettings settings;
        Bytes in;
        std::size_t length; // the reply's bytes on the line
        SentCounts whole;   // counted once they are all out
    };
    BoardSettings ackWrites;
    ackWrites.ackWrites = true;
    BoardSettings shortFrames;
    shortFrames.frameLength = 100;
    BoardSettings noisy;
    noisy.garbageRate = 1;
    const Case cases[] = {
        {"read", {}, bytes({0x80}), 1, {.bytes = 1, .values = 1}},
        {"acknowledged write", ackWrites, bytes({0xCA, 0x40}), 1, {.bytes = 1, .values = 1}},
        {"single scan", {}, text("4"), 15, {.bytes = 15, .records = 1}},
        {"frame", {}, text("7"), 256, {.bytes = 256, .frames = 1}},
        {"short frame", shortFrames, text("7"), 100, {.bytes = 100, .frames = 1}},
        {"encoder line", {}, text("13"), 32, {.bytes = 32, .lines = 1}},
    };
    for (const Case& c : cases) {
        Board board(c.settings);
        // Not through exchange(), which would send the reply whole: the test needs to stop one
        // byte before its end.
        board.receive(c.in);
        board.run(1ms);
        ASSERT_EQ(board.outgoing().size(), c.length) << c.name;
        board.sent(c.length - 1);
        EXPECT_EQ(board.sentCounts().bytes, c.length - 1) << c.name;
        EXPECT_EQ(board.sentCounts().values + board.sentCounts().records +
                      board.sentCounts().frames + board.sentCounts().lines,
                  0u)
            << c.name << ": not yet whole";
        board.sent(1);
        const SentCounts& got = board.sentCounts();
        EXPECT_EQ(got.bytes, c.whole.bytes) << c.name;
        EXPECT_EQ(got.values, c.whole.values) << c.name;
        EXPECT_EQ(got.records, c.whole.records) << c.name;
        EXPECT_EQ(got.frames, c.whole.frames) << c.name;
        EXPECT_EQ(got.lines, c.whole.lines) << c.name;
    }

    // Garbage before a reply is counted in bytes only.
    Board board(noisy);
    const Bytes out = exchange(board, text("4"), 1ms);
    EXPECT_EQ(board.sentCounts().bytes, out.size());
    EXPECT_GT(out.size(), 15u);
    EXPECT_EQ(board.sentCounts().records, 1u);

    // A stream counts every record it finished, and not the one a hang-up cut.
    BoardSettings cut;
    cut.scanInterval = 0ms;
    // Four whole records and 7 bytes of a fifth, 67 bytes in all.
    cut.hangupAfter = 15 * 4 + 7;
    Board streaming(cut);
    exchange(streaming, text("16"), 1ms);
    EXPECT_TRUE(streaming.hangupDue());
    EXPECT_EQ(streaming.sentCounts().records, 4u);
    EXPECT_EQ(streaming.sentCounts().bytes, 67u);
}

TEST(SimBoard, StatsLineNamesEveryCount) {
    // The six numbers differ from one another, so two counts swapped in the text would show. The
    // test behind ser2net looks for "; " and compares the lost bytes after it, so this wording is
    // relied on there too.
    const SentCounts sent{.bytes = 1234, .values = 2, .records = 80, .frames = 3, .lines = 5};
    EXPECT_EQ(statsLine(sent, 61), "veltrane-board: sent 1234 bytes: 2 values, 80 records, "
                                   "3 frames, 5 lines; 61 bytes lost\n");
}

TEST(SimBoard, SameSeedSameWire) {
    auto script = [](std::uint64_t seed) {
        BoardSettings settings;
        settings.seed = seed;
        settings.garbageRate = 0.3;
        Board board(settings);
        Bytes out = exchange(board, text("0216"), 0ms);
        for (Nanos t = 5ms; t < 100ms; t += 5ms)
            out = out + drain(board, t);
        // Stops the records, asks for a frame and turns encoder lines on, so the comparison takes
        // in the three kinds of long output, with garbage among them.
        out = out + exchange(board, text("05") + text("7") + text("13"), 100ms);
        for (Nanos t = 110ms; t < 300ms; t += 10ms)
            out = out + drain(board, t);
        return out;
    };
    EXPECT_EQ(script(7), script(7));
    // Without this, a board that ignored its seed would pass.
    EXPECT_NE(script(7), script(8));
}

} // namespace
} // namespace veltrane::sim
