#include "link/remoteline.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

Q_LOGGING_CATEGORY(lcRemote, "veltrane.link.remote", QtWarningMsg)

namespace veltrane {

namespace {

// A link that dies without a word (a cable pulled between two switches, a
// host that lost power) is found by keep-alive probes while the line is
// quiet, and by the retransmission limit while a command waits to go out.
constexpr int kKeepIdleSeconds = 5;
constexpr int kKeepIntervalSeconds = 2;
constexpr int kKeepCount = 3;
constexpr unsigned kUserTimeoutMs = 10000;

// What is kept of the server's words before the line opened.
constexpr qsizetype kEarlyBytes = 512;

constexpr unsigned bit(ComPortCommand command) {
    return 1u << static_cast<unsigned>(command);
}

std::uint8_t parityCode(Parity parity) {
    switch (parity) {
    case Parity::None:
        return comport::kParityNone;
    case Parity::Odd:
        return comport::kParityOdd;
    case Parity::Even:
        return comport::kParityEven;
    case Parity::Mark:
        return comport::kParityMark;
    case Parity::Space:
        return comport::kParitySpace;
    }
    return comport::kParityNone;
}

std::uint8_t stopCode(StopBits stop) {
    switch (stop) {
    case StopBits::One:
        return comport::kStopOne;
    case StopBits::OneAndHalf:
        return comport::kStopOneAndHalf;
    case StopBits::Two:
        return comport::kStopTwo;
    }
    return comport::kStopOne;
}

// The printable part of what a server said, on one line.
QString serverText(const QByteArray& bytes) {
    QString text;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F)
            text.append(QChar(u));
        else if ((u == '\r' || u == '\n') && !text.endsWith(u' '))
            text.append(u' ');
    }
    return text.simplified();
}

} // namespace

RemoteLine::RemoteLine(QObject* parent) : QObject(parent) {
    openTimer_.setSingleShot(true);
    settleTimer_.setSingleShot(true);
    purgeTimer_.setSingleShot(true);
    connect(&openTimer_, &QTimer::timeout, this, &RemoteLine::onOpenTimeout);
    connect(&settleTimer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Settling)
            succeed();
    });
    connect(&purgeTimer_, &QTimer::timeout, this, [this] {
        if (purges_ > 0)
            qCWarning(lcRemote) << address_.url() << "did not confirm a flush; taking data again";
        purges_ = 0;
    });
    connect(&socket_, &QTcpSocket::connected, this, &RemoteLine::onConnected);
    connect(&socket_, &QTcpSocket::readyRead, this, &RemoteLine::onReadyRead);
    connect(&socket_, &QTcpSocket::disconnected, this, &RemoteLine::onDisconnected);
    connect(&socket_, &QTcpSocket::errorOccurred, this, &RemoteLine::onError);
}

RemoteLine::~RemoteLine() {
    // The stop bytes written as the window closes must still go out.
    close();
}

void RemoteLine::open(const RemoteAddress& address, const LineSettings& line) {
    if (state_ != State::Closed)
        return;
    address_ = address;
    line_ = line;
    codec_ = Rfc2217Codec();
    decoded_.clear();
    early_.clear();
    optionsAsked_ = false;
    settingsSent_ = false;
    repliesAwaited_ = 0;
    purges_ = 0;
    state_ = State::Connecting;
    openTimer_.start(openTimeoutMs_);
    inOpen_ = true;
    socket_.connectToHost(address.host, address.port);
    inOpen_ = false;
}

