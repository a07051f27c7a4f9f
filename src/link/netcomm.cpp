#include "netcomm.h"

#include "portmap.h"

#include <QFileInfo>
#include <QVarLengthArray>

#include <cerrno>
#include <poll.h>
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

} // namespace

NETComm::NETComm(QObject* parent)
    : NETComm([](int port) { return PortMap().device(port); }, parent) {}

NETComm::NETComm(Resolver resolve, QObject* parent)
    : SerialControl(parent), resolve_(std::move(resolve)) {
    connect(&port_, &QSerialPort::readyRead, this, &NETComm::onReadyRead);
    connect(&port_, &QSerialPort::errorOccurred, this, &NETComm::onError);
    connectRemote();
}

NETComm::~NETComm() {
    if (port_.isOpen()) {
        // The stop bytes written as the window closes must still go out.
        port_.flush();
        port_.close();
    }
}

OpenResult NETComm::deviceOpen(int port, const LineSettings& line) {
    const std::optional<QString> device = resolve_(port);
    if (!device)
        return {OpenFailure::NoDevice, {}, QStringLiteral("No serial device for Comm%1").arg(port)};
    if (isRemoteDevice(*device))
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
        const OpenResult failed{classify(port_.error(), *device), *device, port_.errorString()};
        port_.clearError();
        return failed;
    }
    return {OpenFailure::None, *device, {}};
}

void NETComm::deviceClose() {
    if (remote_.isActive()) {
        remote_.close();
        return;
    }
    port_.flush();
    port_.close();
    port_.clearError();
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

template <typename Sink> void NETComm::readKernel(Sink sink) {
    // The descriptor is non-blocking, so this stops at EAGAIN.
    const int fd = port_.handle();
    if (fd < 0)
        return;
    QVarLengthArray<char, 4096> chunk(buffersize());
    for (;;) {
        const ssize_t n = ::read(fd, chunk.data(), static_cast<size_t>(chunk.size()));
        if (n <= 0)
            break;
        sink(chunk.constData(), n);
        if (n < chunk.size())
            break;
    }
}

void NETComm::deviceDrain() {
    if (remote_.isActive()) {
        remote_.drain();
        return;
    }
    onReadyRead();
    // Bytes the kernel holds that Qt has not been woken for yet are waiting
    // too.
    readKernel([this](const char* data, qsizetype size) { receive(data, size); });
}

void NETComm::deviceDiscard() {
    if (remote_.isActive()) {
        remote_.discard();
        return;
    }
    // clear() empties Qt's buffer and has the kernel flush its own; where
    // the kernel cannot, what it holds is read and dropped.
    if (!port_.clear(QSerialPort::Input))
        readKernel([](const char*, qsizetype) {});
}

void NETComm::onReadyRead() {
    const qint64 available = port_.bytesAvailable();
    if (available <= 0)
        return;
    const QByteArray bytes = port_.read(available);
    receive(bytes.constData(), bytes.size());
}

void NETComm::onError(QSerialPort::SerialPortError error) {
    if (!port_.isOpen())
        return;
    switch (error) {
    case QSerialPort::ReadError:
        // Qt 6.4 reports any read that finds nothing as a read error, with
        // whatever errno was left behind, also when the bytes it was woken
        // for were taken by deviceDrain() first. Only a line that has hung
        // up or gone is lost.
        if (!lineIsDown()) {
            port_.clearError();
            break;
        }
        [[fallthrough]];
    case QSerialPort::ResourceError:
        // Qt's error text is stale here (it names whatever failed last, often
        // a modem-line call); say what the user can see instead.
        lose(QFileInfo::exists(device_) ? QStringLiteral("the line hung up")
                                        : QStringLiteral("the device was removed"));
        break;
    default:
        // NoError comes with every open; modem-line calls fail on a
        // pseudo-terminal while the port works. Neither ends the session.
        break;
    }
}

bool NETComm::lineIsDown() const {
    pollfd line{port_.handle(), POLLIN, 0};
    if (line.fd < 0 || ::poll(&line, 1, 0) < 0)
        return true;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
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
