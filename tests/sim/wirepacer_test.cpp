#include "sim/wirepacer.h"

#include <gtest/gtest.h>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;
using Nanos = WirePacer::Nanos;

TEST(SimWirePacer, ABurstArrivesAtTheWireRate) {
    // One byte takes 1 s / 5760 = 173611.1 ns; a byte is due once its stop bit is through.
    struct Case {
        Nanos at;
        std::size_t arrived;
    };
    for (const Case c :
         {Case{0ns, 0}, Case{173611ns, 0}, Case{173612ns, 1}, Case{1ms, 5}, Case{2604166ns, 14},
          Case{2604167ns, 15}, Case{44444444ns, 255}, Case{44444445ns, 256}, Case{1s, 256}}) {
        WirePacer pacer(kWireBytesPerSecond);
        ASSERT_EQ(pacer.due(0ns, 256), 0u);
        EXPECT_EQ(pacer.due(c.at, 256), c.arrived) << "at " << c.at.count() << " ns";
    }
}

TEST(SimWirePacer, AFrameNeverGoesOutFasterThanTheWire) {
    WirePacer pacer(kWireBytesPerSecond);
    std::size_t waiting = 256;
    Nanos t = 0ns;
    pacer.due(t, waiting);
    while (waiting > 0) {
        t += 700us; // the loop wakes when it likes; the bytes keep their pace
        const std::size_t n = pacer.due(t, waiting);
        waiting -= n;
        pacer.spent(n, waiting);
        EXPECT_LE(256 - waiting, static_cast<std::size_t>(t.count() * 5760 / 1'000'000'000));
    }
    EXPECT_GE(t, 44444445ns);
}

TEST(SimWirePacer, PartialWritesKeepTheirPlace) {
    WirePacer pacer(kWireBytesPerSecond);
    pacer.due(0ns, 15);
    const std::size_t due = pacer.due(1ms, 15);
    ASSERT_EQ(due, 5u);
    pacer.spent(2, 13); // the line took only two
    EXPECT_EQ(pacer.due(1ms, 13), 3u) << "the three refused are still due";
    pacer.spent(3, 10);
    EXPECT_EQ(pacer.due(1ms, 10), 0u);
    EXPECT_EQ(pacer.nextDue(), 1041667ns) << "the sixth byte";
}

TEST(SimWirePacer, AnIdleLineEarnsNoCredit) {
    WirePacer pacer(kWireBytesPerSecond);
    pacer.due(0ns, 1);
    ASSERT_EQ(pacer.due(1ms, 1), 1u);
    pacer.spent(1, 0);
    EXPECT_EQ(pacer.due(1s, 15), 0u) << "a new burst starts when it is offered";
    EXPECT_EQ(pacer.due(1s + 1ms, 15), 5u);
}

TEST(SimWirePacer, ABurstRightAfterAnotherWaitsForTheLine) {
    WirePacer pacer(kWireBytesPerSecond);
    pacer.due(0ns, 1);
    // The byte's wire time ended at 173.6 us; it was handed over at 200 us,
    // and the next reply offered then needs a whole byte time of its own.
    pacer.spent(pacer.due(200us, 1), 0);
    EXPECT_EQ(pacer.due(200us, 1), 0u);
    EXPECT_EQ(pacer.due(373612ns, 1), 1u);
}

TEST(SimWirePacer, TheLastByteOfABurstIsDueAtItsWireTime) {
    WirePacer pacer(kWireBytesPerSecond);
    pacer.due(0ns, 15);
    EXPECT_EQ(pacer.lastDue(15), 2604167ns);
    pacer.spent(pacer.due(1ms, 15), 10);
    EXPECT_EQ(pacer.lastDue(10), 2604167ns) << "the same byte, after five went out";
    EXPECT_EQ(pacer.due(2604167ns, 10), 10u);
}

TEST(SimWirePacer, UnpacedHandsOverEverything) {
    WirePacer pacer(0);
    EXPECT_FALSE(pacer.paced());
    EXPECT_EQ(pacer.due(0ns, 256), 256u);
    pacer.spent(100, 156);
    EXPECT_EQ(pacer.due(0ns, 156), 156u);
}

} // namespace
} // namespace veltrane::sim
