#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace veltrane::sim {

// 57600 baud, 8N1: ten bits on the wire for every byte.
constexpr std::uint32_t kWireBytesPerSecond = 57600 / 10;

// Hands bytes over no faster than a serial line carries them. A byte counts
// as arrived once its stop bit is through, so the first byte of a burst is
// due one byte-time after the burst starts and a 256-byte frame takes 44 ms.
// A burst starts when bytes are offered to an idle line; a line that had
// nothing to send earns no credit for the time it stood idle.
class WirePacer {
public:
    using Nanos = std::chrono::nanoseconds;

    // bytesPerSecond 0: no pacing, everything is due at once.
    explicit WirePacer(std::uint32_t bytesPerSecond) : rate_(bytesPerSecond) {}

    // How many of `waiting` bytes have crossed the wire by `now`.
    std::size_t due(Nanos now, std::size_t waiting);
    // `count` bytes were handed over; `left` are still waiting after them.
    void spent(std::size_t count, std::size_t left);
    // When the next byte will be due; only meaningful while bytes wait.
    Nanos nextDue() const;
    // When the last of `waiting` bytes will be due, in the burst under way.
    Nanos lastDue(std::size_t waiting) const;

    bool paced() const { return rate_ != 0; }

private:
    Nanos doneAt(std::uint64_t bytes) const;

    std::uint32_t rate_;
    bool idle_ = true;
    Nanos start_{0};
    std::uint64_t handed_ = 0; // bytes handed over since start_
};

} // namespace veltrane::sim
