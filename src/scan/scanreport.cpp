/*
 * Turns the board's raw scan bytes into report text. A received block first becomes a ScanRecord
 * in scanRecordFrom, which refuses short blocks; scanReport then joins each byte to the label with
 * the same index. Those labels are built once by SPIRegsLoad, which must run before the first
 * report, or the values stand there without names.
 */
#include "scan/scanreport.h"

#include <QLatin1String>

#include <algorithm>

namespace veltrane {

namespace {

QLatin1String latin1(std::string_view text) {
    // A view, not a copy: the characters must outlive it, as the register map's literals do.
    return QLatin1String(text.data(), qsizetype(text.size()));
}

// The longest value is "255".
constexpr qsizetype kMaxValueDigits = 3;
constexpr QChar kLineEnd[] = {u'\r', u'\n'};

// Appends the byte as decimal without going through a temporary string:
// a continuous scan builds a report for every record, hundreds a second.
void appendDecimal(QString& out, std::uint8_t value) {
    QChar digits[kMaxValueDigits];
    qsizetype count = 0;
    if (value >= 100)
        digits[count++] = QChar(u'0' + value / 100);
    // Tests the whole value, not the digit, so an inner zero is kept: 105 gives 1, then 105 / 10 %
    // 10 = 0, then 5, while 7 gives one digit.
    if (value >= 10)
        digits[count++] = QChar(u'0' + value / 10 % 10);
    digits[count++] = QChar(u'0' + value % 10);
    out.append(digits, count);
}

} // namespace

QString regLabel(const RegisterRow& row) {
    QString label;
    label.reserve(kRegLabelWidth);
    label += QString(latin1(row.name)).leftJustified(kNameWidth);
    label += u' ';
    label += QString::number(row.address).leftJustified(kAddressWidth);
    label += QLatin1String(" - ");
    label += QString(latin1(accessMark(row.access))).leftJustified(kAccessMarkWidth);
    label += QLatin1String(" =   ");
    return label;
}

void SPIRegsLoad(RegLabels& RegLabel) {
    for (int i = 0; i < kScanRecordSize; ++i)
        RegLabel[i] = regLabel(kRegisterMap[i]);
}

QString scanReport(const RegLabels& RegLabel, const ScanRecord& record) {
    // An upper bound, counting three digits for every value, so the appends below need no
    // reallocation: 15 * (30 + 3 + 2) = 525 characters with full labels.
    qsizetype size = 0;
    for (const QString& label : RegLabel)
        size += label.size() + kMaxValueDigits + std::size(kLineEnd);

    QString report;
    report.reserve(size);
    for (int i = 0; i < kScanRecordSize; ++i) {
        report += RegLabel[i];
        appendDecimal(report, record[i]);
        report.append(kLineEnd, std::size(kLineEnd));
    }
    return report;
}

std::optional<ScanRecord> scanRecordFrom(QByteArrayView block) {
    if (block.size() < kScanRecordSize)
        return std::nullopt;
    ScanRecord record{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(block.data()), kScanRecordSize,
                record.begin());
    return record;
}

} // namespace veltrane
