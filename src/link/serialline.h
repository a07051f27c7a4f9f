#pragma once

#include <QString>

#include <optional>

class QSerialPort;

namespace veltrane {

// What the system says about an open serial line: what poll() reports for
// its descriptor, and whether its device is still there.
struct LineProbe {
    bool pollFailed = false; // poll() itself failed, or there is no descriptor
    short revents = 0;       // poll()'s answer for POLLIN
    bool deviceExists = true;
};

LineProbe probeLine(int descriptor, const QString& device);

// Why the line is down, or nothing while it is up. A line is down once it
// has hung up (POLLHUP), failed (POLLERR), its descriptor is no longer valid
// (POLLNVAL) or its device is gone; bytes waiting or a line quiet say
// nothing about it.
std::optional<QString> lineDownReason(const LineProbe& probe);

// Bytes the kernel holds for the port that Qt has not read yet (TIOCINQ);
// counted, not read. 0 when the port is closed or cannot say.
int kernelInputCount(const QSerialPort& port);

// Whether Qt watches the port for bytes to read. Qt 6.4 stops watching
// after a read that found nothing was taken for a ResourceError.
bool qtIsReading(const QSerialPort& port);

// Has Qt stop watching the port until it is asked to read again (a read,
// a wait for bytes, or a new read buffer size turns its watch back on).
void stopQtReading(QSerialPort& port);

} // namespace veltrane
