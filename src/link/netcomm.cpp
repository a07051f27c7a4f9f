#include "link/netcomm.h"

#include "link/portmap.h"
#include "link/serialline.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace veltrane {

namespace {

QSerialPort::Parity qtParity(Parity p) {
    switch (p) {
    case Parity::None:
        return QSerialPort::NoParity;
    case Parity::Even:
        return QSerialPort::EvenParity;
    case Parity::Odd:
        return QSerialPort::OddParity;
    case Parity::Mark:
        return QSerialPort::MarkParity;
    case Parity::Space:
        return QSerialPort::SpaceParity;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits qtStopBits(StopBits s) {
    switch (s) {
    case StopBits::One:
        return QSerialPort::OneStop;
    case StopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case StopBits::Two:
        return QSerialPort::TwoStop;
    }
    return QSerialPort::OneStop;
}

// Qt reports both "not permitted" and "held by another program" as a
// permission error; the file's access rights tell them apart.
OpenFailure classify(QSerialPort::SerialPortError error, const QString& device) {
    switch (error) {
    case QSerialPort::DeviceNotFoundError:
        return OpenFailure::NotFound;
    case QSerialPort::PermissionError:
        if (::access(QFile::encodeName(device).constData(), R_OK | W_OK) != 0 && errno == EACCES)
            return OpenFailure::PermissionDenied;
        return OpenFailure::Busy;
    default:
        if (!QFileInfo::exists(device))
            return OpenFailure::NotFound;
        return OpenFailure::Other;
    }
}

// Recoveries in a row with no byte coming in between after which a line
// that poll() calls up is taken as lost all the same.
constexpr int kMaxRecoveriesWithoutData = 100;

// Qt reads at most a chunk at a time; this bounds one drain while the
// board keeps sending.
constexpr int kMaxDrainReads = 64;

// What one read takes from the device itself: what a tty holds for its
// reader.
constexpr qsizetype kDeviceReadChunk = 4096;

// While bytes keep coming they are read every two frames of a 60 Hz
// display, rounded up to Qt's whole milliseconds. The window, which paints
// at most once a frame, shows what a read brings in the same wake-up: 30
// pictures a second of a stream of 384 records, as smooth as a track needs
// and more than a changing number can be read at. Each read and each paint
// costs the same turn of the event loop and round trip to the X server
// whatever it brings; at every frame they were most of the console's CPU
// while scanning.
constexpr std::chrono::milliseconds kStreamReadInterval{34};

// How long a byte takes on the line: a start bit, the data bits, a parity
// bit if any, the stop bits.
std::chrono::nanoseconds byteTime(const LineSettings& line) {
    const double stopBits = line.stopBits == StopBits::One          ? 1
                            : line.stopBits == StopBits::OneAndHalf ? 1.5
                                                                    : 2;
    const double bits = 1 + line.dataBits + (line.parity == Parity::None ? 0 : 1) + stopBits;
    return std::chrono::nanoseconds(std::llround(bits * 1e9 / std::max(1, line.baud)));
}

// In Qt 6.4, setting the read buffer size of an open port turns its reader
// back on; the caller checks that it did.
bool askQtToReadAgain(QSerialPort& port) {
    port.setReadBufferSize(0);
    return qtIsReading(port);
}

} // namespace

NETComm::NETComm(QObject* parent)
    : NETComm([](int port) { return PortMap().device(port); }, parent) {}

NETComm::NETComm(Resolver resolve, QObject* parent)
    : SerialControl(parent), resolve_(std::move(resolve)), restartReader_(askQtToReadAgain) {
    connect(&port_, &QSerialPort::readyRead, this, &NETComm::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &NETComm::onError);
    connectRemote();
    // Four of the encoder's 50 ms polls: 1152 bytes at the wire's speed, well
    // inside the 4 KiB that a tty holds for its reader.
    pollOnlyEnd_.setInterval(200);
    pollOnlyEnd_.setSingleShot(true);
    connect(&pollOnlyEnd_, &QTimer::timeout, this, [this] { setPollOnly(false); });
    paceTimer_.setInterval(kStreamReadInterval);
    paceTimer_.setTimerType(Qt::PreciseTimer);
    connect(&paceTimer_, &QTimer::timeout, this, &NETComm::onFrameTick);
}

NETComm::~NETComm() {
    if (port_.isOpen()) {
        // The stop bytes written as the window closes must still go out.
        quiet_ = true;
        port_.flush();
        port_.close();
    }
}

OpenResult NETComm::deviceOpen(int port, const LineSettings& line) {
    const std::optional<QString> device = resolve_(port);
    if (!device)
        return {OpenFailure::NoDevice, {}, QStringLiteral("No serial device for Comm%1").arg(port)};
    if (isRemoteDevice(*device) || looksLikeAddress(*device))
        return openRemote(*device, line);

    device_ = *device;
    port_.setPortName(*device);
    port_.setBaudRate(line.baud);
    port_.setParity(qtParity(line.parity));
    port_.setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits));
    port_.setStopBits(qtStopBits(line.stopBits));
    port_.setFlowControl(QSerialPort::NoFlowControl);
    port_.setReadBufferSize(0);
    if (!port_.open(QIODevice::ReadWrite)) {
        OpenResult failed{classify(port_.error(), *device), *device, port_.errorString()};
        if (failed.failure == OpenFailure::PermissionDenied)
            failed.access = readDeviceAccess(*device);
        port_.clearError();
        return failed;
    }
    setModemLines();
    recoveriesWithoutData_ = 0;
    byteTime_ = byteTime(line);
    lastTaken_.invalidate();
    return {OpenFailure::None, *device, {}};
}

