#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace veltrane {

// The board's command set: single bytes, the ASCII digits "0" to "7" and the
// register forms. Every byte goes out by itself.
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

// The board's register space: a read byte is 0x80 to 0xBF, a write byte
// 0xC0 to 0xFF.
inline constexpr std::uint8_t kAddressMask = 0x3F;
inline constexpr int kAddressCount = 64;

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
// Encoder On is answered by lines of text, which come without a length.
inline constexpr int kLinesReply = -1;

// The operations a user (or a script) can ask the board for.
enum class Operation : std::uint8_t {
    ReadReg,
    WriteReg,
    SingleScan,
    ScanOn,
    ScanOff,
    EncoderOn,
    EncoderOff,
    Frame,
};

// Where one byte of an operation comes from: a fixed command byte, or the
// address or data the user gave.
struct OwnByte {
    enum class From : std::uint8_t { Fixed, ReadAddress, WriteAddress, Data };
    From from = From::Fixed;
    std::uint8_t value = 0;
};

// One operation on the link: which stops it runs first (Scan SPI Off before
// Encoder Off when it runs both), the bytes of its own, and the reply it
// prepares for.
struct OperationBytes {
    Operation operation;
    std::string_view caption;
    bool scanOffFirst;
    bool encoderOffFirst;
    std::array<OwnByte, 2> own;
    std::size_t ownCount;
    int replyLength; // 0: none; kLinesReply: lines of text
};

namespace detail {
inline constexpr OwnByte fixed(std::uint8_t value) {
    return {OwnByte::From::Fixed, value};
}
inline constexpr OwnByte kReadAddress{OwnByte::From::ReadAddress, 0};
inline constexpr OwnByte kWriteAddress{OwnByte::From::WriteAddress, 0};
inline constexpr OwnByte kData{OwnByte::From::Data, 0};
} // namespace detail

// The one table of what every operation puts on the link.
inline constexpr std::array<OperationBytes, 8> kOperations{{
    {Operation::ReadReg, "Read SPI Reg", true, true, {detail::kReadAddress}, 1, kRegisterReplySize},
    // The board may answer a write with one byte; the receive is armed for it.
    {Operation::WriteReg,
     "Write SPI Reg",
     true,
     true,
     {detail::kWriteAddress, detail::kData},
     2,
     kRegisterReplySize},
    {Operation::SingleScan,
     "Scan SPI Regs",
     true,
     true,
     {detail::fixed(cmd::kScanOnce)},
     1,
     kScanReplySize},
    // Records follow one another until Scan SPI Off.
    {Operation::ScanOn,
     "Scan SPI On",
     false,
     true,
     {detail::fixed(cmd::kStart), detail::fixed(cmd::kScanStart)},
     2,
     kScanReplySize},
    {Operation::ScanOff,
     "Scan SPI Off",
     false,
     false,
     {detail::fixed(cmd::kStop), detail::fixed(cmd::kScanMode)},
     2,
     0},
    {Operation::EncoderOn,
     "Encoder On",
     true,
     false,
     {detail::fixed(cmd::kStart), detail::fixed(cmd::kEncoderStart)},
     2,
     kLinesReply},
    {Operation::EncoderOff,
     "Encoder Off",
     false,
     false,
     {detail::fixed(cmd::kStop), detail::fixed(cmd::kEncoderMode)},
     2,
     0},
    {Operation::Frame, "Frame", true, true, {detail::fixed(cmd::kFrame)}, 1, kFrameReplySize},
}};

constexpr const OperationBytes& operationBytes(Operation operation) {
    return kOperations[static_cast<std::size_t>(operation)];
}

// A short run of command bytes, as they go on the link one by one.
struct CommandBytes {
    std::array<std::uint8_t, 8> bytes{};
    std::size_t count = 0;

    constexpr void push(std::uint8_t byte) { bytes[count++] = byte; }
    constexpr void append(const CommandBytes& more) {
        for (std::size_t i = 0; i < more.count; ++i)
            push(more.bytes[i]);
    }
    constexpr std::span<const std::uint8_t> span() const { return {bytes.data(), count}; }
    constexpr bool operator==(const CommandBytes& other) const {
        if (count != other.count)
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (bytes[i] != other.bytes[i])
                return false;
        return true;
    }
};

// The bytes of the operation's own, with the address and data filled in.
constexpr CommandBytes ownBytes(Operation operation, std::uint8_t address = 0,
                                std::uint8_t data = 0) {
    const OperationBytes& op = operationBytes(operation);
    CommandBytes out;
    for (std::size_t i = 0; i < op.ownCount; ++i) {
        const OwnByte& b = op.own[i];
        switch (b.from) {
        case OwnByte::From::Fixed:
            out.push(b.value);
            break;
        case OwnByte::From::ReadAddress:
            out.push(cmd::readRegister(address));
            break;
        case OwnByte::From::WriteAddress:
            out.push(cmd::writeRegister(address));
            break;
        case OwnByte::From::Data:
            out.push(data);
            break;
        }
    }
    return out;
}

// The stops the operation sends before its own bytes.
constexpr CommandBytes quietBytes(Operation operation) {
    const OperationBytes& op = operationBytes(operation);
    CommandBytes out;
    if (op.scanOffFirst)
        out.append(ownBytes(Operation::ScanOff));
    if (op.encoderOffFirst)
        out.append(ownBytes(Operation::EncoderOff));
    return out;
}

// Everything one operation puts on the link, stops first.
constexpr CommandBytes linkBytes(Operation operation, std::uint8_t address = 0,
                                 std::uint8_t data = 0) {
    CommandBytes out = quietBytes(operation);
    out.append(ownBytes(operation, address, data));
    return out;
}

namespace detail {
constexpr bool operationTableIsWellFormed() {
    for (std::size_t i = 0; i < kOperations.size(); ++i)
        if (static_cast<std::size_t>(kOperations[i].operation) != i ||
            kOperations[i].ownCount < 1 || kOperations[i].ownCount > 2)
            return false;
    return true;
}
} // namespace detail
static_assert(detail::operationTableIsWellFormed());

} // namespace veltrane
