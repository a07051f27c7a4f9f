/*
 * Turns a text such as "9600,e,7,2" into line settings. The text is split at its commas and the
 * fields are checked from left to right: the numbers through wholeField(), the parity letter and
 * the stop bits by comparison. The first field that fails ends the parse with nothing, so a caller
 * never sees settings that are only partly filled in.
 */
#include "link/linesettings.h"

#include "wire/numbertext.h"

#include <QStringList>

#include <climits>

namespace veltrane {

namespace {

std::optional<int> wholeField(const QString& field, int min, int max) {
    const QByteArray ascii = field.trimmed().toLatin1();
    const std::optional<std::int64_t> value =
        parseNumber(std::string_view(ascii.constData(), size_t(ascii.size())), min, max);
    if (!value)
        return std::nullopt;
    return static_cast<int>(*value);
}

} // namespace

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    // Empty fields count too: "9600,N,8,1," splits into five and is refused, and an empty text
    // gives one.
    if (fields.size() != 4)
        return std::nullopt;

    LineSettings line;
    const std::optional<int> baud = wholeField(fields[0], 1, INT_MAX);
    if (!baud)
        return std::nullopt;
    line.baud = *baud;

    // One ASCII letter, either case. Upper-casing any text would also take
    // letters of other alphabets: the long s becomes "S".
    const QString parity = fields[1].trimmed();
    if (parity.size() != 1 || parity.front().unicode() > 0x7F)
        return std::nullopt;
    switch (parity.front().toUpper().unicode()) {
    case u'N':
        line.parity = Parity::None;
        break;
    case u'E':
        line.parity = Parity::Even;
        break;
    case u'O':
        line.parity = Parity::Odd;
        break;
    case u'M':
        line.parity = Parity::Mark;
        break;
    case u'S':
        line.parity = Parity::Space;
        break;
    default:
        return std::nullopt;
    }

    const std::optional<int> dataBits = wholeField(fields[2], 5, 8);
    if (!dataBits)
        return std::nullopt;
    line.dataBits = *dataBits;

    const QString stop = fields[3].trimmed();
    // Compared as text, since 1.5 is no whole number; "2.0" or "02" is therefore refused.
    if (stop == QLatin1String("1"))
        line.stopBits = StopBits::One;
    else if (stop == QLatin1String("1.5"))
        line.stopBits = StopBits::OneAndHalf;
    else if (stop == QLatin1String("2"))
        line.stopBits = StopBits::Two;
    else
        return std::nullopt;

    return line;
}

} // namespace veltrane
