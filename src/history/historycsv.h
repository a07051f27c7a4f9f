#pragma once

#include "history/registerseries.h"

#include <QByteArray>

#include <cstdint>

namespace veltrane {

// The history as CSV, for spreadsheets and scripts: one record a line, LF
// ended. `time` is the seconds from the history's start when the record came
// off the line, with six decimals; then every plotted series by its name, in
// the strips' order: the 16-bit values whole, the motion counts signed, the
// Motion bit 0 or 1.

// "time,SQUAL,Average_Pixel,...,Motion" and LF.
QByteArray historyCsvHeader();
// Appends "12.345678,87,...,1" and LF.
void appendHistoryCsvRow(QByteArray& out, std::int64_t timeNs, const Sample& sample);

} // namespace veltrane
