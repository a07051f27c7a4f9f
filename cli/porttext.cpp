/*
 * Turns ports and their state into text for the user. The two failure texts wrap the port in a
 * PortLabel and leave the wording to the link's functions, while the listing is built here from
 * the port map and a presence test the caller supplies.
 */
#include "cli/porttext.h"

#include "link/portmessages.h"

namespace veltrane::cli {

namespace {

PortLabel labelOf(const PortName& port) {
    return port.kind == PortName::Kind::Comm ? PortLabel::entry(port.comm)
                                             : PortLabel::named(port.text);
}

} // namespace

QString openFailureText(const PortName& port, const OpenResult& result, const QString& group) {
    return portFailureDetail(labelOf(port), result, group);
}

QString portLostText(const PortName& port, const QString& device, const QString& reason) {
    return portLostDetail(labelOf(port), device, reason);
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
