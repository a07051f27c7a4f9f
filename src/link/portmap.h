#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace veltrane {

// Comm1 to Comm8 map to devices: the environment variable VELTRANE_COMM<N>
// (a device path) when it is set, otherwise the N-th serial port the system
// reports, in the order of their device paths.
class PortMap {
public:
    using EnvLookup = std::function<QString(const QString& name)>;

    // The system's ports, and the environment as the process sees it.
    PortMap();
    // Given lookups, for tests and for callers that already listed the ports.
    PortMap(EnvLookup env, QStringList systemPorts);

    // The device of CommN, or nothing when N is out of 1..8 or maps to no device.
    std::optional<QString> device(int port) const;

private:
    EnvLookup env_;
    QStringList systemPorts_; // sorted by device path
};

} // namespace veltrane
