/*
 * Simulates the registers of an optical motion sensor that moves along a path over a surface.
 * advance() turns the path into whole counts, which gather in pending_ until readDelta() latches
 * and hands them out; the picture registers are computed from a frame rendered at the asked time.
 * read(), write() and travelled() call advance() first, so time moves only with these calls and
 * has to be passed in rising order to have effect. Configuration, pending counts and latches are
 * shared state, so reading a delta changes what later reads return.
 */
#include "sim/sensor.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace veltrane::sim {

namespace {

std::uint8_t lowByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}
std::uint8_t highByte(std::uint16_t v) {
    return static_cast<std::uint8_t>(v >> 8);
}

bool outOfRange(std::int64_t v) {
    return v < -128 || v > 127;
}

} // namespace

Sensor::Sensor(std::uint64_t seed)
    : surface_(seed), path_(seed), lastPosition_(path_.at(Nanos{0})) {}

void Sensor::advance(Nanos now) {
    if (now <= lastUpdate_)
        return; // the clock never runs back; a repeated time adds nothing
    const Point p = path_.at(now);
    // Asleep, no counts are made, yet lastPosition_ still follows the path below, so movement
    // during sleep is dropped and not delivered on waking.
    if ((configuration_ & kConfigSleep) == 0) {
        const double perCount = (configuration_ & kConfigResolution) ? 2.0 : 1.0;
        const std::array<double, 2> moved = {(p.x - lastPosition_.x) * perCount,
                                             (p.y - lastPosition_.y) * perCount};
        std::array<std::int64_t, 2> whole{};
        for (std::size_t axis = 0; axis < 2; ++axis) {
            // Whole counts only; the rest waits for the next step, so that
            // the counts add up to the distance however often they are read.
            fraction_[axis] += moved[axis];
            // Rounding down keeps the remainder in [0, 1) in both directions: 0.6 + 0.7 gives 1
            // count and leaves 0.3, while 0.3 - 0.5 gives -1 and leaves 0.8.
            const double w = std::floor(fraction_[axis]);
            fraction_[axis] -= w;
            whole[axis] = static_cast<std::int64_t>(w);
            pending_[axis] += whole[axis];
        }
        travelled_.x += whole[0];
        travelled_.y += whole[1];
    }
    lastPosition_ = p;
    lastUpdate_ = now;
}

// Leaves the place on the path, the time and travelled_ alone, so a reset loses unread counts but
// not the running total.
void Sensor::powerUp() {
    configuration_ = 0;
    framePeriod_ = kFramePeriodPowerUp;
    fraction_ = {};
    pending_ = {};
    latched_ = {};
    latchedOverflow_ = {};
}

// Reading one axis latches both, so that an X and Y pair comes from the same moment. With (5, 3)
// pending, reading X gives 5 and holds Y at 3; if (2, 1) then gathers, a second X read gives 2 and
// Y becomes 4.
std::int8_t Sensor::readDelta(int axis) {
    const auto mine = static_cast<std::size_t>(axis);
    if (!latched_[mine]) {
        for (std::size_t a = 0; a < 2; ++a) {
            const std::int64_t total = pending_[a] + latched_[a].value_or(0);
            // An overflow already noted for an unread axis is kept, since the clamped value no
            // longer shows it.
            latchedOverflow_[a] = outOfRange(total) || (latched_[a] && latchedOverflow_[a]);
            // Counts beyond the range are lost: 200 pending reads as 127, and the other 73 are not
            // carried over.
            latched_[a] = static_cast<std::int8_t>(std::clamp<std::int64_t>(total, -128, 127));
            pending_[a] = 0;
        }
    }
    const std::int8_t value = *latched_[mine];
    latched_[mine].reset();
    latchedOverflow_[mine] = false;
    return value;
}

// Clears nothing, so the flags stand until the delta registers are read. Latched and pending
// counts are added, and opposite ones can cancel to no motion.
std::uint8_t Sensor::motion() const {
    std::uint8_t m = 0;
    if (configuration_ & kConfigResolution)
        m |= kMotionResolution;
    for (std::size_t a = 0; a < 2; ++a) {
        const std::int64_t total = pending_[a] + latched_[a].value_or(0);
        if (total != 0)
            m |= kMotionSeen;
        if (outOfRange(total) || (latched_[a] && latchedOverflow_[a]))
            m |= (a == 0) ? kMotionOverflowX : kMotionOverflowY;
    }
    return m;
}

