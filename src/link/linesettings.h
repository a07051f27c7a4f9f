#pragma once

#include <QString>

#include <optional>

namespace veltrane {

enum class Parity { None, Even, Odd, Mark, Space };
enum class StopBits { One, OneAndHalf, Two };

// Line settings as written in a settings text such as "57600,N,8,1":
// baud rate, parity letter, data bits, stop bits.
struct LineSettings {
    int baud = 57600;
    Parity parity = Parity::None;
    int dataBits = 8;
    StopBits stopBits = StopBits::One;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// Parses "baud,parity,data,stop"; blanks around the fields are allowed.
// Nothing for a text that is not a valid line setting.
std::optional<LineSettings> parseLineSettings(const QString& text);

} // namespace veltrane
