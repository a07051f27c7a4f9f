#pragma once

#include <string_view>

namespace veltrane::line {

// The serial line to the board: 57600 baud, no parity, 8 data bits, 1 stop
// bit, no handshaking, written as the control's settings text.
inline constexpr std::string_view kSettings = "57600,N,8,1";
inline constexpr int kBaud = 57600;
inline constexpr int kDataBits = 8;

// What the serial control holds before any set-up.
inline constexpr std::string_view kInitialSettings = "57600, N, 8, 1";

// The control's buffers: `buffersize` as set at set-up, the waiting input's
// bound and the output's.
inline constexpr int kBufferSize = 2048;
inline constexpr int kInputBufferSize = 32000;
inline constexpr int kOutputBufferSize = 512;

// A start bit, eight data bits and a stop bit: 5760 bytes a second.
inline constexpr int kBitsPerByte = 10;
inline constexpr double kBytesPerSecond = double(kBaud) / kBitsPerByte;

} // namespace veltrane::line
