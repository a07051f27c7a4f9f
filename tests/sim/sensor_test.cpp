/*
 * Drives the simulated sensor through its registers at times the tests choose, and compares the
 * bytes with the image, the path or a twin built from the same seed. Time enters only as an
 * argument, so results do not depend on the machine's clock. Reading a delta uses up the motion
 * waiting in it, so the order of reads within a test matters. The frame tests render views of the
 * surface and compare how the pixels shift between them.
 */
#include "sim/sensor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;

constexpr std::uint64_t kSeed = 42;

// Delta bytes are two's complement: 0xFF is -1 and 0x80 is -128.
std::int8_t asSigned(std::uint8_t b) {
    return static_cast<std::int8_t>(b);
}

// Reads the deltas as a pair every `step` from `from` to `to`; gives their sums.
Counts sumDeltas(Sensor& sensor, Nanos from, Nanos to, Nanos step) {
    Counts sum;
    // Both ends are included, so `to` must lie a whole number of steps after `from`, or the motion
    // after the last scan is missing from the sums. From 10 ms to 30 s in steps of 10 ms makes
    // 3000 scans.
    for (Nanos t = from; t <= to; t += step) {
        const ScanRecord r = sensor.scan(t);
        sum.x += asSigned(r[3]);
        sum.y += asSigned(r[4]);
    }
    return sum;
}

TEST(SimSensor, ScanRecordIsTheRegisterMapInOrder) {
    Sensor sensor(kSeed);
    sensor.write(reg::kConfiguration, 0x48, 1ms);
    sensor.write(reg::kFramePeriodL, 0x34, 1ms);
    sensor.write(reg::kFramePeriodH, 0x12, 1ms);
    const Nanos t = 700ms;
    const ScanRecord r = sensor.scan(t);
    // Taken at the same instant as the scan, because quality, average, maximum and shutter are all
    // checked against the image of that moment.
    const Frame image = sensor.frame(t);

    EXPECT_EQ(r[0], kProductIdValue);
    EXPECT_EQ(r[1], kRevisionIdValue);
    EXPECT_EQ(r[2] & kMotionSeen, kMotionSeen) << "the sensor has moved since power-up";
    EXPECT_TRUE(r[3] != 0 || r[4] != 0);
    EXPECT_EQ(r[5], surfaceQuality(image));
    EXPECT_EQ(r[6], averagePixel(image));
    EXPECT_EQ(r[7], maximumPixel(image));
    EXPECT_EQ(r[8], 0x48);
    EXPECT_EQ(r[9], 0);
    EXPECT_EQ(r[10], 0);
    EXPECT_EQ(r[11] | (r[12] << 8), shutterFor(image));
    EXPECT_EQ(r[13], 0x34);
    EXPECT_EQ(r[14], 0x12);
}

TEST(SimSensor, AddressesOutsideTheMapReadZero) {
    Sensor sensor(kSeed);
    for (std::uint8_t address : {8, 9, 11, 18, 31, 32, 63}) {
        sensor.write(address, 0x5A, 1ms);
        EXPECT_EQ(sensor.read(address, 2ms), 0) << "address " << int(address);
    }
}

TEST(SimSensor, WritesReachOnlyTheWritableRegisters) {
    struct Case {
        std::uint8_t address;
        std::uint8_t value;
    };
    for (const Case c :
         {Case{reg::kProductId, 0x99}, Case{reg::kRevisionId, 0x99}, Case{reg::kMotion, 0xFF},
          Case{reg::kSqual, 0x01}, Case{reg::kAveragePixel, 0x01}, Case{reg::kMaximumPixel, 0x01},
          Case{reg::kDataOutL, 0x77}, Case{reg::kShutterL, 0x77}, Case{reg::kShutterH, 0x77}}) {
        // A fresh pair for each case keeps one stray write from spoiling the next. Comparing whole
        // records also catches a write that lands in some other register.
        Sensor written(kSeed);
        Sensor untouched(kSeed);
        written.write(c.address, c.value, 100ms);
        EXPECT_EQ(written.scan(200ms), untouched.scan(200ms)) << "address " << int(c.address);
    }
    for (std::uint8_t address : {reg::kConfiguration, reg::kFramePeriodL, reg::kFramePeriodH}) {
        Sensor sensor(kSeed);
        sensor.write(address, 0x42, 100ms);
        EXPECT_EQ(sensor.read(address, 200ms), 0x42) << "address " << int(address);
    }
}

