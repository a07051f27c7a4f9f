#include "scan/scanrows.h"

#include <cmath>
#include <cstdio>

namespace veltrane {

namespace {

QByteArray name(const RegisterRow& row) {
    return QByteArray(row.name.data(), qsizetype(row.name.size()));
}

// Always a point and three decimals, whatever the locale; a clock that went
// backwards or a value too big to mean anything shows as 0.000.
QByteArray seconds3(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12)
        seconds = 0;
    char text[32];
    const int length = std::snprintf(text, sizeof text, "%.3f", seconds);
    return QByteArray(text, length);
}

} // namespace

QByteArray scanCsvHeader() {
    QByteArray line("time");
    for (const RegisterRow& row : kRegisterMap)
        line += ',' + name(row);
    return line + '\n';
}

QByteArray scanCsvRow(double seconds, const ScanRecord& record) {
    QByteArray line = seconds3(seconds);
    for (const std::uint8_t value : record)
        line += ',' + QByteArray::number(value);
    return line + '\n';
}

QByteArray scanJsonLine(double seconds, const ScanRecord& record) {
    QByteArray line = "{\"time\":" + seconds3(seconds);
    for (int i = 0; i < kScanRecordSize; ++i)
        line += ",\"" + name(kRegisterMap[i]) + "\":" + QByteArray::number(record[i]);
    return line + "}\n";
}

} // namespace veltrane
