#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace veltrane::sim {

// The bytes a board has yet to send, taken off the front as the line takes
// them; empty again once all have gone.
class Outbox {
public:
    void append(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void append(std::uint8_t byte) { bytes_.push_back(byte); }

    std::span<const std::uint8_t> waiting() const {
        return {bytes_.data() + begin_, bytes_.size() - begin_};
    }
    bool empty() const { return begin_ == bytes_.size(); }

    // Takes up to `count` bytes off the front; gives how many it took.
    std::size_t take(std::size_t count) {
        count = std::min(count, bytes_.size() - begin_);
        begin_ += count;
        if (begin_ == bytes_.size()) {
            bytes_.clear();
            begin_ = 0;
        }
        return count;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t begin_ = 0;
};

} // namespace veltrane::sim
