#pragma once

#include "cli/arguments.h"
#include "imaging/framecanvas.h"
#include "scan/scanreport.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace veltrane::cli {

// What a reply becomes on the way out of a run: the text written to
// standard output, or the bytes of a frame file, and the command's name in
// what the run says on standard error. The session (cli/session.h) talks to
// the board and hands each reply here.

// A register's value: decimal, or with `hex` 0x and two digits; a line.
QByteArray valueText(std::uint8_t value, bool hex);

// A scan record as `format` writes it, `seconds` after the first request.
// `first`: the run's first record (a CSV header before it, no empty line
// between reports).
QByteArray recordText(const ScanRecord& record, ScanFormat format, const RegLabels& labels,
                      double seconds, bool first);

// A frame's grey levels as text; frames after the first follow an empty
// line.
QByteArray frameText(const FrameBlock& frame, bool first);

// A frame as the bytes of a `file` (PNG or PGM) `scale` times as large;
// empty when it cannot be made.
QByteArray frameFileBytes(const FrameBlock& frame, FrameFile file, int scale, bool stretch);

// Writes `bytes` to `path` through a file of its own that takes the name
// only when whole, so a failed write leaves no part behind. Gives what went
// wrong, or nothing.
std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes);

// The command as the run names it in what it says: "read 16", "write 10 3
// --verify", "scan".
QString commandText(const Invocation& invocation);

} // namespace veltrane::cli
