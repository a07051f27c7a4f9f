#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>

namespace veltrane::fuzz {

// A fuzz input read as a script: an operation byte, then that operation's
// arguments. Reading past the end gives zeros, so every input is a complete
// script and a short one simply ends early.
class Script {
public:
    Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool done() const { return at_ >= size_; }
    std::size_t remaining() const { return size_ - at_; }

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint16_t u16() {
        const std::uint16_t high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    // A length: one byte below 0x80, or two bytes (high bit set) up to 32767,
    // so both single bytes and whole frames are a short step away.
    int length() {
        const int first = byte();
        if ((first & 0x80) == 0)
            return first;
        return (first & 0x7F) << 8 | byte();
    }

    // Up to `count` bytes of the script, fewer at its end.
    QByteArray bytes(std::size_t count) {
        const std::size_t take = count < remaining() ? count : remaining();
        QByteArray out(reinterpret_cast<const char*>(data_ + at_), static_cast<qsizetype>(take));
        at_ += take;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace veltrane::fuzz
