#pragma once

#include "wire/registermap.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <optional>

namespace veltrane {

// The fifteen labels that name the bytes of a scan record in the report.
using RegLabels = std::array<QString, kScanRecordSize>;

// The label of one register, kRegLabelWidth characters: the name padded to
// 14, then " ", the address padded to 2, " - ", the access mark padded to 5,
// " =   ".
QString regLabel(const RegisterRow& row);

// Fills every entry of RegLabel, in index order, from the register map.
void SPIRegsLoad(RegLabels& RegLabel);

// The register report of one record: for each register its label, the byte
// as unsigned decimal and CR LF, fifteen lines in all.
QString scanReport(const RegLabels& RegLabel, const ScanRecord& record);

// The scan record in a received block: its first 15 bytes, anything after
// them dropped. Nothing when the block is shorter, since the missing bytes
// must not be read.
std::optional<ScanRecord> scanRecordFrom(QByteArrayView block);

} // namespace veltrane
