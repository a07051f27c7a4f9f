#include "imaging/trackmath.h"

#include "wire/numbertext.h"

#include <string>

namespace veltrane {

std::int32_t signedByte(std::uint8_t byte) {
    return byte >= 0x80 ? static_cast<std::int32_t>(byte) - 0x100 : static_cast<std::int32_t>(byte);
}

std::int32_t addWrapping(std::int32_t sum, std::int32_t delta) {
    // Unsigned addition wraps by definition; the conversion back is modular.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(sum) +
                                     static_cast<std::uint32_t>(delta));
}

std::optional<BoardPixel> trackPixel(std::int32_t posX, std::int32_t posY, std::int32_t scaleDiv) {
    if (scaleDiv < kScaleDivMin)
        return std::nullopt;
    // C++ division truncates toward zero: -150 / 100 is -1, not -2. A divisor
    // of at least 1 keeps INT32_MIN / scaleDiv defined.
    const std::int32_t px = posX / scaleDiv;
    const std::int32_t py = posY / scaleDiv;
    // Compared as ranges, not magnitudes: the magnitude of INT32_MIN overflows.
    const bool onBoard =
        px >= -kCentreColumn && px <= kCentreColumn && py >= -kCentreRow && py <= kCentreRow;
    if (!onBoard)
        return std::nullopt;
    return BoardPixel{kCentreColumn + static_cast<int>(px), kCentreRow + static_cast<int>(py)};
}

QString coordinateText(std::int32_t value) {
    constexpr int kMinDigits = 6;
    const std::int64_t wide = value; // INT32_MIN has no positive int32 counterpart
    const bool negative = wide < 0;
    const QString digits =
        QString::number(negative ? -wide : wide).rightJustified(kMinDigits, u'0');
    return negative ? QLatin1Char('-') + digits : digits;
}

QString trackCaption(std::int32_t posX, std::int32_t posY) {
    return QStringLiteral("X = ") + coordinateText(posX) + QStringLiteral("   Y = ") +
           coordinateText(posY);
}

std::optional<std::int32_t> parseScaleDiv(QStringView text) {
    std::string ascii;
    ascii.reserve(size_t(text.size()));
    for (const QChar c : text) {
        // Only ASCII digits count; anything else makes the text no number.
        if (c.unicode() > 0x7F)
            return std::nullopt;
        ascii += char(c.unicode());
    }
    const std::optional<std::int64_t> value = parseNumber(ascii, kScaleDivMin, kScaleDivMax);
    if (!value)
        return std::nullopt;
    return static_cast<std::int32_t>(*value);
}

ScaleKey classifyScaleKey(char16_t keyCode) {
    if (keyCode == kKeyEnter)
        return ScaleKey::ResetThenPass;
    if (keyCode == kKeyBackspace || keyCode == kKeyMinus || (keyCode >= u'0' && keyCode <= u'9'))
        return ScaleKey::Pass;
    return ScaleKey::Cancel;
}

} // namespace veltrane
