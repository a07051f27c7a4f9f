/*
 * Runs deliver() over a table of write outcomes and checks how many bytes it counts as taken, how
 * many as lost, and whether to wait for room.
 */
#include "sim/delivery.h"

#include <gtest/gtest.h>

namespace veltrane::sim {
namespace {

TEST(SimDelivery, WhatTheHostCannotTakeWaitsOrIsLost) {
    struct Case {
        const char* name;
        std::size_t offered;
        std::size_t accepted;
        // A full buffer and an absent peer both accept 0 of 15, so this flag alone tells waiting
        // (0 taken) from losing all 15.
        bool present;
        bool overrun;
        // Lost bytes count as taken too: 6 of 15 accepted with overrun gives taken 15, lost 9.
        Delivery want;
    };
    const Case cases[] = {
        {"all taken", 15, 15, true, false, {15, 0, false}},
        {"all taken, overrun", 15, 15, true, true, {15, 0, false}},
        {"part taken: the rest is tried again", 15, 6, true, false, {6, 0, false}},
        {"part taken, overrun: the rest is lost", 15, 6, true, true, {15, 9, false}},
        {"buffer full: all wait for room", 15, 0, true, false, {0, 0, true}},
        {"buffer full, overrun: all lost", 15, 0, true, true, {15, 15, false}},
        {"nobody holds the line", 15, 0, false, false, {15, 15, false}},
        {"nobody holds the line, overrun", 15, 0, false, true, {15, 15, false}},
        {"nothing offered", 0, 0, true, false, {0, 0, false}},
    };
    for (const Case& c : cases) {
        const Delivery got = deliver(c.offered, c.accepted, c.present, c.overrun);
        EXPECT_EQ(got.taken, c.want.taken) << c.name;
        EXPECT_EQ(got.lost, c.want.lost) << c.name;
        EXPECT_EQ(got.waitForRoom, c.want.waitForRoom) << c.name;
    }
}

} // namespace
} // namespace veltrane::sim
