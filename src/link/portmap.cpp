/*
 * Turns the entry numbers 1 to 8 into device paths from two sources, the environment and the
 * system's port list. The constructor reads the environment at once but keeps the port list as a
 * call to make later. The first lookup of an unnamed entry makes that call and stores the whole
 * table for the lookups after it.
 */
#include "link/portmap.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

namespace veltrane {

namespace {

// Two paths name the same device when they lead to the same file: a link
// such as /dev/serial/by-id/... and the node it points at.
QString identity(const QString& path) {
    // canonicalFilePath() is empty for a path that does not exist, so a named device that is
    // unplugged is compared by its cleaned absolute path.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

} // namespace

QStringList PortMap::systemPorts() {
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    std::sort(paths.begin(), paths.end());
    return paths;
}

PortMap::PortMap()
    : PortMap(
          [](const QString& name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); },
          PortList(&PortMap::systemPorts)) {}

PortMap::PortMap(EnvLookup env, QStringList systemPorts)
    : PortMap(std::move(env), [list = std::move(systemPorts)] { return list; }) {}

PortMap::PortMap(EnvLookup env, PortList systemPorts) : systemPorts_(std::move(systemPorts)) {
    for (int n = 1; n <= kEntries; ++n) {
        // A value of nothing but spaces trims to empty and counts as not set.
        const QString device = env(QStringLiteral("VELTRANE_COMM%1").arg(n)).trimmed();
        if (!device.isEmpty())
            named_[static_cast<std::size_t>(n - 1)] = device;
    }
}

void PortMap::fillFromSystem() const {
    QStringList named; // identities of the devices the environment names
    for (const std::optional<QString>& device : named_)
        if (device)
            named << identity(*device);
    QStringList ports = systemPorts_();
    std::sort(ports.begin(), ports.end());
    ports.erase(std::remove_if(ports.begin(), ports.end(),
                               [&](const QString& port) { return named.contains(identity(port)); }),
                ports.end());
    // Starting from the named entries leaves only gaps to fill. With entry 2 naming /dev/ttyUSB0
    // and the system listing ttyACM0, ttyUSB0 and ttyUSB1, entry 1 gets ttyACM0, entry 3 gets
    // ttyUSB1 and the rest stay empty.
    devices_ = named_;
    auto next = ports.cbegin();
    for (std::optional<QString>& entry : *devices_) {
        if (next == ports.cend())
            break;
        if (!entry)
            entry = *next++;
    }
}

std::optional<QString> PortMap::device(int port) const {
    if (port < 1 || port > kEntries)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(port - 1);
    if (named_[index])
        return named_[index];
    // The table is kept for the map's life, so a port plugged in later shows up only in a new map.
    if (!devices_)
        fillFromSystem();
    return (*devices_)[index];
}

} // namespace veltrane
