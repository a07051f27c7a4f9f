#pragma once

#include "link/remoteline.h"
#include "link/serialcontrol.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTimer>

#include <chrono>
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

    // How often Qt reported a read error on a line that was up (in Qt 6.4, a
    // read that found nothing), and how often that had stopped Qt reading
    // and it was set reading again.
    int spuriousErrors() const { return spuriousErrors_; }
    int readerRecoveries() const { return recoveries_; }
    // How often Qt announced bytes it had read: woken for them, or read by a
    // drain's wait while it was listening (otherwise a drain reads the
    // device itself).
    int readWakeUps() const { return wakeUps_; }

    // While a reply is awaited and bytes keep coming, the device is read
    // once a frame rather than at every wake-up; a byte after a frame of
    // quiet is read as it comes. Two display frames by default.
    void setReadFrame(std::chrono::milliseconds frame) { paceTimer_.setInterval(frame); }
    std::chrono::milliseconds readFrame() const { return paceTimer_.intervalAsDuration(); }
    // Reads made once a frame because bytes kept coming.
    int pacedReads() const { return pacedReads_; }

    // How long opening a port on another machine may take.
    void setOpenTimeout(int ms) { remote_.setOpenTimeout(ms); }

    // How Qt is set reading again: by default it is asked to (see
    // recoverReader); gives whether Qt reads again. Tests replace it to take
    // the other way, a quiet reopen.
    using ReaderRestart = std::function<bool(QSerialPort& port)>;
    void setReaderRestart(ReaderRestart restart) { restartReader_ = std::move(restart); }

protected:
    OpenResult deviceOpen(int port, const LineSettings& line) override;
    void deviceClose() override;
    void deviceWrite(const QByteArray& bytes) override;
    void deviceDrain() override;
    int deviceHeld() override;
    void deviceDiscard() override;
    void deviceThresholdChanged() override;

private:
    // After every open: RTS low, DTR as the system set it.
    void setModemLines();
    void onReadyRead();
    // Moves what Qt has read into the control.
    void takeFromQt();
    // Has Qt read what the kernel holds, then takes it.
    void readKernel();
    // Takes what the kernel holds while Qt is not listening, straight from
    // the device; false when the device fails, for Qt to meet the failure.
    bool readDeviceWhileHeld();
    // Hands bytes taken from the line to the control.
    void deliver(const char* bytes, qint64 count);
    // Reading only when asked (a poll drains the port) or as bytes come.
    void setPollOnly(bool pollOnly);
    // Reading once a frame while bytes keep coming, or as they come.
    void startPacing();
    void stopPacing();
    void onFrameTick();
    // Qt is not listening for bytes: they wait in the kernel for a drain.
    bool qtHeld() const { return pollOnly_ || pacing_; }
    void onError(QSerialPort::SerialPortError error);
    // Qt has stopped reading a line that is up: have it read again.
    void recoverReader();
    // Closes and opens the same device with the same settings, keeping the
    // control's buffer; false when it would not open again.
    bool reopenQuietly();

    // The remote side: a URL as device goes to the remote transport.
    OpenResult openRemote(const QString& url, const LineSettings& line);
    void connectRemote();

    Resolver resolve_;
    ReaderRestart restartReader_;
    QString device_;
    QSerialPort port_;
    // What takeFromQt() copies Qt's bytes into, and the device is read into
    // while Qt is not listening, kept from one read to the next: as large as
    // the most Qt ever held at once, a few KiB from a tty.
    QByteArray taken_;
    RemoteLine remote_;
    // Set while the port is closed or reopened on purpose: the errors Qt
    // reports meanwhile are not news.
    bool quiet_ = false;
    int spuriousErrors_ = 0;
    int recoveries_ = 0;
    int wakeUps_ = 0;
    // Recoveries since a byte last came: a line that keeps failing to read
    // with nothing coming is not up, whatever poll() says.
    int recoveriesWithoutData_ = 0;
    // While a poll drains the port and no data event is wanted, Qt stops
    // listening; what comes waits in the kernel for the next drain. Without
    // it the process wakes for every few bytes the line brings (at 57600
    // baud, hundreds of times a second) to store text that nobody looks at
    // before the next poll.
    bool pollOnly_ = false;
    // Ends reading only when polled when no drain came for a while, so that a
    // line that hangs up is still noticed when nobody polls.
    QTimer pollOnlyEnd_;
    // A record every few milliseconds is a wake-up of the process each, and
    // the posted event it raises another turn of the loop: while they keep
    // coming, the frame's timer reads them all at once instead. A frame
    // without a byte ends it, so that a reply after a quiet line, and a
    // line that hangs up, are heard at once again.
    bool pacing_ = false;
    QTimer paceTimer_;
    int pacedReads_ = 0;
    // When Qt last handed over bytes; bytes that come within a frame of it
    // are still coming.
    QElapsedTimer lastTaken_;
    qint64 bytesTaken_ = 0;
    // How long the line takes for one byte, as it is set up.
    std::chrono::nanoseconds byteTime_{};
};

} // namespace veltrane
