#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace veltrane {

// Comm1 to Comm8 map to devices. An entry the environment names with
// VELTRANE_COMM<N> (a device path) is that device; the entries it does not
// name take the serial ports the system reports, in the order of their
// device paths, Comm1 first. A port the environment already names is not
// given to a second entry. So naming one entry hides none of the system's
// ports: with VELTRANE_COMM1 set, the system's first port is Comm2.
//
// Listing the system's ports takes thousands of system calls, so it waits
// until an entry the environment does not name is asked for, and is done
// at most once a map.
class PortMap {
public:
    using EnvLookup = std::function<QString(const QString& name)>;
    using PortList = std::function<QStringList()>;

    static constexpr int kEntries = 8;

    // The environment as the process sees it, and the system's ports.
    PortMap();
    // Given lookups, for tests and for callers that already listed the
    // ports. The list is asked for only when an entry left to it is asked for.
    PortMap(EnvLookup env, PortList systemPorts);
    PortMap(EnvLookup env, QStringList systemPorts);

    // The device of CommN, or nothing when N is out of 1..8 or maps to no device.
    std::optional<QString> device(int port) const;

    // The serial ports the system reports, by device path. Listing them opens
    // no port for use (Qt may look at a UART's type).
    static QStringList systemPorts();

private:
    // Gives the entries the environment does not name their system ports.
    void fillFromSystem() const;

    std::array<std::optional<QString>, kEntries> named_;
    PortList systemPorts_;
    mutable std::optional<std::array<std::optional<QString>, kEntries>> devices_;
};

} // namespace veltrane
