/*
 * Reads a whole number strictly: the prefix picks the radix, the characters are checked, and only
 * then is the value converted and held against the range.
 */
#include "wire/numbertext.h"

#include <charconv>

namespace veltrane {

namespace {

bool allDigits(std::string_view text, int radix) {
    for (const char c : text) {
        const bool decimal = c >= '0' && c <= '9';
        const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!decimal && !(radix == 16 && hex))
            return false;
    }
    return true;
}

} // namespace

std::optional<std::int64_t> parseNumber(std::string_view text, std::int64_t min, std::int64_t max,
                                        NumberBase base) {
    int radix = 10;
    // A bare "0x" keeps radix 10 and is refused at its "x".
    if (base == NumberBase::DecimalOrHex && text.size() > 2 && text[0] == '0' &&
        (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    // from_chars alone would take a leading minus sign; only digits may stand here.
    if (text.empty() || !allDigits(text, radix))
        return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, radix);
    // Digits too many for 64 bits end here, as an error from from_chars.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    // Checked before the cast, which would turn 9223372036854775808 into a negative number that a
    // low `min` could let through.
    if (value > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    const auto signedValue = static_cast<std::int64_t>(value);
    if (signedValue < min || signedValue > max)
        return std::nullopt;
    return signedValue;
}

} // namespace veltrane
