// The board as a real chain makes it, on the real program over its
// pseudo-terminal: a board left streaming that outlives its sessions, a
// line that loses what nobody reads.

#include "tests/sim/boardprocess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// The counts of the line the board prints at exit with --stats.
struct Stats {
    bool found = false;
    unsigned long long bytes = 0;
    unsigned long long records = 0;
    unsigned long long lines = 0;
    unsigned long long lost = 0;
};

Stats stats(const std::string& errors) {
    Stats s;
    const auto at = errors.find("sent ");
    unsigned long long values = 0;
    unsigned long long frames = 0;
    s.found = at != std::string::npos &&
              std::sscanf(errors.c_str() + at,
                          "sent %llu bytes: %llu values, %llu records, %llu frames, %llu lines; "
                          "%llu bytes lost",
                          &s.bytes, &values, &s.records, &frames, &s.lines, &s.lost) == 6;
    return s;
}

// The counter of a whole encoder line; -1 for anything else (the end of a
// line begun before the open).
long long lineNumber(const Bytes& line) {
    const std::string s(line.begin(), line.end());
    if (s.size() < 12 || !s.starts_with("ENC ") || !s.ends_with("\r\n"))
        return -1;
    return std::stoll(s.substr(4, 6));
}

long long nextWholeLine(RawPeer& peer) {
    for (int i = 0; i < 3; ++i)
        if (const long long n = lineNumber(peer.readLine()); n >= 0)
            return n;
    return -1;
}

TEST(BoardStreams, StartStreamingSendsBeforeAnyCommand) {
    {
        Connected c({"--start-streaming", "scan"});
        ASSERT_TRUE(c.peer.isOpen());
        const Bytes got = c.peer.readExactly(15 * 12);
        ASSERT_GE(got.size(), 15u * 12) << "records come unasked";
        EXPECT_NE(recordsStart(got), std::string::npos);
    }
    {
        Connected c({"--start-streaming", "encoder", "--encoder-interval", "5"});
        ASSERT_TRUE(c.peer.isOpen());
        EXPECT_GE(nextWholeLine(c.peer), 1);
    }
}

TEST(BoardStops, TheLastRecordOrLineArrivesWhole) {
    // Streams back to back, so the stop always lands in the middle of a
    // record or line; the board finishes it, and an adapter still hands on
    // what it holds.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* start;
        const char* stop;
    };
    const Case cases[] = {
        {"records", {"--scan-interval", "0"}, "16", "05"},
        {"records through an adapter", {"--scan-interval", "0", "--latency", "16"}, "16", "05"},
        {"lines", {"--encoder-interval", "1"}, "13", "02"},
        {"lines through an adapter", {"--encoder-interval", "1", "--latency", "16"}, "13", "02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Connected b(c.args);
        ASSERT_TRUE(b.peer.isOpen());
        b.peer.write(text(c.start));
        Bytes got = b.peer.readExactly(200);
        ASSERT_GE(got.size(), 200u);
        b.peer.write(text(c.stop));
        got = got + b.peer.readFor(300);
        EXPECT_TRUE(b.peer.readFor(100).empty()) << "the stream has stopped";
        if (std::string(c.start) == "16") {
            EXPECT_EQ(recordsStart(got), 0u);
            EXPECT_EQ(got.size() % 15, 0u) << got.size() << " bytes";
        } else {
            ASSERT_GE(got.size(), 2u);
            EXPECT_EQ(std::string(got.end() - 2, got.end()), "\r\n");
            const std::string all(got.begin(), got.end());
            std::size_t lines = 0;
            for (std::size_t at = 0; at < all.size(); at = all.find('\n', at) + 1, ++lines)
                EXPECT_EQ(lineNumber(text(all.substr(at, all.find('\n', at) + 1 - at))),
                          static_cast<long long>(lines + 1));
        }
    }
}

TEST(BoardLatency, BytesComeInPacketsOrOncePerTimer) {
    // The adapter hands on a chunk of less than 62 bytes only when its timer,
    // started by the chunk's first byte, has run out, and that byte came after
    // the chunk before it went: such chunks are at least 16 ms apart. Counted,
    // not timed: a slow reader only merges chunks, so the count can only fall.
    struct Case {
        const char* name;
        const char* scanInterval;
        bool packets; // whether the stream fills whole packets before the timer
    };
    for (const Case& c :
         {Case{"a record every 10 ms", "10", false}, Case{"records back to back", "0", true}}) {
        SCOPED_TRACE(c.name);
        Connected b(
            {"--latency", "16", "--start-streaming", "scan", "--scan-interval", c.scanInterval});
        ASSERT_TRUE(b.peer.isOpen());
        const std::vector<Arrival> arrivals = b.peer.readArrivals(1500);
        ASSERT_GT(arrivals.size(), 10u);
        Bytes all;
        std::size_t small = 0;
        std::size_t full = 0;
        for (const Arrival& a : arrivals) {
            all = all + a.bytes;
            (a.bytes.size() < 62 ? small : full) += 1;
        }
        const auto span = arrivals.back().at - arrivals.front().at;
        EXPECT_LE(small, static_cast<std::size_t>(span / 16ms) + 6)
            << all.size() << " bytes in " << arrivals.size() << " reads";
        if (c.packets) {
            EXPECT_GT(full, small) << "a packet fills every 10.8 ms, before the timer runs out";
        }
        EXPECT_NE(recordsStart(all), std::string::npos) << "the records come whole and in order";
    }
}

