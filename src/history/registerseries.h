#pragma once

#include "wire/registermap.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace veltrane {

// The figures of a scan record that are plotted over time, each a strip of
// its own.
enum class Series : std::uint8_t {
    Squal,
    AveragePixel,
    MaximumPixel,
    Shutter,     // Shutter_H and Shutter_L as one 16-bit value
    FramePeriod, // Fram_Period_h and Fram_Period_L as one 16-bit value
    DeltaX,      // signed motion counts
    DeltaY,
    Motion, // bit 7 of the Motion register: the sensor saw motion
};
inline constexpr int kSeriesCount = 8;

struct SeriesInfo {
    Series series;
    std::string_view name; // the register's own spelling
    int lowest;            // the values the series can take
    int highest;
};

inline constexpr std::array<SeriesInfo, kSeriesCount> kSeries{{
    {Series::Squal, "SQUAL", 0, 255},
    {Series::AveragePixel, "Average_Pixel", 0, 255},
    {Series::MaximumPixel, "Maximum_Pixel", 0, 255},
    {Series::Shutter, "Shutter", 0, 65535},
    {Series::FramePeriod, "Fram_Period", 0, 65535},
    {Series::DeltaX, "Delta_X", -128, 127},
    {Series::DeltaY, "Delta_y", -128, 127},
    {Series::Motion, "Motion", 0, 1},
}};

constexpr const SeriesInfo& seriesInfo(Series series) {
    return kSeries[static_cast<std::size_t>(series)];
}

// One record as the history keeps it: only the registers that are plotted,
// ten bytes.
struct Sample {
    std::uint8_t motion = 0;
    std::uint8_t deltaX = 0; // as the board sent it
    std::uint8_t deltaY = 0;
    std::uint8_t squal = 0;
    std::uint8_t averagePixel = 0;
    std::uint8_t maximumPixel = 0;
    std::uint16_t shutter = 0;
    std::uint16_t framePeriod = 0;
    friend bool operator==(const Sample&, const Sample&) = default;
};

// A register pair read as one value: the H byte on top.
constexpr std::uint16_t word16(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
}

// A motion byte as the count it is, -128 to 127.
constexpr int signedCount(std::uint8_t byte) {
    return static_cast<std::int8_t>(byte);
}

Sample sampleOf(const ScanRecord& record);

// The value a strip plots for the record.
int seriesValue(const Sample& sample, Series series);

} // namespace veltrane
