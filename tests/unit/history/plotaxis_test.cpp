#include "history/plotaxis.h"

#include <gtest/gtest.h>

namespace veltrane {

// Read by GoogleTest where a comparison fails.
void PrintTo(const ValueAxis& a, std::ostream* os) {
    *os << "[" << a.lowest << ", " << a.highest << "] step " << a.step;
}

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

TEST(ValueAxis, WholeStepsAroundTheValuesWithinWhatTheSeriesTakes) {
    struct Case {
        Series series;
        std::optional<int> lowest, highest;
        ValueAxis axis;
    };
    const std::optional<int> none;
    const Case cases[] = {
        {Series::Squal, 0, 200, {0, 200, 50}},
        {Series::Squal, 87, 87, {86, 88, 1}}, // one value: a step either side
        {Series::Squal, 80, 95, {80, 95, 5}},
        {Series::Squal, 81, 94, {80, 95, 5}},       // widened to whole steps
        {Series::Squal, 0, 0, {0, 1, 1}},           // never below what it takes
        {Series::Squal, 255, 255, {254, 255, 1}},   // nor above
        {Series::Squal, 3, 250, {0, 255, 100}},     // 0 to 300 clipped
        {Series::Squal, none, none, {0, 255, 100}}, // no value: the whole range
        {Series::Shutter, 0x0100, 0x0180, {250, 400, 50}},
        {Series::Shutter, 12000, 12003, {12000, 12003, 1}},
        {Series::FramePeriod, 0, 65535, {0, 65535, 20000}},
        {Series::DeltaX, -3, 5, {-4, 6, 2}}, // floors below zero too
        {Series::DeltaY, -128, 127, {-128, 127, 100}},
        {Series::DeltaX, -1, -1, {-2, 0, 1}},
        {Series::Motion, 0, 0, {0, 1, 1}}, // the bit always shows 0 and 1
        {Series::Motion, none, none, {0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << seriesInfo(c.series).name << " " << c.lowest.value_or(-999) << " to "
                     << c.highest.value_or(-999));
        const ValueAxis axis = valueAxis(c.series, c.lowest, c.highest);
        EXPECT_EQ(axis, c.axis);
        if (c.lowest) {
            EXPECT_LE(axis.lowest, *c.lowest) << "every value is on the axis";
            EXPECT_GE(axis.highest, *c.highest);
        }
    }
}

TEST(TimeAxis, TheSmallestStepThatLeavesRoomBetweenLabels) {
    struct Case {
        std::int64_t spanNs;
        int width;
        int minPixels;
        std::int64_t step;
    };
    const Case cases[] = {
        {10 * kSecond, 800, 80, 1 * kSecond}, // 80 pixels a second
        {10 * kSecond, 560, 80, 2 * kSecond},
        {60 * kSecond, 800, 80, 10 * kSecond},  // 6 s would do: 10 s is the next
        {600 * kSecond, 800, 80, 60 * kSecond}, // 0.75 s a pixel
        {600 * kSecond, 560, 80, 120 * kSecond},
        {3600 * kSecond, 800, 80, 600 * kSecond},
        {3600 * kSecond, 100, 80, 3600 * kSecond},      // past half an hour: whole hours
        {36000 * kSecond, 100, 80, 8 * 3600 * kSecond}, // 360 s a pixel
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeStepNs(c.spanNs / c.width, c.minPixels), c.step)
            << c.spanNs / kSecond << " s over " << c.width;
}

TEST(TimeAxis, ClockTexts) {
    struct Case {
        std::int64_t ns;
        bool ms;
        const char* text;
    };
    const Case cases[] = {
        {0, false, "0:00"},
        {5 * kSecond, false, "0:05"},
        {5 * kSecond + 999'999'999, false, "0:05"}, // cut, never rounded up
        {754 * kSecond, false, "12:34"},
        {3723 * kSecond, false, "1:02:03"},
        {100 * 3600 * kSecond, false, "100:00:00"},
        {5 * kSecond + 250'000'000, true, "0:05.250"},
        {3723 * kSecond + 7'900'000, true, "1:02:03.007"},
        {-2 * kSecond, false, "-0:02"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(clockText(c.ns, c.ms).toStdString(), c.text) << c.ns;
}

} // namespace
} // namespace veltrane
