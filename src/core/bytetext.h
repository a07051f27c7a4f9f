#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace veltrane {

// A byte typed into the address or data box: a whole number 0 to 255,
// blanks around it allowed, leading zeros allowed ("007" is 7). Nothing for
// anything else (empty, letters, a sign, a fraction, a number above 255).
std::optional<std::uint8_t> parseByteText(const QString& text);

} // namespace veltrane