TEST(SimSensor, DeltasAddUpToTheCountsTravelled) {
    // Read often enough never to clamp, for a whole lap of the path and more.
    for (std::uint8_t configuration : {std::uint8_t{0}, kConfigResolution}) {
        Sensor sensor(kSeed);
        sensor.write(reg::kConfiguration, configuration, 0ms);
        const Counts sum = sumDeltas(sensor, 10ms, 30s, 10ms);
        const Counts travelled = sensor.travelled(30s);
        // Equality is exact: a fraction of a count left over by one scan must turn up in a later
        // one.
        EXPECT_EQ(sum, travelled) << "configuration " << int(configuration);
        EXPECT_GT(std::abs(travelled.x) + std::abs(travelled.y), 100)
            << "the path should go somewhere in 30 s";
    }
}

TEST(SimSensor, PathIsAClosedLoop) {
    Sensor sensor(kSeed);
    // travelled() is a signed net distance, not a path length, so a full lap brings it back to
    // about 0. The period is in seconds: times 1e9 gives a lap in nanoseconds, times 5e8 half of
    // one. One count of slack allows for rounding.
    const Counts halfway =
        sensor.travelled(Nanos{static_cast<std::int64_t>(Path::kPeriodSeconds * 5e8)});
    const Counts lap =
        sensor.travelled(Nanos{static_cast<std::int64_t>(Path::kPeriodSeconds * 1e9)});
    EXPECT_GT(std::abs(halfway.x), 100) << "half a lap away from the start";
    EXPECT_LE(std::abs(lap.x), 1);
    EXPECT_LE(std::abs(lap.y), 1);
}

TEST(SimSensor, SlowReadsClampAndFlagOverflow) {
    Sensor sensor(kSeed);
    Sensor twin(kSeed);
    const Nanos t = 3s;
    const Counts moved = twin.travelled(t);
    ASSERT_TRUE(std::abs(moved.x) > 127 || std::abs(moved.y) > 127)
        << "3 s of travel should overflow a delta";

    // Motion has to be read before the deltas, since taking the pair clears its bits.
    const std::uint8_t motion = sensor.read(reg::kMotion, t);
    const auto x = asSigned(sensor.read(reg::kDeltaX, t));
    const auto y = asSigned(sensor.read(reg::kDeltaY, t));
    struct Axis {
        std::int64_t moved;
        std::int8_t read;
        std::uint8_t overflowBit;
    };
    for (const Axis a : {Axis{moved.x, x, kMotionOverflowX}, Axis{moved.y, y, kMotionOverflowY}}) {
        // A signed byte holds -128 to 127: 300 counts read as 127 with the overflow bit set, while
        // exactly -128 reads as itself without it.
        const bool overflows = a.moved < -128 || a.moved > 127;
        EXPECT_EQ((motion & a.overflowBit) != 0, overflows);
        EXPECT_EQ(a.read, std::clamp<std::int64_t>(a.moved, -128, 127));
    }
    // With no time passed, a clear motion bit also means that the counts cut off by the clamp are
    // not kept for the next pair.
    EXPECT_EQ(sensor.read(reg::kMotion, t) & (kMotionOverflowX | kMotionOverflowY | kMotionSeen), 0)
        << "reading the pair clears the overflow and the motion bits";
}

TEST(SimSensor, EitherDeltaTakesThePairAtOnce) {
    struct Case {
        std::uint8_t first;
        std::uint8_t second;
    };
    for (const Case c : {Case{reg::kDeltaX, reg::kDeltaY}, Case{reg::kDeltaY, reg::kDeltaX}}) {
        Sensor sensor(kSeed);
        Sensor twin(kSeed);
        const ScanRecord pair = twin.scan(400ms);
        const std::uint8_t first = sensor.read(c.first, 400ms);
        // Later motion does not reach the half already taken.
        const std::uint8_t second = sensor.read(c.second, 900ms);
        EXPECT_EQ(first, pair[c.first]);
        EXPECT_EQ(second, pair[c.second]);
        // Both halves are used up by now, so this third read takes a new pair, covering 400 ms to
        // 900 ms.
        EXPECT_NE(sensor.read(c.first, 900ms), 0) << "the motion since 400 ms waits in a new pair";
    }
}

TEST(SimSensor, AHalfNeverReadIsNotLost) {
    Sensor sensor(kSeed);
    Counts sum;
    // Y is taken with every X and never read; half a second of it stays
    // well inside one delta, so nothing may be clamped away.
    for (Nanos t = 20ms; t <= 500ms; t += 20ms)
        sum.x += asSigned(sensor.read(reg::kDeltaX, t));
    // The X read at 500 ms has just emptied X, so this scan should bring only the Y counts
    // gathered since 0. X is added too, so that the total holds whichever read delivered a count.
    const ScanRecord last = sensor.scan(500ms);
    sum.x += asSigned(last[3]);
    sum.y += asSigned(last[4]);
    EXPECT_NE(sum.y, 0);
    EXPECT_EQ(sum, sensor.travelled(500ms));
}

