/*
 * Gives a test the device names through which it reaches each pseudo-terminal: the paths
 * themselves, or the URLs of one ser2net server started here. On a remote line the ports are all
 * added before the server starts.
 */
#include "tests/support/boardline.h"

namespace veltrane::test {

std::string lineName(LineKind kind) {
    switch (kind) {
    case LineKind::Direct:
        return "direct";
    case LineKind::Rfc2217:
        return "rfc2217";
    case LineKind::Tcp:
        return "tcp";
    }
    return "unknown";
}

BoardLine::BoardLine(LineKind kind, const QStringList& ptys) : kind_(kind) {
    if (kind_ == LineKind::Direct) {
        devices_ = ptys;
        valid_ = !ptys.contains(QString());
        return;
    }
    server_ = std::make_unique<Ser2netServer>();
    for (const QString& pty : ptys) {
        const std::uint16_t port = kind_ == LineKind::Rfc2217
                                       ? server_->addRfc2217(pty, QStringLiteral("9600n81"))
                                       : server_->addRaw(pty, QStringLiteral("57600n81"));
        devices_ << (port == 0 ? QString() : url(QStringLiteral("127.0.0.1"), port));
    }
    // An empty entry marks a pty that is missing or got no port; the && then leaves the server
    // unstarted.
    valid_ = !ptys.contains(QString()) && !devices_.contains(QString()) && server_->start();
}

void BoardLine::stopServer() {
    if (server_)
        server_->stop();
}

QString lineUrl(LineKind kind, const QString& host, std::uint16_t port) {
    return QStringLiteral("%1://%2:%3")
        .arg(kind == LineKind::Tcp ? QStringLiteral("tcp") : QStringLiteral("rfc2217"), host)
        .arg(port);
}

} // namespace veltrane::test
