/*
 * Computes the desk texture, the image seen at a point and the sensor's route, all repeatable from
 * a seed. renderFrame() samples Surface::level() once per pixel, and level() blends two noise()
 * layers. Path::at() answers in 400-cpi counts while renderFrame() expects pixel units,
 * kCountsPerPixel being the ratio.
 */
#include "sim/surface.h"

#include "sim/rng.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace veltrane::sim {

namespace {

// The slope is zero at t = 0 and t = 1, so neighbouring noise cells join without a crease.
double smooth(double t) {
    return t * t * (3 - 2 * t);
}

} // namespace

double Surface::noise(double x, double y, double cell, std::uint64_t salt) const {
    const double gx = x / cell;
    const double gy = y / cell;
    // Floor, not truncation, keeps the fraction in 0..1 left of the origin: x = -3 with cell 5
    // gives -0.6, corner -1 and fraction 0.4.
    const double fx = std::floor(gx);
    const double fy = std::floor(gy);
    const auto ix = static_cast<std::int64_t>(fx);
    const auto iy = static_cast<std::int64_t>(fy);
    const auto corner = [&](std::int64_t cx, std::int64_t cy) {
        return static_cast<double>(mix(seed_ ^ salt, cx, cy) >> 11) * 0x1.0p-53;
    };
    const double tx = smooth(gx - fx);
    const double ty = smooth(gy - fy);
    const double bottom = corner(ix, iy) + (corner(ix + 1, iy) - corner(ix, iy)) * tx;
    const double top = corner(ix, iy + 1) + (corner(ix + 1, iy + 1) - corner(ix, iy + 1)) * tx;
    return bottom + (top - bottom) * ty; // 0 .. 1
}

double Surface::level(double x, double y) const {
    // Coarse blobs carry the contrast, a finer grain keeps the quality figure
    // from dropping to nothing on smooth stretches.
    const double coarse = noise(x, y, 5.0, 0x5157A1ULL);
    const double fine = noise(x, y, 2.0, 0xF17E0ULL);
    // The weights span 6 to 62.
    const double grey = 6.0 + 44.0 * coarse + 12.0 * fine;
    return std::clamp(grey, 0.0, static_cast<double>(kMaxGrey));
}

Frame renderFrame(const Surface& surface, Point centre) {
    Frame frame{};
    const double left = centre.x - (kFrameSide - 1) / 2.0;
    const double bottom = centre.y - (kFrameSide - 1) / 2.0;
    for (int n = 0; n < 256; ++n) {
        // Columns come first: n = 35 is column 2, row 3, sampled 5.5 left of and 4.5 below the
        // centre.
        const int column = n / kFrameSide;
        const int row = n % kFrameSide;
        const double grey = surface.level(left + column, bottom + row);
        frame[static_cast<std::size_t>(n)] = static_cast<std::uint8_t>(std::lround(grey));
    }
    return frame;
}

Path::Path(std::uint64_t seed) {
    Rng rng(seed ^ 0x7A7BULL);
    radiusX_ = 320.0 + 160.0 * rng.unit();
    radiusY_ = 240.0 + 120.0 * rng.unit();
    phase_ = 2 * std::numbers::pi * rng.unit();
}

Point Path::at(Nanos t) const {
    // Whole periods are taken out in integers first so that the angle keeps
    // its precision however long the board has been running.
    const auto period =
        std::chrono::duration_cast<Nanos>(std::chrono::duration<double>(kPeriodSeconds));
    const double within = std::chrono::duration<double>(t % period).count();
    // At t = 49 s, 1 s is left after two periods, an angle of 15 degrees. The phase only moves the
    // starting point along the same curve.
    const double angle = 2 * std::numbers::pi * within / kPeriodSeconds;
    return {radiusX_ * std::sin(angle + phase_), radiusY_ * std::sin(2 * (angle + phase_))};
}

} // namespace veltrane::sim
