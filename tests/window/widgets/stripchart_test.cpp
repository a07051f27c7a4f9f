// The strip charts of the registers over time, from a history filled with
// records of known values and times: where their pixels fall, what the
// pointer reads, and when the chart paints. On the offscreen platform, and
// again in a real X window.
#include "tests/support/wait.h"
#include "tests/window/widgets/drawable.h"
#include "widgets/stripchart.h"

#include <QImage>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

using test::samePicture;
using test::settle;
using test::waitFor;

constexpr std::int64_t kMs = 1'000'000;
constexpr int kPlotWidth = 100;

Sample squal(int value) {
    Sample s;
    s.squal = std::uint8_t(value);
    return s;
}

// Keeps the area of each paint the widget gets.
class PaintSpy : public QObject {
public:
    explicit PaintSpy(std::vector<QRect>& areas) : areas_(areas) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            areas_.push_back(static_cast<QPaintEvent*>(event)->rect());
        return false;
    }

private:
    std::vector<QRect>& areas_;
};

// A chart 100 columns wide over one second: a column is 10 ms.
class StripChartTest : public ::testing::Test {
protected:
    void SetUp() override {
        chart.resize(StripChart::kAxisWidth + kPlotWidth + StripChart::kRightMargin, 200);
        chart.setSpan(kPlotWidth * 10 * kMs);
        showOnly({Series::Squal});
        chart.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
        // Rows 0 to a multiple of 4, so that a quarter, half and three
        // quarters of the axis each have a row of their own.
        while (chart.plotRect(Series::Squal).height() % 4 != 1)
            chart.resize(chart.width(), chart.height() + 1);
        ASSERT_EQ(chart.columns().width(), kPlotWidth);
        ASSERT_EQ(chart.columns().columnNs(), 10 * kMs);
    }
    void showOnly(std::initializer_list<Series> series) {
        for (const SeriesInfo& info : kSeries)
            chart.setShown(info.series,
                           std::find(series.begin(), series.end(), info.series) != series.end());
    }
    // A record `ms` after the history's start, as the console appends it.
    void add(std::int64_t ns, const Sample& s) {
        history.append(ns, s);
        chart.recordAdded();
    }
    QImage picture() { return chart.grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // The rows of pixel column x of the strip that carry the series' colour.
    std::vector<int> traceRows(const QImage& image, Series series, int x) {
        const QRect plot = chart.plotRect(series);
        std::vector<int> rows;
        for (int y = plot.top(); y <= plot.bottom(); ++y)
            if (image.pixel(plot.left() + x, y) == StripChart::traceColour(series).rgb())
                rows.push_back(y - plot.top());
        return rows;
    }
    static std::vector<int> rows(int from, int to) {
        std::vector<int> r;
        for (int y = from; y <= to; ++y)
            r.push_back(y);
        return r;
    }
    void moveTo(QPoint at) {
        QMouseEvent move(QEvent::MouseMove, at, chart.mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(&chart, &move);
    }

    RecordHistory history;
    StripChart chart{history};
};

TEST_F(StripChartTest, ValuesFallOnTheRowsOfTheirAxis) {
    // 0 for a tenth of a second, then 100, then 200: the axis runs 0 to 200.
    for (int x = 0; x < 30; ++x)
        add(x * 10 * kMs + 5 * kMs, squal(x < 10 ? 0 : x < 20 ? 100 : 200));
    EXPECT_EQ(chart.axis(Series::Squal), (ValueAxis{0, 200, 50}));
    const QImage image = picture();
    const int bottom = chart.plotRect(Series::Squal).height() - 1;
    const int middle = bottom / 2;
    struct Case {
        int x;
        std::vector<int> rows;
    };
    const Case cases[] = {
        {0, {bottom}},
        {9, {bottom}},
        {10, rows(middle, bottom)}, // joined to the 0 before it
        {15, {middle}},
        {20, rows(0, middle)},
        {29, {0}},
        {30, {}}, // nothing came there yet
        {99, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(traceRows(image, Series::Squal, c.x), c.rows) << "column " << c.x;
}

TEST_F(StripChartTest, AColumnDrawsFromItsLowestToItsHighestValue) {
    chart.setSpan(kPlotWidth * 30 * kMs); // 3 s, 30 ms a column
    // The axis from 0 to 200, set by two records long before the rest.
    add(15 * kMs, squal(0));
    add(45 * kMs, squal(200));
    // Fifty records in column 40, swinging between 50 and 150 and ending
    // on 100, then 100 again in column 41.
    for (int n = 0; n < 50; ++n)
        add(1200 * kMs + n * 100'000, squal(n == 49 ? 100 : n % 2 ? 150 : 50));
    add(1235 * kMs, squal(100));
    ASSERT_EQ(chart.axis(Series::Squal), (ValueAxis{0, 200, 50}));
    const QImage image = picture();
    const int bottom = chart.plotRect(Series::Squal).height() - 1;
    EXPECT_EQ(traceRows(image, Series::Squal, 40), rows(bottom / 4, bottom * 3 / 4));
    EXPECT_EQ(traceRows(image, Series::Squal, 41), std::vector<int>{bottom / 2});
    EXPECT_EQ(traceRows(image, Series::Squal, 39), std::vector<int>{}) << "more than 1 s before";
    EXPECT_EQ(traceRows(image, Series::Squal, 42), std::vector<int>{});
}

TEST_F(StripChartTest, RecordsFarApartAreMarksNotALine) {
    chart.setSpan(kPlotWidth * 30 * kMs); // 3 s, 30 ms a column
    add(0, squal(10));
    add(1500 * kMs, squal(20)); // 1.5 s later: a gap
    add(1800 * kMs, squal(30)); // 0.3 s later: joined by a line
    const QImage image = picture();
    const int x1 = 1500 / 30;
    const int x2 = 1800 / 30;
    const int bottom = chart.plotRect(Series::Squal).height() - 1;
    // The axis runs 10 to 30: 10 at the bottom, 30 at the top.
    EXPECT_EQ(chart.axis(Series::Squal), (ValueAxis{10, 30, 5}));
    // The first record alone: a mark three pixels wide, cut at the strip's edges.
    EXPECT_EQ(traceRows(image, Series::Squal, 0), rows(bottom - 1, bottom));
    EXPECT_EQ(traceRows(image, Series::Squal, 1), rows(bottom - 1, bottom));
    for (const int x : {2, 10, x1 - 1})
        EXPECT_EQ(traceRows(image, Series::Squal, x), std::vector<int>{}) << "no line across " << x;
    EXPECT_EQ(traceRows(image, Series::Squal, x1).back(), bottom / 2);
    EXPECT_FALSE(traceRows(image, Series::Squal, (x1 + x2) / 2).empty()) << "a line between";
    EXPECT_EQ(traceRows(image, Series::Squal, x2).front(), 0);
    EXPECT_EQ(traceRows(image, Series::Squal, x2 + 1), std::vector<int>{});
}

TEST_F(StripChartTest, EachShownSeriesHasAStripOfItsOwnAndHiddenOnesNone) {
    showOnly({Series::Shutter, Series::DeltaX});
    EXPECT_TRUE(chart.plotRect(Series::Squal).isEmpty());
    const QRect shutter = chart.plotRect(Series::Shutter);
    const QRect delta = chart.plotRect(Series::DeltaX);
    ASSERT_FALSE(shutter.isEmpty());
    ASSERT_FALSE(delta.isEmpty());
    EXPECT_LT(shutter.bottom(), delta.top()) << "in the order of the registers, apart";
    EXPECT_EQ(shutter.left(), delta.left()) << "one time axis";
    EXPECT_EQ(shutter.width(), kPlotWidth);

    Sample low;
    low.shutter = 0x0100;
    low.deltaX = 0x80; // -128
    Sample high;
    high.shutter = 0x0200;
    high.deltaX = 0x7F; // 127
    add(5 * kMs, low);
    add(15 * kMs, high);
    EXPECT_EQ(chart.axis(Series::Shutter), (ValueAxis{200, 600, 100}));
    EXPECT_EQ(chart.axis(Series::DeltaX), (ValueAxis{-128, 127, 100}));
    const QImage image = picture();
    EXPECT_EQ(traceRows(image, Series::DeltaX, 0), std::vector<int>{delta.height() - 1});
    EXPECT_EQ(traceRows(image, Series::DeltaX, 1), rows(0, delta.height() - 1));
    EXPECT_EQ(traceRows(image, Series::Squal, 0), std::vector<int>{}) << "hidden";
    // Shutter 256 and 512 over 200 to 600: never at the top or bottom row.
    const std::vector<int> first = traceRows(image, Series::Shutter, 0);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GT(first[0], 0);
    EXPECT_LT(first[0], shutter.height() - 1);
}

TEST_F(StripChartTest, ThePointerReadsTheNearestRecordsExactValueAndTime) {
    add(1234 * kMs / 10, squal(77)); // 0.1234 s: column 12
    add(205 * kMs, squal(201));      // column 20
    add(206 * kMs, squal(199));
    const QRect plot = chart.plotRect(Series::Squal);
    struct Case {
        int x;
        const char* text;
    };
    const Case cases[] = {
        {12, "SQUAL = 77 at 0:00.123"},
        {13, "SQUAL = 77 at 0:00.123"}, // the column beside it
        {20, "SQUAL = 201 at 0:00.205   (199 to 201 in 2 records here)"},
        {60, "SQUAL: no record near 0:00.600"},
    };
    for (const Case& c : cases) {
        moveTo(QPoint(plot.left() + c.x, plot.center().y()));
        EXPECT_EQ(chart.readout().toStdString(), c.text) << "column " << c.x;
    }
    moveTo(QPoint(2, plot.center().y())); // over the value labels
    EXPECT_EQ(chart.readout(), QString());
}

TEST_F(StripChartTest, TheNewestRecordStaysAtTheRightEdgeAndPauseHoldsThePicture) {
    for (int x = 0; x < 150; ++x)
        add(x * 10 * kMs + 5 * kMs, squal(x));
    EXPECT_EQ(chart.columns().lastColumn(), 149);
    EXPECT_EQ(chart.columns().values(Series::Squal, kPlotWidth - 1).last, 149);
    EXPECT_EQ(chart.columns().values(Series::Squal, 0).first, 50);

    chart.setPaused(true);
    const QImage held = picture();
    for (int x = 150; x < 170; ++x)
        add(x * 10 * kMs + 5 * kMs, squal(0));
    EXPECT_EQ(picture(), held);
    EXPECT_EQ(history.size(), 170) << "the history goes on filling";
    // Another span while paused keeps the right edge where it was.
    chart.setSpan(kPlotWidth * 5 * kMs);
    EXPECT_EQ(chart.columns().endNs(), 1500 * kMs);

    chart.setPaused(false);
    EXPECT_EQ(chart.columns().endNs(), 1700 * kMs) << "resumed at the newest";
    EXPECT_EQ(chart.columns().values(Series::Squal, kPlotWidth - 1).last, 0);
}

TEST_F(StripChartTest, PaintsOnlyWhenAColumnChangesAndAtMostOnceAFrame) {
    add(5 * kMs, squal(10));
    ASSERT_TRUE(waitFor([&] { return chart.paintCount() > 0; }));
    settle(50);
    int paints = chart.paintCount();
    // The same value in the same column changes no pixel: no paint.
    for (int n = 0; n < 20; ++n)
        add(5 * kMs + n * 1000, squal(10));
    settle(50);
    EXPECT_EQ(chart.paintCount(), paints);

    // Many changing records at once are drawn together.
    for (int n = 0; n < 500; ++n)
        add(10 * kMs + n * 1'000'000, squal(n % 256));
    ASSERT_TRUE(waitFor([&] { return chart.paintCount() > paints; }));
    settle(100);
    EXPECT_LE(chart.paintCount(), paints + 2);
    EXPECT_EQ(chart.columns().values(Series::Squal, 5).lowest, 40) << "all of them are there";
}

TEST_F(StripChartTest, AHiddenChartPaintsNothingYetShowsAllOnceShown) {
    add(5 * kMs, squal(0));
    ASSERT_TRUE(waitFor([&] { return chart.paintCount() > 0; }));
    chart.hide();
    settle(30);
    const int paints = chart.paintCount();
    for (int x = 1; x < 60; ++x)
        add(x * 10 * kMs + 5 * kMs, squal(x % 2 ? 200 : 0));
    settle(50);
    EXPECT_EQ(chart.paintCount(), paints);
    chart.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    const QImage image = picture();
    const int bottom = chart.plotRect(Series::Squal).height() - 1;
    EXPECT_EQ(traceRows(image, Series::Squal, 59), rows(0, bottom)) << "the records of meanwhile";
}

// A column whose values move within the axes it was drawn on repaints alone,
// and the screen then shows what a whole paint would.
TEST_F(StripChartTest, AColumnThatGrowsRepaintsAloneAndTheScreenStaysRight) {
    std::vector<QRect> painted;
    PaintSpy spy(painted);
    chart.installEventFilter(&spy);
    showOnly({Series::Squal, Series::AveragePixel, Series::DeltaY});
    add(5 * kMs, squal(0));
    add(15 * kMs, squal(200));
    ASSERT_TRUE(waitFor([&] { return !painted.empty(); }));
    settle(50);
    // The first record of column 40: its line from the records before.
    add(405 * kMs, squal(100));
    ASSERT_TRUE(waitFor([&] { return !painted.empty(); }));
    settle(30);
    // Each later one widens the column's stroke, within the axis.
    for (const int value : {90, 110, 80, 120}) {
        painted.clear();
        add(405 * kMs + value * 1000, squal(value));
        ASSERT_TRUE(waitFor([&] { return !painted.empty(); })) << value;
        settle(30);
        ASSERT_EQ(painted.size(), 1u) << value;
        EXPECT_LE(painted[0].width(), 3) << value << ": only its column";
        EXPECT_LE(painted[0].top(), chart.plotRect(Series::Squal).top()) << value;
        EXPECT_GE(painted[0].bottom(), chart.plotRect(Series::DeltaY).bottom()) << value;
    }
    const QImage screen =
        chart.screen()->grabWindow(chart.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(samePicture(screen, picture()));
    // A value beyond the axis changes the axis: all of it is painted again.
    painted.clear();
    add(406 * kMs, squal(255));
    ASSERT_TRUE(waitFor([&] { return !painted.empty(); }));
    EXPECT_EQ(painted.back(), chart.rect());
}

} // namespace
} // namespace veltrane
