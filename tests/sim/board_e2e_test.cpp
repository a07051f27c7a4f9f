// The simulator as the console meets it: the real program on a pseudo-
// terminal, driven through the device it names like any serial peer.

#include "tests/sim/boardprocess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// One connection serves the whole test, and each step first sends 05 and 02 to stop both streams.
// A byte too many or too few in one reply therefore puts the reads after it out of step.
TEST(BoardOverPty, AnswersTheConsoleSequences) {
    Connected c({"--no-pace"});
    ASSERT_TRUE(c.peer.isOpen()) << c.board.device();
    RawPeer& peer = c.peer;

    peer.write(text("0502") + bytes({0x80}));
    EXPECT_EQ(peer.readExactly(1), bytes({kProductId}));
    peer.write(text("0502") + bytes({0xCA, 0x40}));
    // An echo of the write would have the same value as this read back, 0x40. It would leave a
    // spare byte in front of the record read next.
    peer.write(text("0502") + bytes({0x8A}));
    EXPECT_EQ(peer.readExactly(1), bytes({0x40})) << "the write was taken, and not answered";

    peer.write(text("05024"));
    const Bytes record = peer.readExactly(15);
    ASSERT_EQ(record.size(), 15u);
    EXPECT_EQ(record[0], kProductId);
    EXPECT_EQ(record[1], kRevisionId);
    // Byte 8 of a record carries the configuration written above.
    EXPECT_EQ(record[8], 0x40);

    peer.write(text("05027"));
    const Bytes frame = peer.readExactly(256);
    ASSERT_EQ(frame.size(), 256u);
    EXPECT_TRUE(std::all_of(frame.begin(), frame.end(), [](std::uint8_t p) { return p <= 63; }));
    EXPECT_TRUE(peer.readFor(50).empty()) << "nothing beyond the frame";

    peer.write(text("0216"));
    const Bytes stream = peer.readExactly(15 * 10);
    peer.write(text("05"));
    const Bytes tail = peer.readFor(100); // a record in flight still finishes
    const Bytes records = stream + tail;
    // Reading began at the start of a record, so a total that is no multiple of 15 means a cut
    // one: 150 bytes and a tail of 30 make 12 whole records, a tail of 20 would not.
    ASSERT_EQ(records.size() % 15, 0u) << "records whole, never cut";
    for (std::size_t i = 0; i < records.size(); i += 15)
        EXPECT_EQ(records[i], kProductId) << "record " << i / 15;
    EXPECT_TRUE(peer.readFor(100).empty()) << "stopped";

    peer.write(text("0513"));
    const Bytes line = peer.readLine();
    // size() is unsigned: for a line of 0 or 1 bytes, size() - 2 below would wrap round to a huge
    // index.
    ASSERT_GE(line.size(), 2u);
    EXPECT_EQ(line[line.size() - 2], '\r');
    EXPECT_EQ(std::string(line.begin(), line.begin() + 4), "ENC ");
    peer.write(text("02"));
    // Takes in the line under way when the stop was sent, so that the silence expected next is a
    // fair test.
    peer.readFor(100);
    EXPECT_TRUE(peer.readFor(150).empty()) << "encoder stopped";
}

TEST(BoardOverPty, AStalledReaderLosesNothing) {
    // Records back to back into a reader that does not read: the line fills
    // and refuses bytes, and the board must pick up where it stopped.
    Connected c({"--no-pace", "--scan-interval", "0"});
    ASSERT_TRUE(c.peer.isOpen());
    c.peer.write(text("16"));
    std::this_thread::sleep_for(300ms);
    c.peer.write(text("05"));
    const Bytes records = c.peer.readFor(1000);
    ASSERT_GT(records.size(), 15u * 100) << "enough to have filled the line";
    ASSERT_EQ(records.size() % 15, 0u);
    // A single lost byte would move everything behind it, and these two bytes would no longer
    // stand at multiples of 15. The first record out of step ends the test, as those behind it
    // would fail too.
    for (std::size_t i = 0; i < records.size(); i += 15) {
        ASSERT_EQ(records[i], kProductId) << "record " << i / 15;
        ASSERT_EQ(records[i + 1], kRevisionId) << "record " << i / 15;
    }
    EXPECT_TRUE(c.board.running());
}

TEST(BoardOverPty, PacedRepliesTakeTheirWireTime) {
    // Lower bounds only: 10 bits a byte at 57600 baud.
    struct Case {
        Bytes command;
        std::size_t length;
        // Rounded down to whole microseconds, so the bound is never above the true time: 256 * 10
        // / 57600 s is 44444.4 us, and 15 * 10 / 57600 s is 2604.2 us.
        std::chrono::microseconds atLeast;
    };
    // Without --no-pace, unlike most tests here: the pacing is what is measured.
    Connected c({});
    ASSERT_TRUE(c.peer.isOpen());
    for (const Case& k : {Case{text("7"), 256, 44444us}, Case{text("4"), 15, 2604us}}) {
        // Started before the command is written. A busy machine can only make the measured time
        // longer, which a lower bound allows.
        const auto start = std::chrono::steady_clock::now();
        c.peer.write(k.command);
        const Bytes reply = c.peer.readExactly(k.length);
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_EQ(reply.size(), k.length);
        EXPECT_GE(took, k.atLeast);
    }
}

