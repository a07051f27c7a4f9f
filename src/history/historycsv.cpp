/*
 * Writes plotted records as CSV text; header and rows both walk kSeries, which keeps names and
 * values in the same columns.
 */
#include "history/historycsv.h"

#include <cstdio>

namespace veltrane {

QByteArray historyCsvHeader() {
    QByteArray line("time");
    for (const SeriesInfo& info : kSeries)
        line += ',' + QByteArray(info.name.data(), qsizetype(info.name.size()));
    return line + '\n';
}

void appendHistoryCsvRow(QByteArray& out, std::int64_t timeNs, const Sample& sample) {
    // Whole numbers only, so that no locale and no rounding touches the time.
    const bool negative = timeNs < 0;
    // Negating as unsigned is defined even for the smallest 64-bit value, whose magnitude does not
    // fit the signed type.
    const std::uint64_t magnitude =
        negative ? std::uint64_t(0) - std::uint64_t(timeNs) : std::uint64_t(timeNs);
    // Rounds to the nearest microsecond, halves away from zero: 1500 ns gives 2, printed as
    // 0.000002.
    const std::uint64_t micros = (magnitude + 500) / 1000;
    char text[96];
    int length = std::snprintf(text, sizeof text, "%s%llu.%06llu", negative ? "-" : "",
                               static_cast<unsigned long long>(micros / 1'000'000),
                               static_cast<unsigned long long>(micros % 1'000'000));
    for (const SeriesInfo& info : kSeries)
        length += std::snprintf(text + length, sizeof text - std::size_t(length), ",%d",
                                seriesValue(sample, info.series));
    out.append(text, length);
    out.append('\n');
}

} // namespace veltrane
