#pragma once

#include "history/registerseries.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace veltrane {

// The records the plots draw from, each with the time its bytes came off the
// line, in nanoseconds from the history's start. Bounded: once `capacity`
// records are kept, each new one pushes out the oldest. The board sends at
// most 384 records a second (15 bytes at 5760 bytes/s), so the default holds
// at least the last hour.
//
// A record takes 18 bytes (its time and a Sample), in blocks that are taken
// as records come and given back as the oldest go: an hour at the full rate
// is about 25 MB, and a console that never scans holds nothing.
class RecordHistory {
public:
    static constexpr std::int64_t kFullRate = 384; // records a second
    static constexpr std::int64_t kHourAtFullRate = 3600 * kFullRate;

    explicit RecordHistory(std::int64_t capacity = kHourAtFullRate);
    ~RecordHistory();
    RecordHistory(const RecordHistory&) = delete;
    RecordHistory& operator=(const RecordHistory&) = delete;

    // Records come in the order the line delivered them; a time earlier than
    // the one before (a clock that stepped back) is kept as that one, so
    // that times never decrease.
    void append(std::int64_t timeNs, const Sample& sample);

    std::int64_t capacity() const { return capacity_; }
    // Records kept, 0 (the oldest) to size() - 1 (the newest).
    std::int64_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Records ever appended, those pushed out included.
    std::uint64_t appended() const { return appended_; }

    std::int64_t timeAt(std::int64_t index) const;
    const Sample& sampleAt(std::int64_t index) const;

    // The first record at or after `timeNs`; size() when none is.
    std::int64_t lowerBound(std::int64_t timeNs) const;
    // The record in [fromNs, toNs) nearest to `atNs` (the earlier of two
    // equally near); nothing when none lies there.
    std::optional<std::int64_t> nearest(std::int64_t fromNs, std::int64_t toNs,
                                        std::int64_t atNs) const;

private:
    static constexpr std::int64_t kBlock = 16384;
    struct Block {
        std::int64_t timeNs[kBlock];
        Sample sample[kBlock];
    };
    // The place of record `index` among the blocks.
    std::int64_t slot(std::int64_t index) const { return head_ + index; }

    std::int64_t capacity_;
    std::int64_t size_ = 0;
    std::int64_t head_ = 0; // where the oldest record sits in the first block
    std::uint64_t appended_ = 0;
    std::deque<std::unique_ptr<Block>> blocks_;
    std::unique_ptr<Block> spare_; // the last block given back, taken again first
};

} // namespace veltrane
