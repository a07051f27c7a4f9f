/*
 * Fixes the exact text of the history's CSV form. A time in nanoseconds and a sample go into
 * appendHistoryCsvRow(), which adds one line to a buffer. Whole strings are compared, so column
 * order, commas, digits of the time and the closing line feed all count.
 */
#include "history/historycsv.h"

#include "tests/unit/history/records.h"

#include <gtest/gtest.h>

namespace veltrane {
namespace {

using test::recordWith;

TEST(HistoryCsv, OneColumnAStripAfterTheTime) {
    EXPECT_EQ(
        historyCsvHeader(),
        "time,SQUAL,Average_Pixel,Maximum_Pixel,Shutter,Fram_Period,Delta_X,Delta_y,Motion\n");
}

TEST(HistoryCsv, RowsHoldTheValuesTheStripsShow) {
    struct Case {
        std::int64_t ns;
        ScanRecord record;
        const char* row;
    };
    // In the second row the H and L bytes join to 1 * 256 + 2 = 258, the deltas are signed bytes
    // (253 - 256 = -3), and Motion is only the top bit of 0x81.
    const Case cases[] = {
        {0, ScanRecord{}, "0.000000,0,0,0,0,0,0,0,0\n"},
        {1'500'000'000,
         recordWith({{reg::kSqual, 87},
                     {reg::kAveragePixel, 31},
                     {reg::kMaximumPixel, 63},
                     {reg::kShutterH, 0x01},
                     {reg::kShutterL, 0x02},
                     {reg::kFramePeriodH, 0xFF},
                     {reg::kFramePeriodL, 0xFF},
                     {reg::kDeltaX, 253},
                     {reg::kDeltaY, 0x80},
                     {reg::kMotion, 0x81}}),
         "1.500000,87,31,63,258,65535,-3,-128,1\n"},
        // Microseconds, rounded to the nearest.
        {2'604'166, ScanRecord{}, "0.002604,0,0,0,0,0,0,0,0\n"},
        {2'604'500, ScanRecord{}, "0.002605,0,0,0,0,0,0,0,0\n"},
        {3'599'999'999'600, ScanRecord{}, "3600.000000,0,0,0,0,0,0,0,0\n"},
    };
    for (const Case& c : cases) {
        // Text already in the buffer must stay in front of the new row.
        QByteArray out("before\n");
        appendHistoryCsvRow(out, c.ns, sampleOf(c.record));
        EXPECT_EQ(out, QByteArray("before\n") + c.row) << c.ns;
    }
}

} // namespace
} // namespace veltrane
