/*
 * Reduces a scan record to the registers that are plotted, then hands out one plotted value at a
 * time. sampleOf picks bytes by their position in the record and joins the H and L halves;
 * seriesValue widens the chosen field to int. Motion bytes stay raw in the Sample and gain their
 * sign only when read.
 */
#include "history/registerseries.h"

namespace veltrane {

namespace {

// Where the register pairs sit in the scan record.
constexpr int kShutterL = 11;
constexpr int kShutterH = 12;
constexpr int kFramePeriodL = 13;
constexpr int kFramePeriodH = 14;
constexpr int kSqual = 5;
constexpr int kAveragePixel = 6;
constexpr int kMaximumPixel = 7;
// The positions above are plain numbers, so a reordered register map stops the build here instead
// of feeding a wrong register into a plot.
static_assert(kRegisterMap[kShutterL].address == reg::kShutterL);
static_assert(kRegisterMap[kShutterH].address == reg::kShutterH);
static_assert(kRegisterMap[kFramePeriodL].address == reg::kFramePeriodL);
static_assert(kRegisterMap[kFramePeriodH].address == reg::kFramePeriodH);
static_assert(kRegisterMap[kSqual].address == reg::kSqual);
static_assert(kRegisterMap[kAveragePixel].address == reg::kAveragePixel);
static_assert(kRegisterMap[kMaximumPixel].address == reg::kMaximumPixel);

constexpr std::uint8_t kMotionBit = 0x80;

} // namespace

Sample sampleOf(const ScanRecord& record) {
    return Sample{
        .motion = record[kMotionIndex],
        .deltaX = record[kDeltaXIndex],
        .deltaY = record[kDeltaYIndex],
        .squal = record[kSqual],
        .averagePixel = record[kAveragePixel],
        .maximumPixel = record[kMaximumPixel],
        .shutter = word16(record[kShutterH], record[kShutterL]),
        .framePeriod = word16(record[kFramePeriodH], record[kFramePeriodL]),
    };
}

int seriesValue(const Sample& sample, Series series) {
    switch (series) {
    case Series::Squal:
        return sample.squal;
    case Series::AveragePixel:
        return sample.averagePixel;
    case Series::MaximumPixel:
        return sample.maximumPixel;
    case Series::Shutter:
        return sample.shutter;
    case Series::FramePeriod:
        return sample.framePeriod;
    case Series::DeltaX:
        // The byte is stored unsigned: 0xFF would plot as 255 without the conversion, which makes
        // it -1.
        return signedCount(sample.deltaX);
    case Series::DeltaY:
        return signedCount(sample.deltaY);
    case Series::Motion:
        return (sample.motion & kMotionBit) != 0 ? 1 : 0;
    }
    // Reached only when `series` holds none of the enumerators, since every case above returns.
    return 0;
}

} // namespace veltrane
