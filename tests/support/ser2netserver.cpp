#include "tests/support/ser2netserver.h"

#include "tests/support/wait.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTextStream>

namespace veltrane::test {

namespace {
constexpr int kStartMs = 5000;
constexpr int kStopMs = 3000;

// A free port: the kernel picks one for a listening socket that is closed
// again at once. Each pick is held until all are made so that two picks never
// give the same port.
std::uint16_t pickPort(QList<QTcpServer*>& held) {
    auto* server = new QTcpServer;
    if (!server->listen(QHostAddress::LocalHost, 0)) {
        delete server;
        return 0;
    }
    held << server;
    return server->serverPort();
}
} // namespace

std::uint16_t unusedLoopbackPort() {
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    const std::uint16_t port = server.serverPort();
    server.close();
    return port;
}

Ser2netServer::Ser2netServer() {
    process_.setProcessChannelMode(QProcess::ForwardedChannels);
}

Ser2netServer::~Ser2netServer() {
    stop();
}

QString Ser2netServer::program() {
    QString found = QStandardPaths::findExecutable(QStringLiteral("ser2net"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(
            QStringLiteral("ser2net"),
            {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
    return found;
}

QString Ser2netServer::url(const char* scheme, std::uint16_t port) {
    return QStringLiteral("%1://127.0.0.1:%2").arg(QLatin1String(scheme)).arg(port);
}

std::uint16_t Ser2netServer::addRfc2217(const QString& device, const QString& line) {
    return add(QStringLiteral("telnet(rfc2217),tcp"), device, line);
}

std::uint16_t Ser2netServer::addTelnet(const QString& device, const QString& line) {
    return add(QStringLiteral("telnet,tcp"), device, line);
}

std::uint16_t Ser2netServer::addRaw(const QString& device, const QString& line) {
    return add(QStringLiteral("tcp"), device, line);
}

std::uint16_t Ser2netServer::add(const QString& accepter, const QString& device,
                                 const QString& line) {
    QList<QTcpServer*> held;
    std::uint16_t port = 0;
    // Not one that an earlier connection of this server already has.
    do {
        port = pickPort(held);
    } while (port != 0 && ports_.contains(port));
    qDeleteAll(held);
    if (port == 0)
        return 0;
    ports_ << port;
    // "local": no modem lines on a pseudo-terminal; "nobreak": no break
    // condition at open.
    connections_ += QStringLiteral("connection: &c%1\n"
                                   "    accepter: %2,127.0.0.1,%1\n"
                                   "    enable: on\n"
                                   "    connector: serialdev,%3,%4,local,nobreak\n")
                        .arg(port)
                        .arg(accepter, device, line);
    return port;
}

bool Ser2netServer::start() {
    const QString ser2net = program();
    if (ser2net.isEmpty() || !dir_.isValid() || ports_.isEmpty())
        return false;
    const QString config = dir_.filePath(QStringLiteral("ser2net.yaml"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    QTextStream(&file) << "%YAML 1.1\n---\n" << connections_;
    file.close();

    // -n: stay in the foreground; -d: log to standard error, not syslog.
    process_.start(ser2net,
                   {QStringLiteral("-n"), QStringLiteral("-d"), QStringLiteral("-c"), config});
    if (!process_.waitForStarted(kStartMs))
        return false;
    // A probe connection would make ser2net open the device: read the
    // kernel's table of listening sockets instead.
    return waitFor(
               [&] {
                   if (!isRunning())
                       return true;
                   for (const std::uint16_t port : ports_)
                       if (!listening(port))
                           return false;
                   return true;
               },
               kStartMs) &&
           isRunning();
}

bool Ser2netServer::isRunning() const {
    return process_.state() == QProcess::Running;
}

void Ser2netServer::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate();
    if (!process_.waitForFinished(kStopMs)) {
        process_.kill();
        process_.waitForFinished(kStopMs);
    }
}

bool Ser2netServer::listening(std::uint16_t port) const {
    // Lines of /proc/net/tcp: "sl local_address rem_address st ...", the
    // local address as hex ADDR:PORT, st 0A for a listening socket.
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    const QString local =
        QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    for (const QByteArray& raw : table.readAll().split('\n')) {
        const QList<QByteArray> fields = raw.simplified().split(' ');
        if (fields.size() > 3 && QString::fromLatin1(fields[1]) == local && fields[3] == "0A")
            return true;
    }
    return false;
}

} // namespace veltrane::test
