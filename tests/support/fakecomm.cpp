/*
 * Holds fed bytes back until the event loop or a drain hands them to the real control, and records
 * each accepted open.
 */
#include "fakecomm.h"

#include <QMetaObject>

namespace veltrane::test {

void FakeComm::feed(const QByteArray& bytes) {
    held_ += bytes;
    QMetaObject::invokeMethod(this, &FakeComm::deliver, Qt::QueuedConnection);
}

void FakeComm::deliver() {
    deviceDrain();
}

void FakeComm::deviceDrain() {
    if (held_.isEmpty())
        return;
    // Emptied before receive() runs, so bytes fed during that call are kept for the next delivery.
    const QByteArray bytes = std::exchange(held_, {});
    receive(bytes.constData(), bytes.size());
}

OpenResult FakeComm::deviceOpen(int port, const LineSettings& line) {
    if (!refuseOpen.ok())
        return refuseOpen;
    ++opens;
    lastLine = line;
    OpenResult result{OpenFailure::None, QStringLiteral("fake:%1").arg(port), {}};
    result.pending = openLater;
    return result;
}

} // namespace veltrane::test
