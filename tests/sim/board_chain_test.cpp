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
        ASSERT_EQ(got.size(), 15u * 12) << "records come unasked";
        EXPECT_NE(recordsStart(got), std::string::npos);
    }
    {
        Connected c({"--start-streaming", "encoder", "--encoder-interval", "5"});
        ASSERT_TRUE(c.peer.isOpen());
        EXPECT_GE(nextWholeLine(c.peer), 1);
    }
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
        ASSERT_EQ(got.size(), 15u * 5);
        EXPECT_EQ(recordsStart(got), 0u);
    } // closed in the middle of the stream
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(board.running()) << "the board outlives its session";
    {
        RawPeer peer(board.device());
        ASSERT_TRUE(peer.isOpen());
        const Bytes got = peer.readExactly(15 * 10);
        ASSERT_EQ(got.size(), 15u * 10) << "the stream left on still comes, unasked";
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