void NETComm::setModemLines() {
    // Linux raises DTR and RTS as a tty opens. The board wants RTS low. DTR
    // stays as the system set it: some boards reset when it changes. A
    // pseudo-terminal has no modem lines, so there the call fails, as
    // UnsupportedOperationError, and the port works on.
    if (!port_.setRequestToSend(false))
        port_.clearError();
}

void NETComm::deviceClose() {
    if (remote_.isActive()) {
        remote_.close();
        return;
    }
    setPollOnly(false);
    pacing_ = false;
    paceTimer_.stop();
    quiet_ = true;
    port_.flush();
    port_.close();
    port_.clearError();
    quiet_ = false;
}

void NETComm::deviceWrite(const QByteArray& bytes) {
    if (remote_.isActive()) {
        remote_.write(bytes);
        return;
    }
    port_.write(bytes);
    // Out now rather than at the next turn of the event loop, so a command
    // is on the wire before its handler returns.
    port_.flush();
}

void NETComm::deviceDrain() {
    if (remote_.isActive()) {
        remote_.drain();
        return;
    }
    readKernel();
    // Someone drains the port and wants no events: until the next drain the
    // bytes can wait in the kernel instead of waking the console for every
    // few that the line brings.
    if (!bytesWanted()) {
        stopPacing();
        setPollOnly(true);
        pollOnlyEnd_.start();
    } else {
        setPollOnly(false);
    }
}

void NETComm::readKernel() {
    if (qtHeld() && readDeviceWhileHeld())
        return;
    // Bytes the kernel holds that Qt has not been woken for yet are waiting
    // too; Qt reads them now. Asked only when the kernel holds some: a wait
    // that finds nothing sets TimeoutError. A read that took all the kernel
    // held is the last: what comes in after it waits for the next drain.
    int queued = kernelInputCount(port_);
    for (int reads = 0; reads < kMaxDrainReads && queued > 0; ++reads) {
        const qint64 held = port_.bytesAvailable();
        if (!port_.waitForReadyRead(0) || port_.bytesAvailable() - held >= queued)
            break;
        queued = kernelInputCount(port_);
    }
    // Called from a handler of Qt's own readyRead, the wait reads without
    // announcing it; take what Qt holds either way.
    takeFromQt();
}

