#include "cli/porttext.h"

#include "link/portmessages.h"

namespace veltrane::cli {

QString openFailureText(const PortName& port, const OpenResult& result, const QString& group) {
    if (port.kind == PortName::Kind::Comm)
        return portFailureDetail(port.comm, result, group);

    const QString device = result.device.isEmpty() ? port.text : result.device;
    const QString reason =
        result.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(result.reason);
    switch (result.failure) {
    case OpenFailure::NotFound:
    case OpenFailure::NoDevice:
        return QStringLiteral("%1 is not present%2. Check that the board is connected.")
            .arg(device, reason);
    case OpenFailure::PermissionDenied:
        return QStringLiteral("%1 may not be opened by you%2. Your user must be in the group "
                              "that owns the device (%3), for example with \"sudo usermod -aG "
                              "%3 $USER\"; then log out and in again.")
            .arg(device, reason, group.isEmpty() ? QStringLiteral("usually dialout") : group);
    case OpenFailure::Busy:
        return QStringLiteral("%1 is held open by another program%2. Close that program and "
                              "try again.")
            .arg(device, reason);
    case OpenFailure::None:
    case OpenFailure::BadSettings:
    case OpenFailure::BadAddress:
    case OpenFailure::Unreachable:
    case OpenFailure::NotSerialServer:
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("%1 could not be opened%2.").arg(device, reason);
}

QString portLostText(const PortName& port, const QString& device, const QString& reason) {
    if (port.kind == PortName::Kind::Comm)
        return portLostDetail(port.comm, device, reason);
    return QStringLiteral("%1 went away while open%2. Reconnect the board and try again.")
        .arg(device.isEmpty() ? port.text : device,
             reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
}

QByteArray portsText(const PortMap& map, const std::function<bool(const QString&)>& present) {
    QByteArray text;
    for (int port = 1; port <= 8; ++port) {
        const std::optional<QString> device = map.device(port);
        text += QStringLiteral("Comm%1 %2 %3\n")
                    .arg(port)
                    .arg(device ? *device : QStringLiteral("-"))
                    .arg(device && present(*device) ? QStringLiteral("present")
                                                    : QStringLiteral("absent"))
                    .toLocal8Bit();
    }
    return text;
}

} // namespace veltrane::cli
