#pragma once

#include "wire/registermap.h"

#include <QByteArray>

namespace veltrane {

// A scan record as one line of a log, for scripts and spreadsheets. The
// keys are the register map's names, in the record's order, after `time`:
// the seconds since the first request, with three decimals. Values are
// unsigned decimal, as in the report.

// "time,Product_ID,Revision_ID,...,Fram_Period_h" and LF.
QByteArray scanCsvHeader();
// "0.013,86,1,..." and LF.
QByteArray scanCsvRow(double seconds, const ScanRecord& record);
// {"time":0.013,"Product_ID":86,...} and LF: one JSON object a line.
QByteArray scanJsonLine(double seconds, const ScanRecord& record);

} // namespace veltrane
