/*
 * Builds the byte digit by digit from trimmed text, giving nothing at the first character outside
 * 0 to 9.
 */
#include "commandbytes.h"

namespace veltrane {

std::optional<std::uint8_t> parseByteText(const QString& text) {
    const QString digits = text.trimmed();
    if (digits.isEmpty())
        return std::nullopt;
    int value = 0;
    for (const QChar c : digits) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        // Checked after each digit, so value never passes 2559 and long input cannot overflow int.
        if (value > 255)
            return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace veltrane
