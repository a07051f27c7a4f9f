#pragma once

#include "sim/outbox.h"
#include "sim/rng.h"
#include "sim/sensor.h"
#include "wire/commands.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltrane::sim {

// A whole frame, as the console awaits it; the short-frames fault sends fewer.
constexpr std::size_t kFrameBytes = kFrameReplySize;

// A stream the board sends unasked until a stop command ends it.
enum class Stream { None, Scan, Encoder };

// What the firmware does besides answering, and the faults it can fake.
struct BoardSettings {
    std::uint64_t seed = 1;
    bool ackWrites = false;         // answer a register write with the value written
    Nanos scanInterval{10'000'000}; // between records of continuous scanning; 0 = back to back
    Nanos encoderInterval{50'000'000};
    bool encoderHighBytes = false;            // put bytes 0x80..0xFF into the encoder lines
    bool silent = false;                      // never send anything
    std::size_t frameLength = kFrameBytes;    // frames cut to this many bytes
    double garbageRate = 0;                   // chance of a burst of random bytes before each reply
    std::optional<std::uint64_t> hangupAfter; // bytes to send before the line is dropped
    Stream startStreaming = Stream::None;     // on from power-up, as an earlier session left it
};

// What has gone out since power-up. A reply counts once its last byte has
// been taken off the line, so a record cut by a hang-up is not counted.
struct SentCounts {
    std::uint64_t bytes = 0;   // every byte, garbage included
    std::uint64_t values = 0;  // one-byte register values
    std::uint64_t records = 0; // scan records, single or continuous
    std::uint64_t frames = 0;
    std::uint64_t lines = 0; // encoder lines
};

// The line the board prints at exit with --stats; `lost` are the bytes sent
// that never reached the host.
std::string statsLine(const SentCounts& sent, std::uint64_t lost);

// The board's firmware without its serial port: bytes from the console go
// in through receive(), replies come out of outgoing() and are taken off
// with sent() as the line carries them. A command that arrives while a reply
// is still going out waits until the reply is out, so replies are never
// interleaved or cut; streamed records and lines are produced only while
// the line is free, so a reader that stalls never makes them pile up.
class Board {
public:
    explicit Board(const BoardSettings& settings);

    void receive(std::span<const std::uint8_t> bytes);
    // Handles waiting commands and due stream output while the line is free.
    void run(Nanos now);

    std::span<const std::uint8_t> outgoing() const;
    void sent(std::size_t count);

    // When run() next has something to do if nothing else happens; empty
    // when only a new command could wake it.
    std::optional<Nanos> wakeAt() const;

    // The hang-up fault: every byte it allowed has been sent.
    bool hangupDue() const;

    const SentCounts& sentCounts() const { return counts_; }

    bool scanning() const { return scanning_; }
    bool encoding() const { return encoding_; }

    // One encoder line as the board sends it (line counter, then the sensor's
    // travelled counts), ended by CR LF.
    static std::string encoderLine(std::uint64_t number, Counts travelled, bool highBytes);

private:
    enum class Reply { Value, Record, Frame, Line };

    bool lineFree() const { return out_.empty(); }
    void handle(std::uint8_t byte, Nanos now);
    void reply(std::span<const std::uint8_t> bytes, Reply kind);

    BoardSettings settings_;
    Sensor sensor_;
    Rng faults_;

    std::deque<std::uint8_t> input_;
    std::optional<std::uint8_t> digit_;        // a "0" or "1" waiting for its second byte
    std::optional<std::uint8_t> writeAddress_; // a write command waiting for its data

    bool scanning_ = false;
    bool encoding_ = false;
    Nanos nextRecord_{0};
    Nanos nextLine_{0};
    std::uint64_t lineNumber_ = 0;

    Outbox out_;
    // The reply on the line; only one goes out at a time.
    std::optional<Reply> going_;
    SentCounts counts_;
};

} // namespace veltrane::sim
