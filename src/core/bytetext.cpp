#include "core/bytetext.h"

#include "wire/numbertext.h"

namespace veltrane {

std::optional<std::uint8_t> parseByteText(const QString& text) {
    const QString trimmed = text.trimmed();
    // Anything beyond Latin-1 is no digit; toLatin1 would turn it into "?".
    for (const QChar c : trimmed)
        if (c.unicode() > 0x7F)
            return std::nullopt;
    const QByteArray ascii = trimmed.toLatin1();
    const std::optional<std::int64_t> value =
        parseNumber(std::string_view(ascii.constData(), size_t(ascii.size())), 0, 255);
    if (!value)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

} // namespace veltrane