TEST(BoardOverrun, AReaderThatStallsLosesWhatItHasNoRoomFor) {
    // A record a millisecond fills the pseudo-terminal's 20 KiB in under 1.5 s.
    Connected b({"--overrun", "--stats", "--no-pace", "--scan-interval", "1"});
    ASSERT_TRUE(b.peer.isOpen());
    b.peer.write(text("16"));
    std::this_thread::sleep_for(3s);
    b.peer.write(text("05"));
    Bytes got = b.peer.readFor(500);
    got = got + b.peer.readFor(500);
    b.peer.close();
    ASSERT_EQ(b.board.waitExit(3000), 0);
    const Stats s = stats(b.board.errors());
    ASSERT_TRUE(s.found);
    EXPECT_GT(s.lost, 0u) << got.size() << " bytes read";
    EXPECT_EQ(got.size() + s.lost, s.bytes) << "every byte sent was read or counted lost";
    EXPECT_GT(s.records, got.size() / 15) << "records went out that never arrived";
}

TEST(BoardSessions, ASecondOpenFindsTheSameBoardStillStreaming) {
    BoardProcess board({"--persist", "--stats"});
    ASSERT_FALSE(board.device().empty());
    {
        RawPeer peer(board.device());
        ASSERT_TRUE(peer.isOpen());
        peer.write(bytes({0xCA, 0x40})); // the Configuration register
        peer.write(text("16"));          // continuous scanning, left on
        const Bytes got = peer.readExactly(15 * 5);
        ASSERT_GE(got.size(), 15u * 5);
        EXPECT_EQ(recordsStart(got), 0u);
    } // closed in the middle of the stream
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(board.running()) << "the board outlives its session";
    {
        RawPeer peer(board.device());
        ASSERT_TRUE(peer.isOpen());
        const Bytes got = peer.readExactly(15 * 10);
        ASSERT_GE(got.size(), 15u * 10) << "the stream left on still comes, unasked";
        // Perhaps the end of a record begun before the open, then whole ones.
        const std::size_t at = recordsStart(got);
        ASSERT_NE(at, std::string::npos) << "nothing of the first session is left in the line";
        EXPECT_EQ(got[at + 8], 0x40) << "the register written in the first session";
        peer.write(text("05"));
        peer.readFor(200);
        peer.write(bytes({0x8A}));
        EXPECT_EQ(peer.readExactly(1), bytes({0x40}));
    }
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(board.running());
    board.signal(SIGTERM);
    EXPECT_EQ(board.waitExit(3000), 0);
    const Stats s = stats(board.errors());
    ASSERT_TRUE(s.found);
    EXPECT_GT(s.lost, 0u) << "records went out while nobody held the line";
}

TEST(BoardSessions, WhatNobodyReadsIsLost) {
    // Encoder lines carry a counter, so the next session shows what it missed.
    struct Case {
        const char* name;
        std::chrono::milliseconds unread; // the first session holds the line without reading
        std::chrono::milliseconds away;   // then nobody holds it
    };
    for (const Case& c : {Case{"nobody holds the line", 0ms, 500ms},
                          Case{"the peer left it unread", 500ms, 200ms}}) {
        SCOPED_TRACE(c.name);
        BoardProcess board(
            {"--persist", "--stats", "--start-streaming", "encoder", "--encoder-interval", "5"});
        long long first = -1;
        {
            RawPeer peer(board.device());
            first = nextWholeLine(peer);
            ASSERT_GE(first, 1);
            std::this_thread::sleep_for(c.unread);
        }
        std::this_thread::sleep_for(c.away);
        RawPeer peer(board.device());
        // A line takes 5.6 ms on the wire: about 90 went out meanwhile.
        EXPECT_GT(nextWholeLine(peer), first + 30) << "the next session sees the lines of now";
        peer.close();
        board.signal(SIGTERM);
        EXPECT_EQ(board.waitExit(3000), 0);
        const Stats s = stats(board.errors());
        ASSERT_TRUE(s.found);
        EXPECT_GT(s.lost, 0u);
    }
}

TEST(BoardSessions, WithoutPersistTheBoardEndsWithItsSession) {
    BoardProcess board({"--start-streaming", "scan"});
    {
        RawPeer peer(board.device());
        EXPECT_EQ(peer.readExactly(15).size(), 15u);
    }
    EXPECT_EQ(board.waitExit(3000), 0);
}

} // namespace
} // namespace veltrane::test
