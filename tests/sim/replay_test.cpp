// The board of a recording, without I/O: what it sends, and when, for what
// its client writes; and where it says the client went another way.
#include "sim/replay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using capture::Kind;

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes ascii(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// One scan record whose bytes all read `n`.
Bytes record(int n) {
    return Bytes(15, std::uint8_t(n));
}

// A recording written as the events came, times in microseconds.
struct Recording {
    capture::Capture c;
    Recording() {
        c.header = {"veltrane", "1.1.0", "2025-01-02T00:00:00.000000Z",
                    capture::Port{"Comm1", "/dev/pts/1"}, "57600,N,8,1"};
    }
    Recording& to(std::int64_t us, const Bytes& bytes) { return add(us, Kind::ToBoard, bytes); }
    Recording& from(std::int64_t us, const Bytes& bytes) { return add(us, Kind::FromBoard, bytes); }
    Recording& stale(std::int64_t us, const Bytes& bytes) {
        add(us, Kind::FromBoard, bytes);
        return add(us, Kind::Dropped, bytes);
    }
    Recording& add(std::int64_t us, Kind kind, const Bytes& bytes) {
        capture::Event e;
        e.micros = us;
        e.kind = kind;
        e.bytes = bytes;
        c.events.push_back(e);
        return *this;
    }
};

// What the replay sent, chunk by chunk, with the time it went.
struct Sent {
    Nanos at;
    Bytes bytes;
};

// Runs a replay against a client that writes `writes` at their times (in
// microseconds since it opened the line), until `until`, the replay woken
// whenever it asks to be.
struct Client {
    struct Write {
        std::int64_t us;
        Bytes bytes;
    };
    std::vector<Write> writes;

    std::vector<Sent> run(Replay& replay, std::int64_t untilUs) const {
        std::vector<Sent> out;
        const Nanos until = std::chrono::microseconds(untilUs);
        Nanos now{0};
        std::size_t next = 0;
        for (int steps = 0; steps < 100000; ++steps) {
            replay.run(now);
            if (const auto waiting = replay.outgoing(); !waiting.empty()) {
                out.push_back({now, Bytes(waiting.begin(), waiting.end())});
                replay.sent(waiting.size());
            }
            std::optional<Nanos> wake = replay.wakeAt();
            if (next < writes.size()) {
                const Nanos at = std::chrono::microseconds(writes[next].us);
                if (!wake || at <= *wake) {
                    now = std::max(now, at);
                    replay.run(now);
                    if (const auto waiting = replay.outgoing(); !waiting.empty()) {
                        out.push_back({now, Bytes(waiting.begin(), waiting.end())});
                        replay.sent(waiting.size());
                    }
                    replay.receive(writes[next].bytes, now);
                    ++next;
                    continue;
                }
            }
            if (!wake || *wake > until)
                break;
            now = std::max(now, *wake);
        }
        return out;
    }
};

Bytes joined(const std::vector<Sent>& sent) {
    Bytes all;
    for (const Sent& s : sent)
        all.insert(all.end(), s.bytes.begin(), s.bytes.end());
    return all;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A console's single scan: its stops, then 0x34, answered 2.6 ms later.
Recording singleScans() {
    Recording r;
    r.to(1000, hex("30")).to(1010, hex("35")).to(1020, hex("30")).to(1030, hex("32"));
    r.to(1040, hex("34")).from(3640, record(1));
    r.to(900000, hex("3035303234")).from(902600, record(2));
    return r;
}

TEST(Replay, AnswersWhatTheClientWritesWithTheRecordedDelayScaledBySpeed) {
    struct Row {
        double speed;
        std::int64_t firstAtUs;  // when the first record goes, for a request at 10 ms
        std::int64_t secondAtUs; // and the second, for a request at 2 s
    };
    const Row rows[] = {
        {1.0, 10000 + 2600, 2000000 + 2600},
        {2.0, 10000 + 1300, 2000000 + 1300},
        {0.5, 10000 + 5200, 2000000 + 5200},
    };
    for (const Row& row : rows) {
        Replay replay(singleScans().c, row.speed);
        // The client is slower than the recorded one: matched by what it
        // writes, not when.
        const Client client{{{10000, hex("3035303234")}, {2000000, hex("3035303234")}}};
        const std::vector<Sent> sent = client.run(replay, 3000000);
        ASSERT_EQ(sent.size(), 2u) << row.speed;
        EXPECT_EQ(sent[0].bytes, record(1));
        EXPECT_EQ(sent[0].at, std::chrono::microseconds(row.firstAtUs)) << row.speed;
        EXPECT_EQ(sent[1].bytes, record(2));
        EXPECT_EQ(sent[1].at, std::chrono::microseconds(row.secondAtUs)) << row.speed;
        EXPECT_FALSE(replay.diverged());
        EXPECT_EQ(replay.counts().requests, 6u) << "three commands a scan";
        EXPECT_EQ(replay.counts().bytes, 30u);
    }
}

TEST(Replay, NothingGoesBeforeTheClientHasWrittenWhatCameBeforeIt) {
    Replay replay(singleScans().c, 1.0);
    // Only the stops, and the first byte of nothing else: no reply.
    const Client client{{{10000, hex("30353032")}}};
    EXPECT_TRUE(client.run(replay, 5000000).empty());
    EXPECT_FALSE(replay.diverged());
}

// Continuous scanning: five records 10 ms apart, each in two chunks 1 ms
// apart, stopped after the fifth; then a single scan.
Recording scanning() {
    Recording r;
    r.to(1000, hex("3032")).to(1010, hex("3136"));
    for (int i = 0; i < 5; ++i) {
        const std::int64_t at = 3600 + 10000 * i;
        const Bytes rec = record(10 + i);
        r.from(at, Bytes(rec.begin(), rec.begin() + 8));
        r.from(at + 1000, Bytes(rec.begin() + 8, rec.end()));
    }
    // The stop, then the line waits to go quiet and the scan goes out.
    r.to(49000, hex("3035")).to(100000, hex("303530323034"));
    r.from(102600, record(99));
    return r;
}

TEST(Replay, AStreamPlaysAtItsPaceAndEndsAtTheStopWithTheRecordGoingOutFinished) {
    struct Row {
        std::int64_t stopUs; // when the client stops, from its start at 0
        int records;         // the stream's records it gets
    };
    const Row rows[] = {
        {1000, 0},             // before the first record, due 2.59 ms after the start
        {2000, 0},  {3000, 1}, // during the first: it is finished
        {4000, 1},             // just after the first
        {23000, 3},            // during the third
        {43000, 5},            // during the fifth
        {48000, 5},            // the recorded client stopped at 49 ms
    };
    for (const Row& row : rows) {
        Replay replay(scanning().c, 1.0);
        const Client client{{{0, hex("3032")},
                             {10, hex("3136")},
                             {row.stopUs, hex("3035")},
                             {row.stopUs + 60000, hex("303530323034")}}};
        const std::vector<Sent> sent = client.run(replay, 2000000);
        Bytes expected;
        for (int i = 0; i < row.records; ++i)
            expected = expected + record(10 + i);
        expected = expected + record(99);
        EXPECT_EQ(joined(sent), expected) << "stop at " << row.stopUs;
        EXPECT_FALSE(replay.diverged()) << "stop at " << row.stopUs;
        // The records keep their pace: 10 ms between their first halves.
        for (std::size_t i = 1; i + 1 < 2u * std::size_t(row.records); i += 2)
            EXPECT_EQ(sent[i + 1].at - sent[i - 1].at, 10ms) << "stop at " << row.stopUs;
    }
}

TEST(Replay, AStreamKeptOnPastItsRecordingGoesQuietAndSaysSo) {
    Replay replay(scanning().c, 1.0);
    const Client client{{{0, hex("3032")},
                         {10, hex("3136")},
                         {400000, hex("3035")},
                         {500000, hex("303530323034")}}};
    const std::vector<Sent> sent = client.run(replay, 2000000);
    Bytes records;
    for (int i = 0; i < 5; ++i)
        records = records + record(10 + i);
    EXPECT_EQ(joined(sent), records + record(99)) << "quiet until the stop, then on again";
    const std::vector<Divergence> found = replay.takeDivergences();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].what, Divergence::What::StreamOn);
    EXPECT_EQ(found[0].offset, 3u) << "started by client bytes 2 and 3";
    // When the sixth record would have been due: the fifth began at
    // 42.6 ms, the records came every 10 ms.
    EXPECT_EQ(found[0].at, 52600us);
    EXPECT_TRUE(replay.diverged());
}