// Keeps the last frame, so several picture registers read at one time cost a single rendering. The
// reference shows another picture after a call with a different time.
const Frame& Sensor::imageAt(Nanos now) {
    if (imageTime_ != now) {
        const Point p = path_.at(now);
        image_ = renderFrame(surface_, {p.x / kCountsPerPixel, p.y / kCountsPerPixel});
        imageTime_ = now;
    }
    return image_;
}

std::uint8_t Sensor::read(std::uint8_t address, Nanos now) {
    advance(now);
    switch (address) {
    case reg::kProductId:
        return kProductIdValue;
    case reg::kRevisionId:
        return kRevisionIdValue;
    case reg::kMotion:
        return motion();
    case reg::kDeltaX:
        return static_cast<std::uint8_t>(readDelta(0));
    case reg::kDeltaY:
        return static_cast<std::uint8_t>(readDelta(1));
    case reg::kSqual:
        return surfaceQuality(imageAt(now));
    case reg::kAveragePixel:
        return averagePixel(imageAt(now));
    case reg::kMaximumPixel:
        return maximumPixel(imageAt(now));
    case reg::kConfiguration:
        return configuration_;
    case reg::kShutterL:
        // The halves are not latched together: only a pair read at the same `now` is sure to come
        // from one picture.
        return lowByte(shutterFor(imageAt(now)));
    case reg::kShutterH:
        return highByte(shutterFor(imageAt(now)));
    case reg::kFramePeriodL:
        return lowByte(framePeriod_);
    case reg::kFramePeriodH:
        return highByte(framePeriod_);
    default:
        // Data_Out (no pixel dump is ever under way) and the addresses
        // outside the map read as 0.
        return 0;
    }
}

void Sensor::write(std::uint8_t address, std::uint8_t value, Nanos now) {
    // Motion up to now is counted under the old settings.
    advance(now);
    switch (address) {
    case reg::kConfiguration:
        if (value & kConfigReset)
            powerUp(); // the reset bit wins over the rest of the byte and reads back as 0
        else
            configuration_ = value;
        break;
    case reg::kFramePeriodL:
        // Each half takes effect at once: 0x1234 becomes 0x1256 when 0x56 is written to the low
        // register.
        framePeriod_ = static_cast<std::uint16_t>((framePeriod_ & 0xFF00) | value);
        break;
    case reg::kFramePeriodH:
        framePeriod_ = static_cast<std::uint16_t>((framePeriod_ & 0x00FF) | (value << 8));
        break;
    default:
        break; // read-only and unmapped registers ignore writes
    }
}

ScanRecord Sensor::scan(Nanos now) {
    ScanRecord record{};
    for (std::size_t i = 0; i < kScanOrder.size(); ++i)
        record[i] = read(kScanOrder[i], now);
    return record;
}

Frame Sensor::frame(Nanos now) {
    return imageAt(now);
}

// Unlike the pending counts, this total is changed neither by delta reads nor by a reset.
Counts Sensor::travelled(Nanos now) {
    advance(now);
    return travelled_;
}

std::uint8_t surfaceQuality(const Frame& frame) {
    // Contrast between neighbouring pixels stands in for the feature count:
    // a flat image scores near 0, a busy one up to 255.
    int sum = 0;
    // Each pixel is compared with its next neighbour along either axis only, so no pair counts
    // twice. Differences adding up to 1000 score 62, and from 4080 on the score stays at 255.
    for (int c = 0; c < kFrameSide; ++c) {
        for (int r = 0; r < kFrameSide; ++r) {
            const int here = frame[static_cast<std::size_t>(c * kFrameSide + r)];
            if (r + 1 < kFrameSide)
                sum += std::abs(here - frame[static_cast<std::size_t>(c * kFrameSide + r + 1)]);
            if (c + 1 < kFrameSide)
                sum += std::abs(here - frame[static_cast<std::size_t>((c + 1) * kFrameSide + r)]);
        }
    }
    return static_cast<std::uint8_t>(std::min(sum / 16, 255));
}

std::uint8_t averagePixel(const Frame& frame) {
    const int sum = std::accumulate(frame.begin(), frame.end(), 0);
    // Adding half the divisor rounds to nearest: a sum of 383 gives 1, 384 gives 2. The divisor is
    // written out, so it must follow the number of pixels.
    return static_cast<std::uint8_t>((sum + 128) / 256);
}

std::uint8_t maximumPixel(const Frame& frame) {
    return *std::max_element(frame.begin(), frame.end());
}

std::uint16_t shutterFor(const Frame& frame) {
    // The exposure control opens the shutter wider on darker ground.
    const int average = std::max<int>(averagePixel(frame), 1);
    return static_cast<std::uint16_t>(16384 / average);
}

} // namespace veltrane::sim
