#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace veltrane {

// The board's command set: single bytes, the ASCII digits and the register
// forms. Every byte goes out by itself.
namespace cmd {
inline constexpr std::uint8_t kStop = 0x30;         // "0": first byte of a stop
inline constexpr std::uint8_t kStart = 0x31;        // "1": first byte of a start
inline constexpr std::uint8_t kEncoderMode = 0x32;  // "0" "2" stops the encoder stream
inline constexpr std::uint8_t kEncoderStart = 0x33; // "1" "3" starts it
inline constexpr std::uint8_t kScanOnce = 0x34;     // one 15-byte register record
inline constexpr std::uint8_t kScanMode = 0x35;     // "0" "5" stops continuous scanning
inline constexpr std::uint8_t kScanStart = 0x36;    // "1" "6" starts it
inline constexpr std::uint8_t kFrame = 0x37;        // one 256-byte pixel frame
inline constexpr std::uint8_t kReadBase = 0x80;     // + address: read one register
inline constexpr std::uint8_t kWriteBase = 0xC0;    // + address, then data: write one

inline constexpr std::array<std::uint8_t, 2> kScanOff{kStop, kScanMode};
inline constexpr std::array<std::uint8_t, 2> kScanOn{kStart, kScanStart};
inline constexpr std::array<std::uint8_t, 2> kEncoderOff{kStop, kEncoderMode};
inline constexpr std::array<std::uint8_t, 2> kEncoderOn{kStart, kEncoderStart};

// Addresses are added without a range check, modulo 256: address 200 reads
// with 0x48, address 100 writes with 0x24.
constexpr std::uint8_t readRegister(std::uint8_t address) {
    return static_cast<std::uint8_t>(kReadBase + address);
}
constexpr std::uint8_t writeRegister(std::uint8_t address) {
    return static_cast<std::uint8_t>(kWriteBase + address);
}
} // namespace cmd

// How many bytes each expected reply has.
inline constexpr int kRegisterReplySize = 1;
inline constexpr int kScanReplySize = 15;
inline constexpr int kFrameReplySize = 256;

// A byte typed into the address or data box: a whole number 0 to 255,
// blanks around it allowed, leading zeros allowed ("007" is 7). Nothing for
// anything else (empty, letters, a sign, a fraction, a number above 255).
std::optional<std::uint8_t> parseByteText(const QString& text);

} // namespace veltrane
