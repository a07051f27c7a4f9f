/*
 * Works out from the burst's start how many bytes the line could have carried, less those already
 * handed over. Callers report what they took from due() through spent(); a left of 0 there lets
 * the next offer start a new burst.
 */
#include "sim/wirepacer.h"

#include <algorithm>

namespace veltrane::sim {

namespace {
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
}

// At 5760 bytes a second the first byte ends after 173611.1 ns; rounding to 173612 makes due()
// count it at that very time. The rate must not be 0.
WirePacer::Nanos WirePacer::doneAt(std::uint64_t bytes) const {
    // Rounded up: a byte is never early.
    return start_ + Nanos{static_cast<std::int64_t>((bytes * kNanosPerSecond + rate_ - 1) / rate_)};
}

std::size_t WirePacer::due(Nanos now, std::size_t waiting) {
    if (rate_ == 0 || waiting == 0)
        return waiting;
    if (idle_) {
        // The line may still be finishing the last byte of the burst before.
        start_ = std::max(now, doneAt(handed_));
        handed_ = 0;
        idle_ = false;
    }
    if (now < start_)
        return 0;
    const auto elapsed = static_cast<std::uint64_t>((now - start_).count());
    const std::uint64_t arrived = elapsed * rate_ / kNanosPerSecond;
    return static_cast<std::size_t>(
        std::min<std::uint64_t>(arrived - std::min(arrived, handed_), waiting));
}

void WirePacer::spent(std::size_t count, std::size_t left) {
    handed_ += count;
    if (left == 0)
        idle_ = true;
}

WirePacer::Nanos WirePacer::nextDue() const {
    return rate_ == 0 ? Nanos{0} : doneAt(handed_ + 1);
}

WirePacer::Nanos WirePacer::lastDue(std::size_t waiting) const {
    return rate_ == 0 ? Nanos{0} : doneAt(handed_ + waiting);
}

} // namespace veltrane::sim
