#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace veltrane::sim {

// A USB serial adapter of the FTDI kind between the wire and the host. The
// bytes that crossed the wire wait in the chip and are handed on to the host
// in chunks: at once when a USB packet's worth (62 bytes) waits, otherwise
// when the latency timer, started by the first byte waiting, runs out (16 ms
// by default on those chips). So a reply that ends before a stop reaches the
// host up to a timer's length after it. Latency 0 hands every byte on as it
// arrives.
class UsbAdapter {
public:
    using Nanos = std::chrono::nanoseconds;
    static constexpr std::size_t kPacketBytes = 62;

    explicit UsbAdapter(Nanos latency) : latency_(latency) {}

    // `bytes` crossed the wire by `at`.
    void arrive(std::span<const std::uint8_t> bytes, Nanos at);
    // What may be handed on to the host at `now`, oldest first.
    std::span<const std::uint8_t> due(Nanos now) const;
    // The first `count` bytes have been handed on (or lost).
    void handed(std::size_t count);
    // When bytes waiting next become due; empty when none wait.
    std::optional<Nanos> nextDue() const;
    std::size_t waiting() const { return bytes_.size() - begin_; }

private:
    Nanos latency_;
    std::vector<std::uint8_t> bytes_;
    std::vector<Nanos> arrivals_; // one for each byte in bytes_
    std::size_t begin_ = 0;       // bytes_ before this have been handed on
};

} // namespace veltrane::sim
