/*
 * Checks a store of samples that holds a fixed number of records in time order and drops the
 * oldest when full. Index 0 is the oldest record still held, so an index refers to a different
 * record once older ones have gone. The searches by time, lowerBound() and nearest(), answer with
 * such indexes and are tried both on a short list and after many records were dropped.
 */
#include "history/recordhistory.h"

#include "tests/unit/history/records.h"

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

using test::sampleWith;

std::vector<std::int64_t> timesOf(const RecordHistory& h) {
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < h.size(); ++i)
        times.push_back(h.timeAt(i));
    return times;
}

TEST(RecordHistory, HoldsAnHourAtTheBoardsFullRate) {
    // That is 1,382,400 records, asked of the capacity a history gets by default.
    EXPECT_GE(RecordHistory().capacity(), 3600 * 384);
}

TEST(RecordHistory, OnceFullTheOldestGiveWay) {
    struct Case {
        std::int64_t capacity;
        int appended;
    };
    // Small, and large enough to fill several blocks and give them back.
    for (const Case c : {Case{1, 3}, Case{5, 5}, Case{5, 12}, Case{40000, 100000}}) {
        SCOPED_TRACE(testing::Message() << c.capacity << " of " << c.appended);
        RecordHistory h(c.capacity);
        // The shutter value repeats only after 65536 records, more than the 40000 kept at most, so
        // a record in the wrong place shows.
        for (int i = 0; i < c.appended; ++i)
            h.append(i * 1000, sampleWith(std::uint8_t(i % 256), std::uint16_t(i)));
        const std::int64_t kept = std::min<std::int64_t>(c.capacity, c.appended);
        ASSERT_EQ(h.size(), kept);
        // appended() goes on counting past the capacity, while size() stops there.
        EXPECT_EQ(h.appended(), std::uint64_t(c.appended));
        // The newest `kept`, oldest first, each with its own values.
        for (std::int64_t i = 0; i < kept; ++i) {
            // With 40000 kept of 100000, index 0 is append number 60000 and index 39999 is number
            // 99999.
            const std::int64_t n = c.appended - kept + i;
            ASSERT_EQ(h.timeAt(i), n * 1000) << i;
            ASSERT_EQ(h.sampleAt(i), sampleWith(std::uint8_t(n % 256), std::uint16_t(n))) << i;
        }
    }
}

TEST(RecordHistory, TimesNeverGoBack) {
    RecordHistory h;
    for (const std::int64_t t : {5, 3, 7, 7, 6, 9})
        h.append(t, Sample{});
    // A time before the latest one is raised to it: 3 is stored as 5, and 6 as 7. No record is
    // dropped for being late.
    EXPECT_EQ(timesOf(h), (std::vector<std::int64_t>{5, 5, 7, 7, 7, 9}));
}

TEST(RecordHistory, FindsRecordsByTime) {
    RecordHistory h;
    for (const std::int64_t t : {10, 20, 20, 30, 60})
        h.append(t, Sample{});
    // The index is that of the first record not before the time. 20 gives 1, the first of the two
    // equal times, and 61, past the last, gives the size, 5.
    const std::pair<std::int64_t, std::int64_t> bounds[] = {
        {0, 0}, {10, 0}, {11, 1}, {20, 1}, {21, 3}, {30, 3}, {59, 4}, {60, 4}, {61, 5},
    };
    for (const auto& [t, index] : bounds)
        EXPECT_EQ(h.lowerBound(t), index) << t;
    EXPECT_EQ(RecordHistory().lowerBound(5), 0);

    struct Near {
        std::int64_t from, to, at;
        std::optional<std::int64_t> index;
    };
    // The range takes in `from` but not `to`, and `at` may lie outside it. For 44, record 3 (time
    // 30) is 14 away and record 4 (time 60) is 16 away, so 3 wins; 46 turns that round.
    const Near nearest[] = {
        {0, 100, 0, 0},
        {0, 100, 14, 0},
        {0, 100, 15, 0}, // a tie: the earlier
        {0, 100, 16, 1},
        {0, 100, 44, 3},
        {0, 100, 46, 4},
        {0, 100, 500, 4},
        {25, 35, 0, 3},
        {25, 35, 60, 3},
        {31, 60, 45, std::nullopt}, // 60 is outside
        {0, 10, 5, std::nullopt},
        {61, 90, 70, std::nullopt},
    };
    for (const Near& n : nearest)
        EXPECT_EQ(h.nearest(n.from, n.to, n.at), n.index)
            << "[" << n.from << ", " << n.to << ") at " << n.at;
}

TEST(RecordHistory, SearchesStillWorkAfterTheOldestWentAndAcrossBlocks) {
    RecordHistory h(20000);
    for (int i = 0; i < 50000; ++i)
        h.append(std::int64_t(i) * 10, Sample{});
    // Kept: times 300000 to 499990.
    EXPECT_EQ(h.lowerBound(0), 0);
    EXPECT_EQ(h.lowerBound(300000), 0);
    EXPECT_EQ(h.lowerBound(300001), 1);
    // Index 16385 has time 300000 + 163850 = 463850. The time 463844 is 4 after index 16384 and 6
    // before index 16385, so nearest() picks the former.
    EXPECT_EQ(h.lowerBound(463845), 16385);
    EXPECT_EQ(h.nearest(0, 1'000'000, 463844), 16384);
    EXPECT_EQ(h.lowerBound(500000), 20000);
}

} // namespace
} // namespace veltrane