TEST(SimSensor, MotionBitsTellUnreadMotionAndResolution) {
    Sensor sensor(kSeed);
    EXPECT_EQ(sensor.read(reg::kMotion, 0ms), 0) << "nothing moved yet";
    EXPECT_EQ(sensor.read(reg::kMotion, 100ms) & kMotionSeen, kMotionSeen);
    EXPECT_EQ(sensor.read(reg::kMotion, 100ms) & kMotionSeen, kMotionSeen)
        << "reading Motion clears nothing";
    // scan() reads both deltas and so takes the waiting pair; the reads that follow are at the
    // same instant, so no new motion can set the bit again.
    sensor.scan(100ms);
    EXPECT_EQ(sensor.read(reg::kMotion, 100ms), 0);
    sensor.write(reg::kConfiguration, kConfigResolution, 100ms);
    EXPECT_EQ(sensor.read(reg::kMotion, 100ms), kMotionResolution);
}

TEST(SimSensor, ResolutionBitDoublesTheCounts) {
    Sensor low(kSeed);
    Sensor high(kSeed);
    high.write(reg::kConfiguration, kConfigResolution, 0ms);
    const Counts a = sumDeltas(low, 10ms, 5s, 10ms);
    const Counts b = sumDeltas(high, 10ms, 5s, 10ms);
    ASSERT_GT(std::abs(a.x), 50);
    // Whole counts allow a difference of one: if 50.6 were cut to 50, the doubled 101.2 would give
    // 101 rather than 100.
    EXPECT_LE(std::abs(b.x - 2 * a.x), 1);
    EXPECT_LE(std::abs(b.y - 2 * a.y), 1);
}

TEST(SimSensor, SleepBitStopsTheCounting) {
    Sensor sensor(kSeed);
    // Empties the deltas up to the moment of sleep, so that anything found at 3 s would have been
    // counted while asleep.
    sensor.scan(1s);
    sensor.write(reg::kConfiguration, kConfigSleep, 1s);
    const Counts before = sensor.travelled(1s);
    const ScanRecord asleep = sensor.scan(3s);
    EXPECT_EQ(asleep[2] & kMotionSeen, 0);
    EXPECT_EQ(asleep[3], 0);
    EXPECT_EQ(asleep[4], 0);
    EXPECT_EQ(asleep[8], kConfigSleep);
    EXPECT_EQ(sensor.travelled(3s), before);

    sensor.write(reg::kConfiguration, 0, 3s);
    const ScanRecord awake = sensor.scan(3500ms);
    EXPECT_TRUE(awake[3] != 0 || awake[4] != 0) << "counting resumes once woken";
    EXPECT_EQ(awake[2] & kMotionSeen, kMotionSeen);
}

TEST(SimSensor, ResetBitRestoresPowerUpAndClearsItself) {
    Sensor sensor(kSeed);
    sensor.write(reg::kConfiguration, kConfigResolution | 0x40, 0ms);
    sensor.write(reg::kFramePeriodL, 0x34, 0ms);
    sensor.write(reg::kFramePeriodH, 0x12, 0ms);
    // Reset wins over the other bits of the same write: neither resolution nor sleep may stick.
    // The motion of the first 600 ms is still unread here, and the scan at the same instant must
    // find it gone.
    sensor.write(reg::kConfiguration, kConfigReset | kConfigResolution | kConfigSleep, 600ms);

    const ScanRecord r = sensor.scan(600ms);
    EXPECT_EQ(r[8], 0) << "configuration back to power-up, reset bit cleared";
    EXPECT_EQ(r[2], 0) << "no motion waiting, 400 counts per inch";
    EXPECT_EQ(r[3], 0);
    EXPECT_EQ(r[4], 0);
    EXPECT_EQ(r[13], kFramePeriodPowerUp & 0xFF);
    EXPECT_EQ(r[14], kFramePeriodPowerUp >> 8);
    EXPECT_NE(sensor.read(reg::kMotion, 1200ms) & kMotionSeen, 0) << "not asleep after the reset";
}

// Mean difference between `later` and `earlier` shifted by (dx, dy) pixels,
// over the part where they overlap.
double mismatch(const Frame& earlier, const Frame& later, int dx, int dy) {
    double sum = 0;
    int count = 0;
    for (int c = 0; c < kFrameSide; ++c) {
        for (int r = 0; r < kFrameSide; ++r) {
            const int c0 = c + dx;
            const int r0 = r + dy;
            // Pixels shifted out of the earlier frame are skipped. A shift of 16 or more on either
            // axis would leave none, and the division below would be 0 by 0; the search that calls
            // this stays within 6, which leaves at least 10 by 10 pixels.
            if (c0 < 0 || c0 >= kFrameSide || r0 < 0 || r0 >= kFrameSide)
                continue;
            sum += std::abs(later[static_cast<std::size_t>(c * 16 + r)] -
                            earlier[static_cast<std::size_t>(c0 * 16 + r0)]);
            ++count;
        }
    }
    return sum / count;
}