TEST(Replay, BytesTheBoardSentAfterTheStopStillComeAfterIt) {
    // The recording's adapter held a whole record when the stop went out:
    // it came after the stop, and the console dropped it as stale.
    Recording r;
    r.to(1000, hex("3032")).to(1010, hex("3136"));
    r.from(3600, record(1)).from(13600, record(2));
    r.to(20000, hex("3035")).stale(30000, record(3));
    r.to(90000, hex("303530323034")).from(92600, record(4));
    Replay replay(r.c, 1.0);
    const Client client{
        {{0, hex("3032")}, {10, hex("3136")}, {8000, hex("3035")}, {70000, hex("303530323034")}}};
    const std::vector<Sent> sent = client.run(replay, 1000000);
    EXPECT_EQ(joined(sent), record(1) + record(3) + record(4));
    EXPECT_FALSE(replay.diverged());
}

TEST(Replay, EncoderLinesEndWithTheLineGoingOut) {
    Recording r;
    r.to(1000, hex("3035")).to(1010, hex("3133"));
    r.from(5000, ascii("ENC 1\r")).from(6000, ascii("\n"));
    r.from(55000, ascii("ENC 2\r")).from(56000, ascii("\n"));
    r.from(105000, ascii("ENC 3\r\n"));
    r.to(120000, hex("3032"));
    Replay replay(r.c, 1.0);
    // The stop comes between the second line's CR and its LF.
    const Client client{{{0, hex("3035")}, {10, hex("3133")}, {54500, hex("3032")}}};
    EXPECT_EQ(joined(client.run(replay, 1000000)), ascii("ENC 1\r\nENC 2\r\n"));
    EXPECT_FALSE(replay.diverged());
}