bool NETComm::readDeviceWhileHeld() {
    // What Qt read before it stopped listening came first.
    takeFromQt();
    // Qt's own read, asked for with a wait, would poll the device, read into
    // its buffer, announce it and turn its watch back on for the console to
    // turn off again: at every poll and every frame. While Qt is not
    // listening, the device is read here instead, with what Qt asks of it
    // (non-blocking, no minimum count: nothing waiting reads as 0 bytes).
    const int descriptor = port_.handle();
    if (taken_.size() < kDeviceReadChunk)
        taken_.resize(kDeviceReadChunk);
    for (int reads = 0; reads < kMaxDrainReads && port_.isOpen(); ++reads) {
        const ssize_t got = ::read(descriptor, taken_.data(), taken_.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            // A line that failed: Qt's read meets it too and reports it.
            return errno == EAGAIN;
        if (got > 0)
            deliver(taken_.constData(), got);
        // Less than a full chunk: the kernel held no more.
        if (got < taken_.size())
            return true;
    }
    return true;
}

int NETComm::deviceHeld() {
    if (remote_.isActive()) {
        remote_.drain();
        return 0;
    }
    return static_cast<int>(port_.bytesAvailable()) + kernelInputCount(port_);
}

void NETComm::deviceThresholdChanged() {
    if (bytesWanted())
        setPollOnly(false);
    else
        stopPacing();
}

void NETComm::setPollOnly(bool pollOnly) {
    if (pollOnly) {
        // Qt stops listening until asked. Its watch stays off from one
        // drain to the next, as the drain's wait for bytes reads without it:
        // each time it is turned on or off, the event loop rebuilds what it
        // waits on.
        pollOnly_ = true;
        stopQtReading(port_);
        return;
    }
    if (!pollOnly_)
        return;
    pollOnly_ = false;
    pollOnlyEnd_.stop();
    port_.setReadBufferSize(0);
    if (port_.isOpen())
        takeFromQt();
}

void NETComm::startPacing() {
    pacing_ = true;
    stopQtReading(port_);
    paceTimer_.start();
}

void NETComm::stopPacing() {
    if (!pacing_)
        return;
    pacing_ = false;
    paceTimer_.stop();
    if (pollOnly_ || !port_.isOpen())
        return;
    // Qt listens again (a new read buffer size turns its watch back on).
    port_.setReadBufferSize(0);
    takeFromQt();
}

void NETComm::onFrameTick() {
    ++pacedReads_;
    const qint64 before = bytesTaken_;
    readKernel();
    // A frame without a byte: the stream has stopped, and what comes next
    // (a reply, a hang-up) is heard as it comes.
    if (bytesTaken_ == before || !bytesWanted())
        stopPacing();
}

void NETComm::deviceDiscard() {
    if (remote_.isActive()) {
        remote_.discard();
        return;
    }
    // Qt's buffer, then the kernel's queue (clear() flushes it, and in Qt
    // 6.4 empties Qt's buffer too).
    if (const qint64 held = port_.bytesAvailable(); held > 0)
        port_.skip(held);
    port_.clear(QSerialPort::Input);
}

void NETComm::onReadyRead() {
    ++wakeUps_;
    if (qtHeld())
        return;
    const bool stillComing = lastTaken_.isValid() && lastTaken_.elapsed() < readFrame().count();
    takeFromQt();
    if (stillComing && bytesWanted() && port_.isOpen())
        startPacing();
}

void NETComm::takeFromQt() {
    // A read, even of nothing, also has Qt listen again: wanted, except
    // while reading only when polled or once a frame.
    if (qtHeld() && port_.bytesAvailable() == 0)
        return;
    // Copied out rather than taken as a QByteArray: that would take Qt's
    // whole read chunk (32 KiB) with it, and Qt would allocate a new one for
    // the next few hundred bytes, at every poll.
    const qint64 held = std::max<qint64>(port_.bytesAvailable(), 1);
    if (taken_.size() < held)
        taken_.resize(held);
    const qint64 got = port_.read(taken_.data(), held);
    // The read that emptied Qt's buffer has turned its watch back on.
    if (pacing_)
        stopQtReading(port_);
    if (got > 0)
        deliver(taken_.constData(), got);
}

void NETComm::deliver(const char* bytes, qint64 count) {
    recoveriesWithoutData_ = 0;
    lastTaken_.start();
    bytesTaken_ += count;
    // Read once a frame, the bytes came back to back since the last read.
    receive(bytes, count, pacing_ ? byteTime_ : std::chrono::nanoseconds{});
}

void NETComm::onError(QSerialPort::SerialPortError error) {
    if (!port_.isOpen() || quiet_)
        return;
    // NoError comes with every open, TimeoutError from a wait that found
    // nothing, UnsupportedOperationError from modem-line calls on a
    // pseudo-terminal: none of them ends the session.
    if (error != QSerialPort::ReadError && error != QSerialPort::ResourceError)
        return;
    // Qt 6.4 reports a read that finds nothing as an error, chosen by
    // whatever errno was left behind, and its text is as stale. Whether the
    // line is down, the line itself says.
    if (const std::optional<QString> down = lineDownReason(probeLine(port_.handle(), device_))) {
        lose(*down);
        return;
    }
    ++spuriousErrors_;
    port_.clearError();
    // As a ResourceError, that empty read has also turned Qt's reader off.
    if (!qtHeld() && !qtIsReading(port_))
        recoverReader();
}

void NETComm::recoverReader() {
    if (++recoveriesWithoutData_ > kMaxRecoveriesWithoutData) {
        lose(QStringLiteral("the port keeps failing to read"));
        return;
    }
    ++recoveries_;
    if (restartReader_(port_))
        return;
    // Closing lowers DTR on most adapters, which resets some boards: only
    // when Qt will not read again any other way.
    if (!reopenQuietly())
        lose(QStringLiteral("the port could not be opened again"));
}

bool NETComm::reopenQuietly() {
    quiet_ = true;
    port_.close();
    const bool reopened = port_.open(QIODevice::ReadWrite);
    port_.clearError();
    quiet_ = false;
    if (reopened)
        setModemLines();
    return reopened;
}

OpenResult NETComm::openRemote(const QString& url, const LineSettings& line) {
    const std::optional<RemoteAddress> address = parseRemoteAddress(url);
    if (!address)
        return {
            OpenFailure::BadAddress, url,
            QStringLiteral("not an address of the form rfc2217://HOST:PORT or tcp://HOST:PORT")};
    remote_.open(*address, line);
    OpenResult result{OpenFailure::None, address->url(), {}};
    result.pending = true;
    return result;
}

void NETComm::connectRemote() {
    connect(&remote_, &RemoteLine::openFinished, this, &NETComm::finishOpen);
    connect(&remote_, &RemoteLine::received, this,
            [this](const QByteArray& data) { receive(data.constData(), data.size()); });
    connect(&remote_, &RemoteLine::lost, this, &NETComm::lose);
}

} // namespace veltrane
