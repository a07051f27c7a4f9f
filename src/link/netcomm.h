#pragma once

#include "serialcontrol.h"

#include <QSerialPort>
#include <QTimer>

#include <functional>

namespace veltrane {

// The serial control over a real serial device (or a pseudo-terminal).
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
    void deviceThresholdChanged() override;

private:
    // Reads what the kernel already holds for the port, without waiting,
    // and hands it to `sink` chunk by chunk.
    template <typename Sink> void readKernel(Sink sink);
    void onReadyRead();
    // Moves what Qt has read into the control.
    void takeFromQt();
    // Reading only when asked (a poll drains the port) or as bytes come.
    void setQuiet(bool quiet);
    void onError(QSerialPort::SerialPortError error);
    // Whether the line has hung up or the device has gone.
    bool lineIsDown() const;

    Resolver resolve_;
    QString device_;
    QSerialPort port_;
    // While a poll drains the port and no data event is wanted, Qt keeps at
    // most one byte and stops listening; the rest waits in the kernel for the
    // next drain. Without it the process wakes for every few bytes the line
    // brings (at 57600 baud, hundreds of times a second) to store text that
    // nobody looks at before the next poll.
    bool quiet_ = false;
    // Ends the quiet when no drain came for a while, so that a line that
    // hangs up is still noticed when nobody polls.
    QTimer quietEnd_;
};

} // namespace veltrane
