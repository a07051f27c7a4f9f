#include "bench/table/table.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace veltrane::bench {

double median(std::vector<double> values) {
    if (values.empty())
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    // With an even count, mid is the upper of the two middle values: 1, 2, 3, 10 gives mid 2 and
    // (2 + 3) / 2 = 2.5.
    const std::size_t mid = values.size() / 2;
    return values.size() % 2 != 0 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

QString number(double value) {
    if (std::isnan(value))
        return QStringLiteral("n/a");
    // So 123.4 becomes "123" and 12.345 becomes "12.3".
    if (std::fabs(value) >= 100 || value == std::floor(value))
        return QString::number(value, 'f', 0);
    return QString::number(value, 'g', 3);
}

QString renderTable(const QStringList& header, const QList<Row>& rows) {
    QList<QStringList> lines;
    for (const Row& r : rows) {
        // The asterisks go in before the widths are measured, so they count towards the column.
        if (r.value.isEmpty() && r.unit.isEmpty() && r.reference.isEmpty())
            lines << QStringList{QStringLiteral("**%1**").arg(r.figure), {}, {}, {}};
        else
            lines << QStringList{r.figure, r.value, r.unit, r.reference};
    }
    // One width per header cell. Each line has four cells, so the header needs at least four.
    QList<qsizetype> width;
    for (const QString& h : header)
        width << h.size();
    for (const QStringList& cells : lines)
        for (int i = 0; i < cells.size(); ++i)
            width[i] = std::max(width[i], cells[i].size());

    // Values are right-aligned, words left.
    auto render = [&width](const QStringList& cells) {
        QString out = QStringLiteral("|");
        for (int i = 0; i < cells.size(); ++i)
            out += QLatin1Char(' ') +
                   (i == 1 ? cells[i].rightJustified(width[i]) : cells[i].leftJustified(width[i])) +
                   QStringLiteral(" |");
        return out + QLatin1Char('\n');
    };
    QString out = render(header);
    out += QStringLiteral("|");
    // The colon marks right alignment and takes one dash's place: width 5 gives "----:".
    for (int i = 0; i < width.size(); ++i)
        out += QLatin1Char(' ') +
               (i == 1 ? QString(width[i] - 1, QLatin1Char('-')) + QLatin1Char(':')
                       : QString(width[i], QLatin1Char('-'))) +
               QStringLiteral(" |");
    out += QLatin1Char('\n');
    for (const QStringList& cells : lines)
        out += render(cells);
    return out;
}

} // namespace veltrane::bench
