/*
 * Keeps the newest records in a queue of fixed-size blocks, where a record's place is its index
 * plus the offset of the oldest in the first block. append() adds at the back and retires the
 * oldest at the front without moving any record. Times never decrease, and the lookups rely on
 * that for binary search.
 */
#include "history/recordhistory.h"

#include <algorithm>

namespace veltrane {

RecordHistory::RecordHistory(std::int64_t capacity)
    : capacity_(std::max<std::int64_t>(1, capacity)) {}

RecordHistory::~RecordHistory() = default;

void RecordHistory::append(std::int64_t timeNs, const Sample& sample) {
    if (size_ > 0)
        timeNs = std::max(timeNs, timeAt(size_ - 1));
    if (size_ == capacity_) {
        // The oldest gives way; its block goes once every record in it has.
        ++head_;
        --size_;
        if (head_ == kBlock) {
            // Holding on to the emptied block lets the next one needed be had without a new
            // allocation.
            spare_ = std::move(blocks_.front());
            blocks_.pop_front();
            head_ = 0;
        }
    }
    const std::int64_t at = slot(size_);
    // True when every block is full: with head_ 100 and 16284 records, place 16384 opens a second
    // block.
    if (at / kBlock == std::int64_t(blocks_.size()))
        blocks_.push_back(spare_ ? std::move(spare_) : std::make_unique<Block>());
    Block& block = *blocks_[std::size_t(at / kBlock)];
    block.timeNs[at % kBlock] = timeNs;
    block.sample[at % kBlock] = sample;
    ++size_;
    ++appended_;
}

// The index is not checked; it must lie in 0 to size() - 1.
std::int64_t RecordHistory::timeAt(std::int64_t index) const {
    const std::int64_t at = slot(index);
    return blocks_[std::size_t(at / kBlock)]->timeNs[at % kBlock];
}

const Sample& RecordHistory::sampleAt(std::int64_t index) const {
    const std::int64_t at = slot(index);
    return blocks_[std::size_t(at / kBlock)]->sample[at % kBlock];
}

std::int64_t RecordHistory::lowerBound(std::int64_t timeNs) const {
    std::int64_t low = 0;
    std::int64_t high = size_;
    while (low < high) {
        const std::int64_t mid = low + (high - low) / 2;
        if (timeAt(mid) < timeNs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

std::optional<std::int64_t> RecordHistory::nearest(std::int64_t fromNs, std::int64_t toNs,
                                                   std::int64_t atNs) const {
    const std::int64_t first = lowerBound(fromNs);
    const std::int64_t end = lowerBound(toNs);
    if (first >= end)
        return std::nullopt;
    // The first at or after the time, and the one before it.
    const std::int64_t after = std::clamp(lowerBound(atNs), first, end - 1);
    // Between times 10 and 20, 15 is 5 from both and the record at 10 wins.
    if (after > first && atNs - timeAt(after - 1) <= timeAt(after) - atNs)
        return after - 1;
    return after;
}

} // namespace veltrane
