/*
 * Plays the device beneath the control: bytes gather in held_ until a queued call or a drain
 * passes them to handOver(), which arriveNow() calls directly.
 */
#include "link/memorycomm.h"

#include <QMetaObject>

#include <utility>

namespace veltrane {

void MemoryComm::feed(const QByteArray& bytes) {
    if (!isopen() || bytes.isEmpty())
        return;
    held_ += bytes;
    // Two feeds in one turn queue two calls: the first delivers both blocks together, the second
    // finds nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isopen())
                deviceDrain();
        },
        Qt::QueuedConnection);
}

void MemoryComm::holdInDevice(const QByteArray& bytes) {
    held_ += bytes;
}

void MemoryComm::arriveNow(const QByteArray& bytes, std::chrono::nanoseconds spacing) {
    if (isopen() && !bytes.isEmpty())
        handOver(bytes, spacing);
}

void MemoryComm::deviceDrain() {
    // Emptied before the hand-over, so a drain from inside onReceive cannot deliver the same bytes
    // twice.
    if (!held_.isEmpty())
        handOver(std::exchange(held_, {}));
}

void MemoryComm::handOver(const QByteArray& bytes, std::chrono::nanoseconds spacing) {
    if (onReceive)
        onReceive(bytes);
    receive(bytes.constData(), bytes.size(), spacing);
}

OpenResult MemoryComm::deviceOpen(int port, const LineSettings& line) {
    if (!refuseOpen.ok())
        return refuseOpen;
    ++opens;
    lastLine = line;
    OpenResult result{OpenFailure::None, QStringLiteral("memory:%1").arg(port), {}};
    result.pending = openLater;
    return result;
}

} // namespace veltrane
