#include "portmap.h"

#include <QSerialPortInfo>
#include <QtGlobal>

#include <algorithm>

namespace veltrane {

namespace {

QStringList systemPortPaths() {
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return paths;
}

} // namespace

PortMap::PortMap()
    : PortMap(
          [](const QString& name) { return qEnvironmentVariable(name.toLocal8Bit().constData()); },
          systemPortPaths()) {}

PortMap::PortMap(EnvLookup env, QStringList systemPorts)
    : env_(std::move(env)), systemPorts_(std::move(systemPorts)) {
    std::sort(systemPorts_.begin(), systemPorts_.end());
}

std::optional<QString> PortMap::device(int port) const {
    if (port < 1 || port > 8)
        return std::nullopt;
    const QString fromEnv = env_(QStringLiteral("VELTRANE_COMM%1").arg(port)).trimmed();
    if (!fromEnv.isEmpty())
        return fromEnv;
    if (port <= systemPorts_.size())
        return systemPorts_.at(port - 1);
    return std::nullopt;
}

} // namespace veltrane
