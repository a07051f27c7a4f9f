/*
 * Turns register values, scan records and frames into the bytes a run writes out, and names its
 * command for messages. The functions keep no state: the caller says through `first` whether a
 * separator or header is due, and passes what frameFileBytes() returns to writeWholeFile().
 */
#include "cli/replyoutput.h"

#include "imaging/frameexport.h"
#include "scan/scanrows.h"

#include <QBuffer>
#include <QSaveFile>

namespace veltrane::cli {

QByteArray valueText(std::uint8_t value, bool hex) {
    // Hex is padded to two digits: 10 gives "0xa" without the padding and "0x0a" with it.
    const QByteArray text =
        hex ? QByteArray("0x") + QByteArray::number(value, 16).rightJustified(2, '0')
            : QByteArray::number(value);
    return text + '\n';
}

QByteArray recordText(const ScanRecord& record, ScanFormat format, const RegLabels& labels,
                      double seconds, bool first) {
    // Only CSV puts something before the first record, and only reports put something before the
    // later ones; JSON lines ignore `first`.
    switch (format) {
    case ScanFormat::Report:
        // Reports follow one another with an empty line between.
        return (first ? QByteArray() : QByteArray("\r\n")) + scanReport(labels, record).toLatin1();
    case ScanFormat::Csv:
        return (first ? scanCsvHeader() : QByteArray()) + scanCsvRow(seconds, record);
    case ScanFormat::Json:
        return scanJsonLine(seconds, record);
    }
    return {};
}

QByteArray frameText(const FrameBlock& frame, bool first) {
    // Frames follow one another with an empty line between.
    return (first ? QByteArray() : QByteArray("\n")) + frameGreyText(frame);
}

QByteArray frameFileBytes(const FrameBlock& frame, FrameFile file, int scale, bool stretch) {
    const QImage image = frameImage(frame, scale, stretch);
    if (file == FrameFile::Pgm)
        return pgmBytes(image);
    QByteArray bytes;
    // The buffer writes straight into `bytes`, so the encoded PNG needs no temporary file.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::optional<QString> writeWholeFile(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The steps run in order and the first that fails ends the chain. Empty `bytes` count as a
    // failure before the file is opened, so an image that could not be made does not replace an
    // existing file. Without commit(), QSaveFile discards what was written.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() ||
        !file.commit())
        return file.errorString();
    return std::nullopt;
}

QString commandText(const Invocation& invocation) {
    switch (invocation.command) {
    case Command::Ports:
        return QStringLiteral("ports");
    case Command::Replay:
        return QStringLiteral("replay");
    case Command::Read:
        return QStringLiteral("read %1").arg(invocation.address);
    case Command::Write:
        return QStringLiteral("write %1 %2%3")
            .arg(invocation.address)
            .arg(invocation.value)
            .arg(invocation.verify ? QStringLiteral(" --verify") : QString());
    case Command::Scan:
        return QStringLiteral("scan");
    case Command::Frame:
        return QStringLiteral("frame");
    case Command::Encoder:
        return QStringLiteral("encoder");
    }
    return {};
}

} // namespace veltrane::cli
