/*
 * Inspects an open serial line without taking bytes from it: probeLine() gathers what the system
 * reports and lineDownReason() judges that snapshot alone, while the remaining functions query the
 * kernel's input count and Qt's read notifier.
 */
#include "link/serialline.h"

#include <QFileInfo>
#include <QSerialPort>
#include <QSocketNotifier>

#include <cerrno>
#include <poll.h>
#include <sys/ioctl.h>

namespace veltrane {

LineProbe probeLine(int descriptor, const QString& device) {
    LineProbe probe;
    probe.deviceExists = QFileInfo::exists(device);
    if (descriptor < 0) {
        probe.pollFailed = true;
        return probe;
    }
    pollfd line{descriptor, POLLIN, 0};
    int ready = 0;
    do {
        // The zero timeout makes this return at once; a signal may still interrupt it, which is no
        // verdict on the line, so it is retried.
        ready = ::poll(&line, 1, 0);
    } while (ready < 0 && errno == EINTR);
    probe.pollFailed = ready < 0;
    // poll() reports POLLHUP, POLLERR and POLLNVAL even though only POLLIN was requested.
    probe.revents = line.revents;
    return probe;
}

std::optional<QString> lineDownReason(const LineProbe& probe) {
    // Checked first, so a removed device that also hung up is reported as removed.
    if (!probe.deviceExists)
        return QStringLiteral("the device was removed");
    if (probe.pollFailed || (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
        return QStringLiteral("the line hung up");
    return std::nullopt;
}

int kernelInputCount(const QSerialPort& port) {
    const int descriptor = port.handle();
    int count = 0;
    if (descriptor < 0 || ::ioctl(descriptor, TIOCINQ, &count) != 0)
        return 0;
    return count;
}

namespace {

// Qt's reader is a read notifier among the port's children; one whose port
// was closed lingers, disabled, until it is deleted.
QSocketNotifier* qtReader(const QSerialPort& port) {
    const QList<QSocketNotifier*> notifiers =
        port.findChildren<QSocketNotifier*>(Qt::FindDirectChildrenOnly);
    for (QSocketNotifier* notifier : notifiers)
        if (notifier->type() == QSocketNotifier::Read && notifier->isEnabled() &&
            notifier->socket() == port.handle())
            return notifier;
    return nullptr;
}

} // namespace

bool qtIsReading(const QSerialPort& port) {
    return qtReader(port) != nullptr;
}

void stopQtReading(QSerialPort& port) {
    // With no enabled reader there is nothing to do, so repeated calls are harmless.
    if (QSocketNotifier* reader = qtReader(port))
        reader->setEnabled(false);
}

} // namespace veltrane
