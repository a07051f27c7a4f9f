#include "trackmath.h"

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
    if (text.isEmpty())
        return std::nullopt;
    std::int32_t value = 0;
    for (const QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c - u'0');
        // Stop before the value could overflow, however long the text is.
        if (value > kScaleDivMax)
            return std::nullopt;
    }
    if (value < kScaleDivMin)
        return std::nullopt;
    return value;
}

ScaleKey classifyScaleKey(char16_t keyCode) {
    if (keyCode == kKeyEnter)
        return ScaleKey::ResetThenPass;
    if (keyCode == kKeyBackspace || keyCode == kKeyMinus || (keyCode >= u'0' && keyCode <= u'9'))
        return ScaleKey::Pass;
    return ScaleKey::Cancel;
}

} // namespace veltrane
