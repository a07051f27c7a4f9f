/*
 * Checks how raw register bytes become the value each strip shows. A record goes through
 * sampleOf() to a sample, and seriesValue() then reads one series out of it as an int. The table
 * kSeries gives each series its name and range, and the tests hold it against both the values read
 * and the names in kRegisterMap.
 */
#include "history/registerseries.h"

#include "tests/unit/history/records.h"

#include <gtest/gtest.h>

#include <string>

namespace veltrane {
namespace {

using test::recordWith;

// Each row sets some registers by address and says what each strip reads.
TEST(RegisterSeries, EachStripReadsItsRegistersFromTheRecord) {
    struct Case {
        const char* name;
        ScanRecord record;
        Series series;
        int value;
    };
    // Some rows also set a register of another series, to catch a mixed-up source. In "frame
    // period is not the shutter" the answer is 7; taking the shutter's H byte by mistake would
    // give 256 + 7 = 263.
    const Case cases[] = {
        {"SQUAL alone", recordWith({{reg::kSqual, 87}}), Series::Squal, 87},
        {"Average_Pixel", recordWith({{reg::kAveragePixel, 31}, {reg::kSqual, 9}}),
         Series::AveragePixel, 31},
        {"Maximum_Pixel", recordWith({{reg::kMaximumPixel, 255}}), Series::MaximumPixel, 255},
        {"shutter H on top", recordWith({{reg::kShutterH, 0x12}, {reg::kShutterL, 0x34}}),
         Series::Shutter, 0x1234},
        {"shutter L alone", recordWith({{reg::kShutterL, 0xFF}}), Series::Shutter, 255},
        {"shutter H alone", recordWith({{reg::kShutterH, 0x01}}), Series::Shutter, 256},
        {"shutter all ones", recordWith({{reg::kShutterH, 0xFF}, {reg::kShutterL, 0xFF}}),
         Series::Shutter, 65535},
        {"frame period", recordWith({{reg::kFramePeriodH, 0x20}, {reg::kFramePeriodL, 0x0D}}),
         Series::FramePeriod, 0x200D},
        {"frame period is not the shutter",
         recordWith({{reg::kShutterH, 0x01}, {reg::kFramePeriodL, 0x07}}), Series::FramePeriod, 7},
        {"Delta_X 127", recordWith({{reg::kDeltaX, 0x7F}}), Series::DeltaX, 127},
        {"Delta_X -128", recordWith({{reg::kDeltaX, 0x80}}), Series::DeltaX, -128},
        {"Delta_X -3", recordWith({{reg::kDeltaX, 253}}), Series::DeltaX, -3},
        {"Delta_y -1", recordWith({{reg::kDeltaY, 0xFF}, {reg::kDeltaX, 5}}), Series::DeltaY, -1},
        {"Delta_y 0", recordWith({{reg::kDeltaX, 0xFF}}), Series::DeltaY, 0},
        {"motion bit set", recordWith({{reg::kMotion, 0x80}}), Series::Motion, 1},
        {"motion bit with others", recordWith({{reg::kMotion, 0xFF}}), Series::Motion, 1},
        {"other motion bits only", recordWith({{reg::kMotion, 0x7F}}), Series::Motion, 0},
    };
    // The sample is built afresh from the record for each row, so both steps, sampleOf() and
    // seriesValue(), have to be right for a row to pass.
    for (const Case& c : cases)
        EXPECT_EQ(seriesValue(sampleOf(c.record), c.series), c.value) << c.name;
}

TEST(RegisterSeries, ValuesStayWithinWhatEachSeriesCanTake) {
    // Every byte value in every register: no series leaves its range.
    for (int byte = 0; byte < 256; ++byte) {
        ScanRecord record;
        // With the same byte everywhere, an H and L pair reads 257 times that byte, so 255 reaches
        // 65535, the most 16 bits can hold. Byte 128 takes the deltas to their lowest, -128.
        record.fill(std::uint8_t(byte));
        for (const SeriesInfo& info : kSeries) {
            const int v = seriesValue(sampleOf(record), info.series);
            EXPECT_GE(v, info.lowest) << info.name << " " << byte;
            EXPECT_LE(v, info.highest) << info.name << " " << byte;
        }
    }
}

// A strip carries the name of its register, or of its H and L pair, in the
// sensor's own spelling.
TEST(RegisterSeries, EachStripIsNamedAfterItsRegisters) {
    for (const SeriesInfo& info : kSeries) {
        // Addresses are compared, not contents, so seriesInfo() must return a reference to the
        // table's own entry; an equal copy would fail.
        EXPECT_EQ(&seriesInfo(info.series), &info) << "the table is in the order of the series";
        // A series is found either by its full name or by its name followed by an underscore, as
        // for an H and L pair. A highest value above 255 does not fit one byte, so such a series
        // must match two registers and the others exactly one. Renaming a series or a register on
        // one side only breaks this count.
        int named = 0;
        for (const RegisterRow& row : kRegisterMap)
            if (row.name == info.name || row.name.starts_with(std::string(info.name) + "_"))
                ++named;
        EXPECT_EQ(named, info.highest > 255 ? 2 : 1) << info.name;
    }
}

} // namespace
} // namespace veltrane
