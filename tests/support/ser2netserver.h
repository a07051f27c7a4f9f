#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdint>

namespace veltrane::test {

// A real ser2net serving serial devices (pseudo-terminals) on free loopback
// ports, for tests of remote ports. Add the connections, then start(): it
// writes a YAML configuration of its own and runs `ser2net -n -d -c FILE` in
// the foreground until stop() or destruction. Its output goes to the test's.
class Ser2netServer {
public:
    Ser2netServer();
    ~Ser2netServer();
    Ser2netServer(const Ser2netServer&) = delete;
    Ser2netServer& operator=(const Ser2netServer&) = delete;

    // The program, or empty when it is not installed.
    static QString program();

    // A telnet accepter with the COM-PORT option (rfc2217://) for `device`,
    // whose line starts at `line` (ser2net's form, such as "9600n81").
    std::uint16_t addRfc2217(const QString& device, const QString& line = "9600n81");
    // A plain telnet accepter without the COM-PORT option.
    std::uint16_t addTelnet(const QString& device, const QString& line = "57600n81");
    // A raw accepter (tcp://).
    std::uint16_t addRaw(const QString& device, const QString& line = "57600n81");

    // Starts ser2net and waits until every port listens; false if it did not.
    bool start();
    bool isRunning() const;
    // SIGTERM, as a service stop sends it; SIGKILL if it does not end.
    void stop();

    static QString url(const char* scheme, std::uint16_t port);

private:
    std::uint16_t add(const QString& accepter, const QString& device, const QString& line);
    bool listening(std::uint16_t port) const;

    QTemporaryDir dir_;
    QString connections_;
    QList<std::uint16_t> ports_;
    QProcess process_;
};

// A loopback port that nothing listens on (for a refused connection).
std::uint16_t unusedLoopbackPort();

} // namespace veltrane::test
