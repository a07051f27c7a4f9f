#pragma once

#include "link/linesettings.h"
#include "link/remoteaddress.h"
#include "link/rfc2217codec.h"
#include "link/serialcontrol.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

namespace veltrane {

// A serial line on another machine, reached over TCP (see RemoteAddress):
// the transport under NETComm for ports whose device is a URL. It connects
// without blocking and reports the outcome once; while open it hands over
// board data, sends bytes, flushes and notices a connection that drops.
class RemoteLine final : public QObject {
    Q_OBJECT

public:
    // Connecting and setting up the line take no longer than this, unless
    // set otherwise.
    static constexpr int kOpenTimeoutMs = 3000;
    // A raw server that turns a connection away (another client holds the
    // port) says so and closes at once; a raw open waits this long for it.
    static constexpr int kRawSettleMs = 250;
    // A flush that the server has not confirmed after this long stops
    // holding back data.
    static constexpr int kPurgeTimeoutMs = 3000;

    explicit RemoteLine(QObject* parent = nullptr);
    ~RemoteLine() override;

    // How long an open may take; for the opens that follow.
    void setOpenTimeout(int ms) { openTimeoutMs_ = ms; }
    int openTimeout() const { return openTimeoutMs_; }

    // Starts connecting and setting up; `openFinished` comes once, and never
    // before this returns. Only while closed.
    void open(const RemoteAddress& address, const LineSettings& line);
    // Ends the connection after sending what was written; an open under way
    // ends without an outcome.
    void close();

    // Opening, open, or dropped and not closed yet.
    bool isActive() const { return state_ != State::Closed; }
    bool isOpen() const { return state_ == State::Open; }

    // Sends board bytes. Only while open.
    void write(const QByteArray& bytes);
    // Hands over through `received` whatever has arrived.
    void drain();
    // Throws away what has arrived and what is still on its way: the server
    // is asked to purge its buffer, and data is dropped until it confirms.
    // Over a raw connection only what has arrived can be dropped. The
    // console's operations flush this way before every request, so the purge
    // request goes out ahead of the command on the same stream.
    void discard();

    // How many flushes the server has not confirmed yet (for tests).
    int purgesOutstanding() const { return purges_; }

signals:
    void openFinished(const veltrane::OpenResult& result);
    void received(const QByteArray& data);
    // The open connection went away; comes once, before close().
    void lost(const QString& reason);

private:
    enum class State { Closed, Connecting, Negotiating, Settling, Open, Down };

    bool telnet() const { return address_.kind == RemoteAddress::Kind::Rfc2217; }
    bool opening() const {
        return state_ == State::Connecting || state_ == State::Negotiating ||
               state_ == State::Settling;
    }

    void onConnected();
    void onReadyRead();
    void onDisconnected();
    void onError(QAbstractSocket::SocketError error);
    void onOpenTimeout();

    void takeIn(const QByteArray& bytes);
    void takeData(QByteArrayView data);
    void takeEvent(const TelnetEvent& event);
    void sendLineSettings();
    void checkReply(ComPortCommand command, const QByteArray& value);
    void finishIfReady();
    void succeed();
    void fail(OpenFailure failure, const QString& reason);
    void drop(const QString& reason);
    // Why the server closed a connection that was still opening.
    QString closedReason() const;
    void tuneSocket();
    void sendRaw(const QByteArray& bytes);
    void startPurge();
    void pullKernel();

    State state_ = State::Closed;
    int openTimeoutMs_ = kOpenTimeoutMs;
    RemoteAddress address_;
    LineSettings line_;
    QTcpSocket socket_;
    Rfc2217Codec codec_;
    Rfc2217Codec::Decoded decoded_;
    QTimer openTimer_;
    QTimer settleTimer_;
    QTimer purgeTimer_;

    // What the server sent before the line was open: never board data, but
    // read for why it closed the connection.
    QByteArray early_;
    bool optionsAsked_ = false;
    bool settingsSent_ = false;
    // Line-setting replies still awaited, one bit per ComPortCommand.
    unsigned repliesAwaited_ = 0;
    int purges_ = 0;
    bool dropping_ = false;
    // An outcome found inside open() is given only after it returns.
    bool inOpen_ = false;
};

} // namespace veltrane