// Reads the number behind "X=" or "Y=" up to the first character that is no digit, sign included:
// "X=-12 " gives -12. An axis that is not in the line gives 0, the same as a count of zero.
long long counted(const Bytes& line, char axis) {
    const std::string s(line.begin(), line.end());
    const auto at = s.find(std::string(1, axis) + "=");
    return at == std::string::npos ? 0 : std::stoll(s.substr(at + 2));
}

TEST(BoardOverPty, DeltasAddUpToTheCountsTravelled) {
    // Asleep, the sensor counts nothing, which pins the encoder's counts down
    // while they are read; awake, the deltas read must add up to what they moved.
    // One encoder line per start, so none is left on its way after the stop.
    Connected c({"--no-pace", "--seed", "5", "--encoder-interval", "600000"});
    RawPeer& peer = c.peer;
    ASSERT_TRUE(peer.isOpen());
    // Writes the configuration, then scans: the scan's deltas are what moved
    // since the write.
    auto configure = [&](int value) {
        peer.write(text("0502") + bytes({0xCA, value}));
        peer.write(text("05024"));
        // An ASSERT_ macro returns no value and cannot stand in a lambda that returns one, so each
        // caller checks for the 15 bytes before it uses them.
        return peer.readExactly(15);
    };
    auto encoderCounts = [&] {
        peer.write(text("0513"));
        const Bytes line = peer.readLine();
        peer.write(text("02"));
        return std::pair(counted(line, 'X'), counted(line, 'Y'));
    };

    // The order matters: sleep first, then read the counts. Read while awake, they could move on
    // before the first delta is taken.
    ASSERT_EQ(configure(0x01).size(), 15u); // clears what moved before the sleep
    const auto before = encoderCounts();
    // What moved between waking and the scan after it counts too: on a busy
    // machine that can be a count or two.
    const Bytes woken = configure(0x00);
    ASSERT_EQ(woken.size(), 15u);
    // The deltas are signed bytes: 0xFE is -2, and without the cast it would add 254.
    long long x = static_cast<std::int8_t>(woken[3]);
    long long y = static_cast<std::int8_t>(woken[4]);
    for (int i = 0; i < 100; ++i) {
        peer.write(text("4"));
        const Bytes r = peer.readExactly(15);
        ASSERT_EQ(r.size(), 15u);
        // Bits 3 and 4 flag an overflow. Counts lost that way would be missing from the sums, and
        // the comparison at the end could not hold.
        EXPECT_EQ(r[2] & 0x18, 0) << "read often enough never to overflow";
        x += static_cast<std::int8_t>(r[3]);
        y += static_cast<std::int8_t>(r[4]);
        std::this_thread::sleep_for(10ms);
    }
    // Puts the sensor back to sleep and collects what moved since the last scan of the loop.
    // Without this last share the sums would fall short of the encoder's counts.
    const Bytes last = configure(0x01);
    ASSERT_EQ(last.size(), 15u);
    x += static_cast<std::int8_t>(last[3]);
    y += static_cast<std::int8_t>(last[4]);
    const auto after = encoderCounts();

    // With no travel at all the two comparisons below would hold as 0 == 0 and prove nothing.
    EXPECT_NE(std::abs(x) + std::abs(y), 0) << "a second of travel";
    EXPECT_EQ(x, after.first - before.first);
    EXPECT_EQ(y, after.second - before.second);
}

