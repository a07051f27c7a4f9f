#pragma once

#include "wire/frameformat.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace veltrane::sim {

using Nanos = std::chrono::nanoseconds;

struct Point {
    double x = 0;
    double y = 0;
};

// Sensor image: byte n is column n / 16, row n % 16, row 0 at the bottom,
// each a 6-bit grey level.
using Frame = std::array<std::uint8_t, kFrameBytes>;
constexpr int kFrameSide = kSensorSide;
constexpr std::uint8_t kMaxGrey = kGreyMask;

// The textured desk under the sensor: a grey level at every point, in
// sensor-pixel units. Two octaves of smoothed lattice noise give features a
// few pixels wide, so a moving frame shows recognisable blobs sliding by.
class Surface {
public:
    explicit Surface(std::uint64_t seed) : seed_(seed) {}

    // Grey level at (x, y), 0 .. kMaxGrey, continuous.
    double level(double x, double y) const;

private:
    double noise(double x, double y, double cell, std::uint64_t salt) const;
    std::uint64_t seed_;
};

// The 16 x 16 view of `surface` centred on `centre` (sensor-pixel units),
// laid out as the board sends it.
Frame renderFrame(const Surface& surface, Point centre);

// The smooth closed loop the sensor travels over the surface, in counts at
// 400 per inch: a figure of eight whose size and phase come from the seed.
class Path {
public:
    explicit Path(std::uint64_t seed);

    Point at(Nanos t) const;

    static constexpr double kPeriodSeconds = 24.0;

private:
    double radiusX_;
    double radiusY_;
    double phase_;
};

// 400-cpi counts the sensor travels per pixel of its image: slow enough that
// frames fetched a few times a second overlap and visibly slide.
constexpr double kCountsPerPixel = 8.0;

} // namespace veltrane::sim
