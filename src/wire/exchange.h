#pragma once

#include "wire/capture.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A recorded session read as the board reads it: the commands the client
// wrote, and what the board sent after each request.
namespace veltrane::capture {

// What one command asks of the board.
enum class Ask : std::uint8_t {
    StopScan,     // "0" "5"
    StopEncoder,  // "0" "2"
    StartScan,    // "1" "6": records until the stop
    StartEncoder, // "1" "3": lines until the stop
    Value,        // a register read: one byte
    Write,        // a register write with its data: maybe one byte
    Record,       // "4": one scan record
    Frame,        // "7": one pixel frame
    Other,        // a lone digit or a byte that means nothing to the board
};

struct Command {
    std::size_t begin = 0; // its bytes among all the client wrote
    std::size_t end = 0;
    Ask ask = Ask::Other;
    std::uint8_t address = 0; // Value, Write
};

// The client's bytes read as the board reads them: a "0" or "1" with the
// digit that completes it, a register write with its data byte, anything
// else by itself (a "0" or "1" without its partner too).
std::vector<Command> commands(std::span<const std::uint8_t> bytes);

// Whether the command asks for something (a reply or a stream), as opposed
// to stopping one or meaning nothing.
bool isRequest(Ask ask);

// One request and everything the board sent after it until the next
// request: the reply, a stream with whatever came after its stop, and
// bytes that came late.
struct Exchange {
    Command command;
    std::vector<std::uint8_t> bytes; // the command's own
    std::int64_t micros = 0;         // when its last byte went
    std::vector<std::uint8_t> reply;
};

// The requests of a recording in order, each with what the board sent for
// it. What the board sent before the first request belongs to none.
std::vector<Exchange> exchanges(const Capture& capture);

} // namespace veltrane::capture