TEST(BoardFaults, EachSwitchShowsOnTheWire) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        Bytes command;
        // Gets whatever came within the time allowed, which may be nothing.
        std::function<void(const Bytes&)> check;
    };
    const Case cases[] = {
        {"silent",
         {"--no-pace", "--silent"},
         text("05027") + bytes({0x80}) + text("4"),
         [](const Bytes& got) { EXPECT_TRUE(got.empty()); }},
        {"short frames",
         {"--no-pace", "--short-frames", "100"},
         text("7"),
         [](const Bytes& got) { EXPECT_EQ(got.size(), 100u); }},
        {"garbage",
         {"--no-pace", "--garbage", "1"},
         bytes({0x80}),
         [](const Bytes& got) {
             // One to eight stray bytes, then the true one-byte reply, which must come last.
             EXPECT_GE(got.size(), 2u);
             EXPECT_LE(got.size(), 9u);
             // The checks above do not stop on failure, and back() on an empty buffer is
             // undefined. This one leaves the lambda, and the loop goes on to the next case.
             ASSERT_FALSE(got.empty());
             EXPECT_EQ(got.back(), kProductId);
         }},
        {"ack writes",
         {"--no-pace", "--ack-writes"},
         bytes({0xCA, 0x10}),
         [](const Bytes& got) { EXPECT_EQ(got, bytes({0x10})); }},
        {"high encoder bytes",
         {"--no-pace", "--encoder-bytes", "high", "--encoder-interval", "5"},
         text("13"),
         [](const Bytes& got) {
             EXPECT_GT(got.size(), 30u);
             EXPECT_TRUE(
                 std::any_of(got.begin(), got.end(), [](std::uint8_t b) { return b >= 0x80; }));
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Connected c(k.args);
        ASSERT_TRUE(c.peer.isOpen());
        c.peer.write(k.command);
        // Reads for a fixed time, not for a number of bytes, so that both silence and surplus
        // bytes show.
        k.check(c.peer.readFor(500));
        EXPECT_TRUE(c.board.running());
    }
}

TEST(BoardFaults, HangupAfterDropsTheLine) {
    // Through an adapter the line drops once it has handed on what it holds.
    for (const auto& args : {std::vector<std::string>{"--no-pace", "--hangup-after", "20"},
                             std::vector<std::string>{"--hangup-after", "20", "--latency", "16"},
                             std::vector<std::string>{"--hangup-after", "20", "--persist"}}) {
        SCOPED_TRACE(args.back());
        Connected c(args);
        ASSERT_TRUE(c.peer.isOpen());
        c.peer.write(text("7"));
        const Bytes got = c.peer.readFor(1500);
        // The command asks for a frame of 256 bytes, so the line drops in the middle of a reply.
        EXPECT_EQ(got.size(), 20u);
        EXPECT_TRUE(c.peer.hungUp());
        // The board ends after the drop even with --persist.
        EXPECT_EQ(c.board.waitExit(3000), 0);
    }
}

TEST(BoardLifecycle, WaitsForAPeerThenEndsWhenItHangsUp) {
    for (const bool talk : {true, false}) {
        BoardProcess board({"--no-pace"});
        ASSERT_FALSE(board.device().empty());
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(board.running()) << "nobody has opened the device yet";
        {
            RawPeer peer(board.device());
            if (talk) {
                peer.write(bytes({0x81}));
                EXPECT_EQ(peer.readExactly(1), bytes({kRevisionId}));
            } // else a peer that comes and goes at once
        }
        // Waits only after the block above has closed the peer, since that hangup is what ends the
        // board.
        EXPECT_EQ(board.waitExit(3000), 0) << (talk ? "after a reply" : "after a bare open");
    }
}

TEST(BoardLifecycle, EndsCleanlyOnSignalsAndRemovesItsLink) {
    for (int sig : {SIGTERM, SIGINT}) {
        const std::string link =
            ::testing::TempDir() + "veltrane-board-link-" + std::to_string(::getpid());
        BoardProcess board({"--link", link});
        ASSERT_FALSE(board.device().empty());
        EXPECT_EQ(std::filesystem::read_symlink(link), board.device());
        RawPeer peer(link);
        peer.write(bytes({0x80}));
        EXPECT_EQ(peer.readExactly(1), bytes({kProductId}));
        // The peer still holds the line here, so it is the signal that ends the board and not a
        // hangup.
        board.signal(sig);
        EXPECT_EQ(board.waitExit(3000), 0) << "signal " << sig;
        // is_symlink looks at the link itself. exists() would follow it, and would call a link
        // left behind missing once its terminal is gone.
        EXPECT_FALSE(std::filesystem::is_symlink(link)) << "signal " << sig;
    }
}

TEST(BoardLifecycle, ServesAnExistingDevice) {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    // The board must not inherit the console's end, or it never hangs up.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    RawPeer console = RawPeer::adopt(master);
    // A new pseudo-terminal echoes and holds input back until a line ends. The commands here end
    // in no newline, so the line is made raw before the board starts.
    termios raw{};
    ::tcgetattr(master, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(master, TCSANOW, &raw);

    BoardProcess board({"--no-pace", "--device", name});
    EXPECT_EQ(board.device(), name);
    ::close(slave); // the board holds its own
    console.write(text("0502") + bytes({0x80}));
    EXPECT_EQ(console.readExactly(1), bytes({kProductId}));
    console.write(text("4"));
    EXPECT_EQ(console.readExactly(15).size(), 15u);
    console.close();
    EXPECT_EQ(board.waitExit(3000), 0) << "the line hung up";
}

TEST(BoardCli, HelpAndBadArguments) {
    const Finished help = runToEnd({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* option : {"--link", "--device", "--no-pace", "--seed", "--ack-writes",
                               "--scan-interval", "--encoder-interval", "--encoder-bytes",
                               "--silent", "--short-frames", "--garbage", "--hangup-after"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;

    const Finished bad = runToEnd({"--bogus"});
    EXPECT_EQ(bad.status, 2);
    EXPECT_TRUE(bad.output.empty()) << "no device line when nothing is served";

    // A well-formed command line whose device cannot be opened ends with 1, which tells it from
    // the 2 of a wrong option.
    const Finished missing = runToEnd({"--device", "/nonexistent/tty"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.output.empty());
}

} // namespace
} // namespace veltrane::test
