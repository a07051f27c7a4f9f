#pragma once

#include "remoteline.h"
#include "serialcontrol.h"

#include <QSerialPort>

#include <functional>

namespace veltrane {

// The serial control over a real serial device (or a pseudo-terminal), or
// over a serial line on another machine when the port's device is a URL
// (rfc2217://HOST:PORT, tcp://HOST:PORT; see RemoteLine). Such a port opens
// without blocking: setIsopen(true) reports it pending and openFinished()
// brings the outcome.
class NETComm final : public SerialControl {
    Q_OBJECT

public:
    // Maps a port number 1..8 to a device path; by default through PortMap,
    // read afresh at every open so that a device plugged in later is found.
    using Resolver = std::function<std::optional<QString>(int port)>;

    explicit NETComm(QObject* parent = nullptr);
    explicit NETComm(Resolver resolve, QObject* parent = nullptr);
    ~NETComm() override;

protected:
    OpenResult deviceOpen(int port, const LineSettings& line) override;
    void deviceClose() override;
    void deviceWrite(const QByteArray& bytes) override;
    void deviceDrain() override;
    void deviceDiscard() override;

private:
    // Reads what the kernel already holds for the port, without waiting,
    // and hands it to `sink` chunk by chunk.
    template <typename Sink> void readKernel(Sink sink);
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    // Whether the line has hung up or the device has gone.
    bool lineIsDown() const;

    // The remote side: a URL as device goes to the remote transport.
    OpenResult openRemote(const QString& url, const LineSettings& line);
    void connectRemote();

    Resolver resolve_;
    QString device_;
    QSerialPort port_;
    RemoteLine remote_;
};

} // namespace veltrane
