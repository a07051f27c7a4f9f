#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace veltrane {

// How a number may be written.
enum class NumberBase { Decimal, DecimalOrHex };

// A whole number from `min` to `max`, written with ASCII digits only (leading
// zeros allowed: "007" is 7) or, with DecimalOrHex, also as "0x" followed by
// hex digits ("0x2A", "0X2a"). Nothing for anything else: empty text, a sign,
// blanks, a fraction, other characters, a value out of range however long.
std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                        NumberBase base = NumberBase::Decimal);

} // namespace veltrane
