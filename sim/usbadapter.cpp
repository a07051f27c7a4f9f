#include "sim/usbadapter.h"

#include <algorithm>

namespace veltrane::sim {

namespace {
// Handed-on bytes are let go of once this many have gathered at the front.
constexpr std::size_t kCompactAt = 4096;
} // namespace

void UsbAdapter::arrive(std::span<const std::uint8_t> bytes, Nanos at) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    arrivals_.insert(arrivals_.end(), bytes.size(), at);
}

std::span<const std::uint8_t> UsbAdapter::due(Nanos now) const {
    const std::span<const std::uint8_t> held(bytes_.data() + begin_, waiting());
    if (held.empty() || now >= arrivals_[begin_] + latency_)
        return held;
    return held.first(held.size() / kPacketBytes * kPacketBytes);
}

void UsbAdapter::handed(std::size_t count) {
    begin_ += std::min(count, waiting());
    if (begin_ == bytes_.size() || begin_ >= kCompactAt) {
        const auto front = static_cast<std::ptrdiff_t>(begin_);
        bytes_.erase(bytes_.begin(), bytes_.begin() + front);
        arrivals_.erase(arrivals_.begin(), arrivals_.begin() + front);
        begin_ = 0;
    }
}

std::optional<UsbAdapter::Nanos> UsbAdapter::nextDue() const {
    if (waiting() == 0)
        return std::nullopt;
    // A full packet is due at once; otherwise when the oldest byte's timer runs out.
    if (waiting() >= kPacketBytes)
        return arrivals_[begin_];
    return arrivals_[begin_] + latency_;
}

} // namespace veltrane::sim
