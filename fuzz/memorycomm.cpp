/*
 * Bytes for the control go straight to receive, or gather in held_ until deviceDrain passes them
 * on as one block.
 */
#include "memorycomm.h"

#include <QMetaObject>

#include <utility>

namespace veltrane::fuzz {

void MemoryComm::arrive(const QByteArray& bytes, bool held) {
    if (!isopen() || bytes.isEmpty())
        return;
    if (!held) {
        handOver(bytes);
        return;
    }
    held_ += bytes;
    // Arrivals of 3 and 5 bytes queue two calls: the first hands over all 8, the second finds
    // nothing.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (isopen())
                deviceDrain();
        },
        Qt::QueuedConnection);
}

void MemoryComm::deviceDrain() {
    // Emptied before the handover, so bytes held meanwhile wait for the next drain.
    if (!held_.isEmpty())
        handOver(std::exchange(held_, {}));
}

void MemoryComm::handOver(const QByteArray& bytes) {
    if (onReceive)
        onReceive(bytes);
    receive(bytes.constData(), bytes.size());
}

OpenResult MemoryComm::deviceOpen(int port, const LineSettings&) {
    return {OpenFailure::None, QStringLiteral("memory:%1").arg(port), {}};
}

} // namespace veltrane::fuzz
