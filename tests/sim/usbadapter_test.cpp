/*
 * Checks the simulated USB adapter by playing timed arrivals into it and noting when it hands
 * bytes on and how many. The table test runs through handOffs(), a small event loop that jumps
 * from one arrival or due time to the next without waiting. The second test calls the adapter
 * directly to see what happens when the host takes less than it was offered.
 */
#include "sim/usbadapter.h"
#include "sim/wirepacer.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;
using Nanos = UsbAdapter::Nanos;

struct Chunk {
    Nanos at;
    std::size_t count;
    friend bool operator==(const Chunk&, const Chunk&) = default;
};

std::ostream& operator<<(std::ostream& os, const Chunk& c) {
    return os << c.count << " at " << c.at.count() << " ns";
}

// Feeds `arrivals` through an adapter whose host takes every chunk the
// moment it is due; gives the chunks handed on, and checks that the bytes
// come out whole and in order.
std::vector<Chunk> handOffs(Nanos latency, const std::vector<Chunk>& arrivals) {
    UsbAdapter adapter(latency);
    std::vector<Chunk> out;
    std::vector<std::uint8_t> sent;
    std::vector<std::uint8_t> got;
    std::size_t next = 0;
    // Bounds the run, so that an adapter that stays due without offering its bytes ends in a
    // failed check instead of a hang.
    for (int guard = 0; guard < 10'000; ++guard) {
        std::optional<Nanos> t = adapter.nextDue();
        if (next < arrivals.size() && (!t || arrivals[next].at < *t))
            t = arrivals[next].at;
        if (!t)
            break;
        // Arrivals up to this moment go in before the adapter is asked, so bytes that arrive just
        // as the timer runs out leave with that chunk.
        for (; next < arrivals.size() && arrivals[next].at <= *t; ++next) {
            std::vector<std::uint8_t> bytes;
            for (std::size_t i = 0; i < arrivals[next].count; ++i)
                bytes.push_back(static_cast<std::uint8_t>(sent.size() + i));
            sent.insert(sent.end(), bytes.begin(), bytes.end());
            adapter.arrive(bytes, arrivals[next].at);
        }
        const auto due = adapter.due(*t);
        if (!due.empty()) {
            out.push_back({*t, due.size()});
            got.insert(got.end(), due.begin(), due.end());
            adapter.handed(due.size());
        }
    }
    EXPECT_EQ(got, sent);
    EXPECT_EQ(adapter.waiting(), 0u);
    return out;
}

// When the nth byte of a burst starting at 0 has crossed a 57600-baud wire.
Nanos wire(std::uint64_t n) {
    // Rounded up, since a byte counts only once it has crossed completely: byte 1 takes 173611.1
    // ns and arrives at 173612.
    return Nanos{static_cast<std::int64_t>((n * 1'000'000'000 + kWireBytesPerSecond - 1) /
                                           kWireBytesPerSecond)};
}

std::vector<Chunk> pacedBurst(std::size_t count) {
    std::vector<Chunk> arrivals;
    for (std::size_t n = 1; n <= count; ++n)
        arrivals.push_back({wire(n), 1});
    return arrivals;
}

TEST(SimUsbAdapter, HandsOnInPacketsOrWhenTheLatencyTimerRunsOut) {
    struct Case {
        const char* name;
        Nanos latency;
        std::vector<Chunk> arrivals;
        std::vector<Chunk> handed;
    };
    // A full packet is 62 bytes and goes at once; a smaller rest waits for the timer. In the 2 ms
    // case the first byte starts it at about 0.17 ms, 12 bytes have crossed when it runs out at
    // 2.17 ms, and byte 13 starts the next one, which the last two join.
    const Case cases[] = {
        {"a record waits for the timer", 16ms, {{1ms, 15}}, {{17ms, 15}}},
        {"a packet's worth goes at once", 16ms, {{0ms, 62}}, {{0ms, 62}}},
        {"a frame at once: four packets, the rest on the timer",
         16ms,
         {{0ms, 256}},
         {{0ms, 248}, {16ms, 8}}},
        {"the timer starts with the first byte waiting",
         16ms,
         {{0ms, 10}, {5ms, 10}},
         {{16ms, 20}}},
        {"bytes that come before it runs out go with the chunk",
         16ms,
         {{0ms, 10}, {15ms, 5}},
         {{16ms, 15}}},
        {"bytes after a hand-off start a timer of their own",
         16ms,
         {{0ms, 10}, {20ms, 10}},
         {{16ms, 10}, {36ms, 10}}},
        {"a packet filled by later bytes goes when it is full",
         16ms,
         {{0ms, 10}, {5ms, 60}},
         {{5ms, 62}, {21ms, 8}}},
        {"a paced record", 16ms, pacedBurst(15), {{wire(1) + 16ms, 15}}},
        {"a paced frame: a packet each time 62 have crossed",
         16ms,
         pacedBurst(256),
         {{wire(62), 62},
          {wire(124), 62},
          {wire(186), 62},
          {wire(248), 62},
          {wire(249) + 16ms, 8}}},
        {"a shorter timer", 2ms, pacedBurst(15), {{wire(1) + 2ms, 12}, {wire(13) + 2ms, 3}}},
        {"latency 0 hands each byte on as it arrives",
         0ms,
         {{0ms, 5}, {1ms, 3}, {1500us, 100}},
         {{0ms, 5}, {1ms, 3}, {1500us, 100}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handOffs(c.latency, c.arrivals), c.handed) << c.name;
}

TEST(SimUsbAdapter, WhatTheHostDoesNotTakeStaysDue) {
    UsbAdapter adapter(16ms);
    const std::vector<std::uint8_t> bytes(70, 0x41);
    adapter.arrive(bytes, 0ms);
    ASSERT_EQ(adapter.due(0ms).size(), 62u);
    adapter.handed(40); // the host took part of the packet
    EXPECT_EQ(adapter.due(1ms).size(), 0u) << "30 wait: less than a packet, timer running";
    // Taking part of a packet does not restart the timer: it still runs from the arrival at 0 ms.
    EXPECT_EQ(adapter.nextDue(), 16ms);
    EXPECT_EQ(adapter.due(16ms).size(), 30u);
    adapter.handed(30);
    EXPECT_EQ(adapter.waiting(), 0u);
    EXPECT_FALSE(adapter.nextDue());
}

} // namespace
} // namespace veltrane::sim