TEST(Replay, ADifferentByteIsReportedWhereItIsAndTheReplayGoesOn) {
    Recording r;
    r.to(1000, hex("3035303280")).from(1500, hex("12"));
    r.to(5000, hex("3035303281")).from(5500, hex("34"));
    Replay replay(r.c, 1.0);
    const Client client{{{0, hex("3035303280")}, {9000, hex("30353032")}, {9100, hex("82")}}};
    EXPECT_EQ(joined(client.run(replay, 1000000)), hex("1234"));
    const std::vector<Divergence> found = replay.takeDivergences();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].what, Divergence::What::Bytes);
    EXPECT_EQ(found[0].offset, 9u);
    EXPECT_EQ(found[0].expected, hex("81"));
    EXPECT_EQ(found[0].actual, hex("82"));
    EXPECT_EQ(found[0].at, 9100us);
    EXPECT_EQ(replay.counts().requests, 5u) << "the read of 0x82 is not one of the recording's";
}

TEST(Replay, WritingOnPastTheRecordingOrClosingShortIsADivergence) {
    Recording r;
    r.to(1000, hex("80")).from(1500, hex("12")).to(3000, hex("81")).from(3500, hex("34"));
    {
        Replay replay(r.c, 1.0);
        const Client client{{{0, hex("8081")}, {5000, hex("3780")}}};
        EXPECT_EQ(joined(client.run(replay, 100000)), hex("1234"));
        const std::vector<Divergence> found = replay.takeDivergences();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].what, Divergence::What::PastTheEnd);
        EXPECT_EQ(found[0].offset, 2u);
        EXPECT_EQ(found[0].actual, hex("3780"));
    }
    {
        Replay replay(r.c, 1.0);
        const Client client{{{0, hex("80")}}};
        EXPECT_EQ(joined(client.run(replay, 100000)), hex("12"));
        replay.finish(200ms);
        const std::vector<Divergence> found = replay.takeDivergences();
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].what, Divergence::What::Short);
        EXPECT_EQ(found[0].offset, 1u);
        EXPECT_EQ(found[0].expected, hex("81"));
    }
    {
        Replay replay(r.c, 1.0);
        const Client client{{{0, hex("8081")}}};
        client.run(replay, 100000);
        replay.finish(200ms);
        EXPECT_FALSE(replay.diverged()) << "everything written: nothing missing";
    }
}

TEST(Replay, WhatTheBoardSentBeforeAnyRequestGoesAtOnceAndStopsWithTheFirstStop) {
    // A board left streaming: the console opened into the middle of a record.
    Recording r;
    r.from(500, hex("0102030405")).from(1500, hex("0607"));
    r.to(2000, hex("3035")).from(2100, hex("0809"));
    r.to(60000, hex("303530323034")).from(62600, record(5));
    Replay replay(r.c, 1.0);
    const Client client{{{0, hex("3035")}, {60000, hex("303530323034")}}};
    // Stopped before any of it was due; what came after the stop comes.
    EXPECT_EQ(joined(client.run(replay, 1000000)), hex("0809") + record(5));
    EXPECT_FALSE(replay.diverged());
}

TEST(Replay, DivergencesAndCountsAsTheyArePrinted) {
    struct Row {
        Divergence d;
        const char* text;
    };
    const Row rows[] = {
        {{Divergence::What::Bytes, 1234567us, 57, hex("8a"), hex("8b")},
         "veltrane-board: divergence at 1.234567 s: client byte 57: expected 8a, got 8b"},
        {{Divergence::What::Bytes, 2s, 10, hex("303132"), hex("414243")},
         "veltrane-board: divergence at 2.000000 s: client bytes 10 to 12: expected 30 31 32, got "
         "41 42 43"},
        {{Divergence::What::PastTheEnd, 3s, 80, {}, hex("37")},
         "veltrane-board: divergence at 3.000000 s: client byte 80: expected nothing (the "
         "recorded client wrote 80 bytes), got 37"},
        {{Divergence::What::StreamOn, 53600us, 3, {}, {}},
         "veltrane-board: divergence at 0.053600 s: the stream started by client byte 3 is still "
         "on past its recording, which has no more of it"},
        {{Divergence::What::Short, 4s, 7, hex("3035"), {}},
         "veltrane-board: divergence at 4.000000 s: the client closed the line before client "
         "bytes 7 to 8: expected 30 35, got nothing"},
        {{Divergence::What::Bytes, 0s, 0, Bytes(20, 0), Bytes(20, 1)},
         "veltrane-board: divergence at 0.000000 s: client bytes 0 to 19: expected 00 00 00 00 00 "
         "00 00 00 00 00 00 00 00 00 00 00 ... (20 bytes), got 01 01 01 01 01 01 01 01 01 01 01 01 "
         "01 01 01 01 ... (20 bytes)"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(divergenceText(row.d), row.text);
    EXPECT_EQ(replayStatsLine({12, 1, 4567}),
              "veltrane-board: replay: 12 requests matched, 1 divergences, 4567 bytes sent\n");
}

} // namespace
} // namespace veltrane::sim
