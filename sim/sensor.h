#pragma once

#include "sim/surface.h"
#include "wire/registermap.h"

#include <array>
#include <cstdint>
#include <optional>

namespace veltrane::sim {

// Motion register bits.
constexpr std::uint8_t kMotionResolution = 0x01; // counts at 800 per inch
constexpr std::uint8_t kMotionOverflowX = 0x08;
constexpr std::uint8_t kMotionOverflowY = 0x10;
constexpr std::uint8_t kMotionSeen = 0x80; // counts waiting in the deltas

// Configuration register bits; the others (pixel dump, test, LED mode) are
// kept as written and change nothing here.
constexpr std::uint8_t kConfigSleep = 0x01;
constexpr std::uint8_t kConfigResolution = 0x10;
constexpr std::uint8_t kConfigReset = 0x80;

constexpr std::uint8_t kProductIdValue = 0x56;
constexpr std::uint8_t kRevisionIdValue = 0x11;
constexpr std::uint16_t kFramePeriodPowerUp = 0x2EE0; // 2000 frames/s from a 24 MHz clock

struct Counts {
    std::int64_t x = 0;
    std::int64_t y = 0;
    friend bool operator==(const Counts&, const Counts&) = default;
};

// The sensor chip: its registers over a surface that slides along a closed
// path. Every call takes the present time; the sensor never reads a clock of
// its own, so the same seed and the same times give the same bytes.
//
// Motion counting: the distance travelled since the deltas were last read is
// counted in whole counts (400 or 800 per inch). Reading either delta
// register takes the pair at that instant: it hands out its own half, keeps
// the other half for the next read of the other register, and clears the
// counter. Each half is given out once; a half taken but never read is
// added back into the next pair, so no count is lost except by clamping.
// A pair is clamped to -128..127; a clamped half sets its overflow bit in
// Motion until it is read. Reading Motion clears nothing.
class Sensor {
public:
    explicit Sensor(std::uint64_t seed);

    std::uint8_t read(std::uint8_t address, Nanos now);
    void write(std::uint8_t address, std::uint8_t value, Nanos now);
    // The registers of kScanOrder read one after another, as a 0x34 does.
    ScanRecord scan(Nanos now);
    // The image under the sensor now.
    Frame frame(Nanos now);

    // Counts gone into the deltas since power-up, at the resolution of the
    // moment they were counted: what all delta reads add up to, unless a
    // pair was clamped or a reset dropped counts.
    Counts travelled(Nanos now);
    // Where the sensor is on its path (400-cpi counts); sleeping or not.
    Point position(Nanos now) const { return path_.at(now); }

private:
    void advance(Nanos now);
    void powerUp();
    std::int8_t readDelta(int axis);
    std::uint8_t motion() const;
    const Frame& imageAt(Nanos now);

    Surface surface_;
    Path path_;

    Nanos lastUpdate_{0};
    Point lastPosition_;
    std::array<double, 2> fraction_{};
    std::array<std::int64_t, 2> pending_{};
    std::array<std::optional<std::int8_t>, 2> latched_{};
    std::array<bool, 2> latchedOverflow_{};
    Counts travelled_;

    std::uint8_t configuration_ = 0;
    std::uint16_t framePeriod_ = kFramePeriodPowerUp;

    std::optional<Nanos> imageTime_;
    Frame image_{};
};

// Figures the sensor derives from an image.
std::uint8_t surfaceQuality(const Frame& frame);
std::uint8_t averagePixel(const Frame& frame);
std::uint8_t maximumPixel(const Frame& frame);
std::uint16_t shutterFor(const Frame& frame);

} // namespace veltrane::sim
