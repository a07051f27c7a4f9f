#pragma once

// Comm1..Comm8 as a test or a benchmark sees them. The console gives every
// entry the environment does not name to one of the machine's own serial
// ports, and on the machines these run on /dev/ttyS0 is the machine's
// console: so all eight are named here, each to a pseudo-terminal or to a
// path that does not exist. Child processes inherit the mapping.
// Header-only: the benchmarks use it too.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace veltrane::test {

inline constexpr int kPortEntries = 8;

// A device path that does not exist, for CommN.
inline QString absentDevice(int port) {
    return QStringLiteral("/nonexistent/veltrane-comm%1").arg(port);
}

// Comm<N> to `device`, leaving the other entries as they are.
inline void mapPort(int port, const QString& device) {
    qputenv(QStringLiteral("VELTRANE_COMM%1").arg(port).toLatin1().constData(),
            device.toLocal8Bit());
}

// The given devices from Comm1 on; every other entry to a path that does not
// exist.
inline void mapPorts(const QStringList& fromComm1 = {}) {
    for (int port = 1; port <= kPortEntries; ++port)
        mapPort(port, port <= fromComm1.size() ? fromComm1.at(port - 1) : absentDevice(port));
}

} // namespace veltrane::test
