#include "linesettings.h"

#include <QStringList>

namespace veltrane {

std::optional<LineSettings> parseLineSettings(const QString& text) {
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;

    LineSettings line;
    bool ok = false;
    line.baud = fields[0].trimmed().toInt(&ok);
    if (!ok || line.baud <= 0)
        return std::nullopt;

    const QString parity = fields[1].trimmed().toUpper();
    if (parity == QLatin1String("N"))
        line.parity = Parity::None;
    else if (parity == QLatin1String("E"))
        line.parity = Parity::Even;
    else if (parity == QLatin1String("O"))
        line.parity = Parity::Odd;
    else if (parity == QLatin1String("M"))
        line.parity = Parity::Mark;
    else if (parity == QLatin1String("S"))
        line.parity = Parity::Space;
    else
        return std::nullopt;

    line.dataBits = fields[2].trimmed().toInt(&ok);
    if (!ok || line.dataBits < 5 || line.dataBits > 8)
        return std::nullopt;

    const QString stop = fields[3].trimmed();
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