void RemoteLine::close() {
    if (state_ == State::Closed)
        return;
    openTimer_.stop();
    settleTimer_.stop();
    purgeTimer_.stop();
    state_ = State::Closed;
    if (socket_.state() == QAbstractSocket::ConnectedState) {
        socket_.flush();
        // A connection closed with unread bytes ends in a reset, which may
        // throw away what flush() has just handed to the kernel: read them
        // first.
        const int fd = static_cast<int>(socket_.socketDescriptor());
        char sink[4096];
        while (fd >= 0 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
    }
    // abort() rather than disconnectFromHost(): nothing may come back from
    // this connection once the port is closed, and the kernel still sends
    // what it was given before the connection's end.
    socket_.abort();
}

void RemoteLine::write(const QByteArray& bytes) {
    if (state_ != State::Open || bytes.isEmpty())
        return;
    sendRaw(telnet() ? Rfc2217Codec::escape(bytes) : bytes);
}

void RemoteLine::drain() {
    if (state_ != State::Open)
        return;
    pullKernel();
    onReadyRead();
}

void RemoteLine::discard() {
    if (state_ != State::Open)
        return;
    // What has arrived is dropped unseen; a purge confirmation among it
    // still counts.
    dropping_ = true;
    pullKernel();
    onReadyRead();
    dropping_ = false;
    startPurge();
}

void RemoteLine::pullKernel() {
    // Qt takes bytes from the kernel only when the event loop tells it they
    // are there; a flush must also reach those that came since. With no
    // time to wait this only reads what is there, through Qt's own path.
    if (socket_.state() == QAbstractSocket::ConnectedState)
        socket_.waitForReadyRead(0);
}

void RemoteLine::startPurge() {
    if (!telnet())
        return;
    ++purges_;
    purgeTimer_.start(kPurgeTimeoutMs);
    sendRaw(Rfc2217Codec::purgeData(comport::kPurgeReceive));
}

void RemoteLine::sendRaw(const QByteArray& bytes) {
    // Written in one piece per turn of the event loop: Qt sends its buffer
    // when control returns there, so the bytes of one operation leave
    // together.
    qCDebug(lcRemote) << "to" << address_.url() << bytes.toHex(' ');
    socket_.write(bytes);
}

void RemoteLine::tuneSocket() {
    socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    socket_.setSocketOption(QAbstractSocket::KeepAliveOption, 1);
    const qintptr fd = socket_.socketDescriptor();
    if (fd < 0)
        return;
    const int fdi = static_cast<int>(fd);
    const int idle = kKeepIdleSeconds;
    const int interval = kKeepIntervalSeconds;
    const int count = kKeepCount;
    const unsigned userTimeout = kUserTimeoutMs;
    ::setsockopt(fdi, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fdi, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fdi, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    ::setsockopt(fdi, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

void RemoteLine::onConnected() {
    if (state_ != State::Connecting)
        return;
    tuneSocket();
    if (telnet()) {
        // A telnet server speaks first; nothing goes out until it has, so a
        // raw server at the address never hears telnet bytes meant for the
        // line.
        state_ = State::Negotiating;
    } else {
        state_ = State::Settling;
        settleTimer_.start(kRawSettleMs);
    }
}

void RemoteLine::onReadyRead() {
    if (state_ == State::Closed || state_ == State::Connecting || state_ == State::Down)
        return;
    const qint64 available = socket_.bytesAvailable();
    if (available <= 0)
        return;
    takeIn(socket_.read(available));
}

void RemoteLine::takeIn(const QByteArray& bytes) {
    qCDebug(lcRemote) << "from" << address_.url() << bytes.toHex(' ');
    if (!telnet()) {
        takeData(bytes);
        return;
    }
    decoded_.clear();
    codec_.decode(bytes, decoded_);
    if (!decoded_.answer.isEmpty())
        sendRaw(decoded_.answer);
    if (state_ == State::Negotiating) {
        if (codec_.dataBeforeTelnet()) {
            fail(OpenFailure::NotSerialServer,
                 QStringLiteral("the server does not offer RFC 2217"));
            return;
        }
        if (!optionsAsked_ && codec_.heardTelnet()) {
            optionsAsked_ = true;
            sendRaw(codec_.requestOptions());
        }
    }
    // Data and events in the order they came: a purge's confirmation splits
    // the bytes before it (dropped) from those after it (kept).
    qsizetype from = 0;
    for (const TelnetEvent& event : decoded_.events) {
        if (event.dataOffset > from)
            takeData(QByteArrayView(decoded_.data).sliced(from, event.dataOffset - from));
        from = event.dataOffset;
        takeEvent(event);
        if (state_ == State::Closed)
            return;
    }
    if (decoded_.data.size() > from)
        takeData(QByteArrayView(decoded_.data).sliced(from));
}

void RemoteLine::takeData(QByteArrayView data) {
    if (state_ == State::Open) {
        if (purges_ == 0 && !dropping_)
            emit received(data.toByteArray());
        return;
    }
    if (early_.size() < kEarlyBytes)
        early_.append(data.first(std::min(data.size(), kEarlyBytes - early_.size())));
}

void RemoteLine::takeEvent(const TelnetEvent& event) {
    switch (event.kind) {
    case TelnetEvent::Kind::ComPortOn:
        if (state_ == State::Negotiating)
            sendLineSettings();
        break;
    case TelnetEvent::Kind::ComPortOff:
        if (opening())
            fail(OpenFailure::NotSerialServer,
                 QStringLiteral("the server does not offer RFC 2217"));
        break;
    case TelnetEvent::Kind::ComPort: {
        if (event.code < comport::kServerCode)
            break;
        const auto command = static_cast<ComPortCommand>(event.code - comport::kServerCode);
        if (command == ComPortCommand::PurgeData) {
            if (purges_ > 0 && --purges_ == 0)
                purgeTimer_.stop();
            finishIfReady();
        } else if (state_ == State::Negotiating) {
            checkReply(command, event.value);
        }
        break;
    }
    }
}

void RemoteLine::sendLineSettings() {
    if (settingsSent_)
        return;
    settingsSent_ = true;
    QByteArray out;
    out += Rfc2217Codec::setBaudrate(static_cast<std::uint32_t>(line_.baud));
    out += Rfc2217Codec::setDatasize(static_cast<std::uint8_t>(line_.dataBits));
    out += Rfc2217Codec::setParity(parityCode(line_.parity));
    out += Rfc2217Codec::setStopsize(stopCode(line_.stopBits));
    out += Rfc2217Codec::setControl(comport::kNoFlowControl);
    out += Rfc2217Codec::setControl(comport::kNoInboundFlowControl);
    // RTS low, as on a local port. Not awaited: ser2net does not answer it
    // on a line without modem control.
    out += Rfc2217Codec::setControl(comport::kRtsOff);
    sendRaw(out);
    repliesAwaited_ = bit(ComPortCommand::SetBaudrate) | bit(ComPortCommand::SetDatasize) |
                      bit(ComPortCommand::SetParity) | bit(ComPortCommand::SetStopsize);
    // Opening flushes: what the board sent before now, and what the server
    // held from before the connection, is nobody's reply.
    startPurge();
}

void RemoteLine::checkReply(ComPortCommand command, const QByteArray& value) {
    QByteArray expected;
    QString what;
    switch (command) {
    case ComPortCommand::SetBaudrate: {
        expected = Rfc2217Codec::setBaudrate(static_cast<std::uint32_t>(line_.baud)).mid(4, 4);
        what = QStringLiteral("%1 baud").arg(line_.baud);
        break;
    }
    case ComPortCommand::SetDatasize:
        expected = QByteArray(1, static_cast<char>(line_.dataBits));
        what = QStringLiteral("%1 data bits").arg(line_.dataBits);
        break;
    case ComPortCommand::SetParity:
        expected = QByteArray(1, static_cast<char>(parityCode(line_.parity)));
        what = QStringLiteral("the parity");
        break;
    case ComPortCommand::SetStopsize:
        expected = QByteArray(1, static_cast<char>(stopCode(line_.stopBits)));
        what = QStringLiteral("the stop bits");
        break;
    default:
        return;
    }
    if ((repliesAwaited_ & bit(command)) == 0)
        return;
    repliesAwaited_ &= ~bit(command);
    if (value != expected) {
        fail(OpenFailure::BadSettings, QStringLiteral("the server did not take %1").arg(what));
        return;
    }
    finishIfReady();
}

// The line is open once the server has taken every setting and confirmed
// the opening flush; ser2net confirms the flush first.
void RemoteLine::finishIfReady() {
    if (state_ == State::Negotiating && settingsSent_ && repliesAwaited_ == 0 && purges_ == 0)
        succeed();
}

void RemoteLine::succeed() {
    openTimer_.stop();
    settleTimer_.stop();
    early_.clear();
    state_ = State::Open;
    // A raw server's words before now (bytes it held from before the
    // connection) are dropped, as the opening flush drops them over telnet.
    if (!telnet())
        socket_.skip(socket_.bytesAvailable());
    const OpenResult result{OpenFailure::None, address_.url(), {}};
    emit openFinished(result);
}

void RemoteLine::fail(OpenFailure failure, const QString& reason) {
    if (!opening())
        return;
    close();
    const OpenResult result{failure, address_.url(), reason};
    qCDebug(lcRemote) << "open failed:" << result.device << reason;
    if (inOpen_) {
        QMetaObject::invokeMethod(
            this, [this, result] { emit openFinished(result); }, Qt::QueuedConnection);
        return;
    }
    emit openFinished(result);
}

void RemoteLine::drop(const QString& reason) {
    if (state_ != State::Open)
        return;
    state_ = State::Down;
    purgeTimer_.stop();
    purges_ = 0;
    emit lost(reason);
}

QString RemoteLine::closedReason() const {
    const QString said = serverText(early_);
    if (said.contains(QStringLiteral("in use"), Qt::CaseInsensitive))
        return QStringLiteral("in use");
    if (!said.isEmpty())
        return QStringLiteral("the server closed the connection: \"%1\"").arg(said);
    return QStringLiteral("the server closed the connection");
}

void RemoteLine::onDisconnected() {
    if (state_ == State::Open) {
        drop(QStringLiteral("the server closed the connection"));
        return;
    }
    if (!opening())
        return;
    // Read what came with the end: it may say why.
    if (socket_.bytesAvailable() > 0)
        onReadyRead();
    if (!opening())
        return;
    const QString reason = closedReason();
    fail(reason == QStringLiteral("in use") ? OpenFailure::Busy : OpenFailure::Other, reason);
}

void RemoteLine::onError(QAbstractSocket::SocketError error) {
    // A wait of no time that found nothing says so as a timeout; the
    // connection is fine.
    if (error == QAbstractSocket::SocketTimeoutError)
        return;
    if (state_ == State::Open) {
        if (error == QAbstractSocket::RemoteHostClosedError)
            return; // disconnected() follows and says so
        // A link that died without a word ends here, when keep-alive or the
        // retransmission limit gives up.
        drop(error == QAbstractSocket::NetworkError
                 ? QStringLiteral("the connection broke off (%1)").arg(socket_.errorString())
                 : socket_.errorString());
        return;
    }
    if (!opening())
        return;
    switch (error) {
    case QAbstractSocket::RemoteHostClosedError:
        onDisconnected();
        break;
    case QAbstractSocket::ConnectionRefusedError:
        fail(OpenFailure::Unreachable, QStringLiteral("connection refused"));
        break;
    case QAbstractSocket::HostNotFoundError:
        fail(OpenFailure::Unreachable, QStringLiteral("no such host"));
        break;
    default:
        fail(OpenFailure::Unreachable, socket_.errorString());
        break;
    }
}

void RemoteLine::onOpenTimeout() {
    if (!opening())
        return;
    if (state_ == State::Negotiating && codec_.heardTelnet() && !codec_.comPortOn()) {
        fail(OpenFailure::NotSerialServer, QStringLiteral("the server does not offer RFC 2217"));
        return;
    }
    if (state_ == State::Negotiating || state_ == State::Settling) {
        // Connected, but the line never came: a server that holds a client
        // of the port queues or ignores the next one.
        fail(OpenFailure::NotSerialServer,
             QStringLiteral("the server took the connection but did not set up the line "
                            "within %1 ms; another client may hold the port")
                 .arg(openTimeoutMs_));
        return;
    }
    fail(OpenFailure::Unreachable, QStringLiteral("no answer within %1 ms").arg(openTimeoutMs_));
}

} // namespace veltrane