TEST(SimFrame, BytesRunUpEachColumnFromTheBottomLeft) {
    // Moving the view one pixel right brings in the next column (16 bytes on);
    // one pixel up, the next row of the same column (1 byte on).
    const Surface surface(kSeed);
    const Point centre{123.0, -45.0};
    const Frame base = renderFrame(surface, centre);
    const Frame right = renderFrame(surface, {centre.x + 1, centre.y});
    const Frame up = renderFrame(surface, {centre.x, centre.y + 1});
    for (int n = 0; n < 256; ++n) {
        const auto i = static_cast<std::size_t>(n);
        // The last column, bytes 240 to 255, has no right-hand neighbour in `base`; byte 5 of
        // `right` must be byte 21 of `base`. The top byte of each column is left out below for the
        // like reason: the byte after it starts the next column.
        if (n < 240) {
            EXPECT_EQ(right[i], base[i + 16]) << "byte " << n;
        }
        if (n % 16 < 15) {
            EXPECT_EQ(up[i], base[i + 1]) << "byte " << n;
        }
        EXPECT_LE(base[i], kMaxGrey);
    }
}

TEST(SimFrame, FramesSlideWithTheTrack) {
    for (const Nanos t : {1000ms, 4300ms, 9100ms, 15000ms, 21700ms}) {
        Sensor sensor(kSeed);
        const Nanos later = t + 250ms;
        const Frame a = sensor.frame(t);
        const Frame b = sensor.frame(later);
        const Point pa = sensor.position(t);
        const Point pb = sensor.position(later);
        // Positions are in counts, while mismatch() shifts by whole pixels. A track that moves 2
        // pixels right puts the earlier frame's column 5 at column 3 of the later one, which is
        // why mismatch() adds the shift to the later frame's column.
        const int dx = static_cast<int>(std::lround((pb.x - pa.x) / kCountsPerPixel));
        const int dy = static_cast<int>(std::lround((pb.y - pa.y) / kCountsPerPixel));
        ASSERT_LE(std::abs(dx) + std::abs(dy), 8) << "the frames should still overlap";

        int bestX = 0;
        int bestY = 0;
        double best = std::numeric_limits<double>::max();
        for (int x = -6; x <= 6; ++x) {
            for (int y = -6; y <= 6; ++y) {
                if (const double m = mismatch(a, b, x, y); m < best) {
                    best = m;
                    bestX = x;
                    bestY = y;
                }
            }
        }
        EXPECT_NE(a, b) << "at " << t.count();
        EXPECT_EQ(bestX, dx) << "at " << t.count();
        EXPECT_EQ(bestY, dy) << "at " << t.count();
    }
}

TEST(SimFrame, PixelFiguresFollowTheImage) {
    Sensor sensor(kSeed);
    for (Nanos t = 0ms; t < 24s; t += 1700ms) {
        const Frame image = sensor.frame(t);
        int sum = 0;
        int max = 0;
        for (std::uint8_t p : image) {
            ASSERT_LE(p, kMaxGrey);
            sum += p;
            max = std::max<int>(max, p);
        }
        // Half a grey level is what rounding to the nearest whole value may cost: a sum of 5000 is
        // a mean of 19.53, which accepts 20 but not 19.
        EXPECT_NEAR(sensor.read(reg::kAveragePixel, t), sum / 256.0, 0.5);
        EXPECT_EQ(sensor.read(reg::kMaximumPixel, t), max);
        EXPECT_GT(sensor.read(reg::kSqual, t), 10) << "a textured surface has features";
        const int shutter = sensor.read(reg::kShutterL, t) | (sensor.read(reg::kShutterH, t) << 8);
        EXPECT_GT(shutter, 0);
    }
    Frame flat{};
    flat.fill(30);
    EXPECT_EQ(surfaceQuality(flat), 0);
    Frame darker{};
    darker.fill(10);
    EXPECT_GT(shutterFor(darker), shutterFor(flat)) << "darker ground, longer exposure";
}

TEST(SimSensor, SameSeedSameBytesOtherSeedOtherSurface) {
    Sensor a(kSeed);
    Sensor b(kSeed);
    Sensor c(kSeed + 1);
    bool differs = false;
    for (Nanos t = 0ms; t < 3s; t += 130ms) {
        EXPECT_EQ(a.scan(t), b.scan(t));
        EXPECT_EQ(a.frame(t), b.frame(t));
        differs = differs || a.frame(t) != c.frame(t);
        c.scan(t);
    }
    EXPECT_TRUE(differs);
}

} // namespace
} // namespace veltrane::sim
