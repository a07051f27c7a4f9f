#include "history/plotcolumns.h"

#include "tests/unit/history/records.h"

#include <gtest/gtest.h>

#include <random>

namespace veltrane {

// Read by GoogleTest where a comparison fails.
void PrintTo(const Stroke& s, std::ostream* os) {
    *os << "{" << s.x1 << "," << s.value1 << " -> " << s.x2 << "," << s.value2
        << (s.mark ? " mark" : "") << "}";
}

namespace {

using test::sampleWith;
using Change = PlotColumns::Change;

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1000 * kMs;

TEST(PlotColumns, TenMinutesOver800PixelsMoveEvery750ms) {
    PlotColumns c(600 * kSecond / 800, 800);
    EXPECT_EQ(c.columnNs(), 750 * kMs);
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {0, 0},          {749 * kMs, 0},       {750 * kMs, 1}, {1499 * kMs, 1},
        {1500 * kMs, 2}, {600 * kSecond, 800}, {-1, -1}, // before the start: the column before
    };
    for (const auto& [t, column] : cases)
        EXPECT_EQ(c.columnOf(t), column) << t;
}

TEST(PlotColumns, EachColumnKeepsTheLowestHighestFirstAndLast) {
    PlotColumns c(10, 4);
    const std::pair<std::int64_t, int> records[] = {
        {0, 50}, {3, 20}, {9, 70}, {9, 40}, // column 0
        {25, 5},                            // column 2; column 1 stays empty
    };
    for (const auto& [t, squal] : records)
        c.add(t, sampleWith(std::uint8_t(squal)));
    EXPECT_EQ(c.count(0), 4);
    EXPECT_EQ(c.count(1), 0);
    EXPECT_EQ(c.count(2), 1);
    EXPECT_EQ(c.count(3), 0);
    const PlotColumns::Values& v = c.values(Series::Squal, 0);
    EXPECT_EQ((std::array{v.lowest, v.highest, v.first, v.last}), (std::array{20, 70, 50, 40}));
    EXPECT_EQ(c.firstNs(0), 0);
    EXPECT_EQ(c.lastNs(0), 9);
    EXPECT_EQ(c.values(Series::Squal, 2).lowest, 5);
    EXPECT_EQ(c.range(Series::Squal)->lowest, 5);
    EXPECT_EQ(c.range(Series::Squal)->highest, 70);
    // The other series of the same records.
    EXPECT_EQ(c.values(Series::Shutter, 0).highest, 0);
    EXPECT_EQ(PlotColumns(10, 4).range(Series::Squal), std::nullopt);
}

// Whether the picture changes: only a new column, or a column whose lowest
// or highest value moved, or that got its first record.
TEST(PlotColumns, SaysWhenThePictureChanges) {
    struct Step {
        std::int64_t t;
        int squal;
        Change change;
        std::int64_t last; // the right-most column afterwards
    };
    const Step steps[] = {
        {0, 50, Change::Values, 3},  // the first record, in the first span
        {1, 50, Change::None, 3},    // same value, same column
        {2, 60, Change::Values, 3},  // a new highest
        {3, 55, Change::None, 3},    // inside the range
        {4, 40, Change::Values, 3},  // a new lowest
        {12, 40, Change::Values, 3}, // column 1 gets its first
        {39, 40, Change::Values, 3}, // column 3, the right-most
        {40, 40, Change::Moved, 4},  // column 4: the span moves on
        {41, 99, Change::Values, 4},
        {95, 1, Change::Moved, 9}, // far ahead: every column but the new one is empty
    };
    PlotColumns c(10, 4);
    for (const Step& s : steps) {
        EXPECT_EQ(c.add(s.t, sampleWith(std::uint8_t(s.squal))), s.change) << "t=" << s.t;
        EXPECT_EQ(c.lastColumn(), s.last) << "t=" << s.t;
    }
    EXPECT_EQ(c.startNs(), 60);
    EXPECT_EQ(c.endNs(), 100);
    for (int x = 0; x < 3; ++x)
        EXPECT_EQ(c.count(x), 0) << x;
    EXPECT_EQ(c.count(3), 1);
}

TEST(PlotColumns, AMovedSpanKeepsWhatIsStillInSight) {
    PlotColumns c(10, 4);
    for (std::int64_t t = 0; t < 40; t += 5)
        c.add(t, sampleWith(std::uint8_t(t)));
    c.add(55, sampleWith(200));                        // columns 2 to 5 shown
    EXPECT_EQ(c.values(Series::Squal, 0).lowest, 20);  // column 2
    EXPECT_EQ(c.values(Series::Squal, 1).highest, 35); // column 3
    EXPECT_EQ(c.count(2), 0);                          // column 4, new and empty
    EXPECT_EQ(c.values(Series::Squal, 3).lowest, 200);
    // Older than the span: nothing changes.
    EXPECT_EQ(c.add(15, sampleWith(0)), Change::None);
    EXPECT_EQ(c.range(Series::Squal)->lowest, 20);
}

TEST(PlotColumns, ARebuildDrawsWhatTheRecordsAddedOneByOneDrew) {
    std::mt19937 random(7);
    RecordHistory history;
    PlotColumns live(37, 50);
    std::int64_t t = 0;
    for (int i = 0; i < 20000; ++i) {
        t += std::uniform_int_distribution<std::int64_t>(0, 9)(random);
        Sample s;
        s.squal = std::uint8_t(random());
        s.shutter = std::uint16_t(random());
        s.deltaY = std::uint8_t(random());
        s.motion = std::uint8_t(random());
        history.append(t, s);
        live.add(t, s);
    }
    PlotColumns rebuilt(37, 50);
    rebuilt.rebuild(history, rebuilt.followingColumn(history));
    ASSERT_EQ(rebuilt.lastColumn(), live.lastColumn());
    for (const SeriesInfo& info : kSeries)
        EXPECT_EQ(strokes(rebuilt, info.series), strokes(live, info.series)) << info.name;
    for (int x = 0; x < 50; ++x)
        ASSERT_EQ(rebuilt.count(x), live.count(x)) << x;
}

TEST(PlotColumns, ARebuildShowsTheSpanAskedFor) {
    RecordHistory history;
    for (std::int64_t t = 0; t < 1000; t += 10)
        history.append(t, sampleWith(std::uint8_t(t / 10)));
    PlotColumns c(10, 5);
    EXPECT_EQ(c.followingColumn(history), 99);
    c.rebuild(history, 20); // columns 16 to 20
    EXPECT_EQ(c.startNs(), 160);
    EXPECT_EQ(c.values(Series::Squal, 0).first, 16);
    EXPECT_EQ(c.values(Series::Squal, 4).first, 20);
    c.rebuild(history, 2); // never before the start
    EXPECT_EQ(c.startNs(), 0);
    EXPECT_EQ(c.values(Series::Squal, 0).first, 0);
    EXPECT_EQ(PlotColumns(10, 5).followingColumn(RecordHistory()), 4);
}

// What a strip draws, in columns and values.
TEST(Strokes, OnePairAColumnJoinedWhereRecordsFollowClosely) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, int>> records; // time, SQUAL
        std::vector<Stroke> strokes;
    };
    constexpr std::int64_t col = 100 * kMs; // a column is 0.1 s
    const Case cases[] = {
        {"nothing", {}, {}},
        {"one record stands alone", {{250 * kMs, 9}}, {{2, 9, 2, 9, true}}},
        {"a dense column: its lowest to highest",
         {{0, 5}, {10 * kMs, 9}, {20 * kMs, 1}, {30 * kMs, 4}},
         {{0, 1, 0, 9, true}}},
        {"neighbours: each reaches to the last value before it",
         {{0, 5}, {50 * kMs, 7}, {col, 20}, {col + 50 * kMs, 18}, {2 * col, 3}},
         {{0, 5, 0, 7}, {1, 7, 1, 20}, {2, 3, 2, 18}}},
        {"columns apart but close in time: a line between them",
         {{0, 5}, {3 * col + 10 * kMs, 50}},
         {{0, 5, 0, 5}, {0, 5, 3, 50}, {3, 50, 3, 50}}},
        {"more than a second apart: a gap, each alone",
         {{0, 5}, {0 + 10 * kMs, 6}, {12 * col, 50}},
         {{0, 5, 0, 6, true}, {12, 50, 12, 50, true}}},
        {"a run, a gap, a run",
         {{0, 1}, {col, 2}, {15 * col, 3}, {16 * col, 4}},
         {{0, 1, 0, 1}, {1, 1, 1, 2}, {15, 3, 15, 3}, {16, 3, 16, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotColumns columns(col, 20);
        for (const auto& [t, squal] : c.records)
            columns.add(t, sampleWith(std::uint8_t(squal)));
        EXPECT_EQ(strokes(columns, Series::Squal), c.strokes);
    }
}

// A paint of some columns draws what the whole strip draws there: the same
// strokes, marks and lines, for every stretch of columns.
TEST(Strokes, AStretchOfColumnsDrawsWhatTheWholeStripDrawsThere) {
    std::mt19937 random(11);
    for (int round = 0; round < 20; ++round) {
        PlotColumns columns(10 * kMs, 30);
        std::int64_t t = 0;
        for (int n = 0; n < 60; ++n) {
            // Runs, gaps of a few columns, and pauses of over a second.
            const int kind = std::uniform_int_distribution<int>(0, 9)(random);
            t += kind < 6 ? 3 * kMs : kind < 9 ? 35 * kMs : 1100 * kMs;
            columns.add(t, sampleWith(std::uint8_t(random())));
        }
        const std::vector<Stroke> all = strokes(columns, Series::Squal);
        for (int from = -1; from <= 30; ++from)
            for (int to = from; to <= 31; ++to) {
                std::vector<Stroke> expected;
                for (const Stroke& s : all)
                    if (s.x2 >= from && s.x1 <= to)
                        expected.push_back(s);
                ASSERT_EQ(strokes(columns, Series::Squal, from, to), expected)
                    << "round " << round << ", columns " << from << " to " << to;
            }
    }
}

TEST(Strokes, AtMostOneMinMaxPairAColumnWhateverTheSpanHolds) {
    // An hour at the full rate over 800 pixels: 1728 records a column.
    constexpr std::int64_t kHour = 3600 * kSecond;
    PlotColumns columns(kHour / 800, 800);
    for (std::int64_t i = 0; i < RecordHistory::kHourAtFullRate; ++i) {
        Sample s;
        s.deltaX = std::uint8_t(i % 256);
        columns.add(i * kHour / RecordHistory::kHourAtFullRate, s);
    }
    const std::vector<Stroke> drawn = strokes(columns, Series::DeltaX);
    EXPECT_EQ(drawn.size(), 800u);
    for (std::size_t x = 0; x < drawn.size(); ++x) {
        ASSERT_EQ(drawn[x].x1, int(x));
        ASSERT_EQ(drawn[x].x2, int(x));
        ASSERT_EQ(drawn[x].value1, -128) << "every count passes in each column";
        ASSERT_EQ(drawn[x].value2, 127);
    }
}

} // namespace
} // namespace veltrane
