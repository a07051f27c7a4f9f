#pragma once

#include "cli/arguments.h"
#include "cli/output.h"
#include "encoder/lineoutput.h"
#include "link/linetap.h"
#include "scan/scanreport.h"
#include "wire/commands.h"
#include "wire/linestate.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <functional>
#include <optional>

namespace veltrane {
class SerialControl;
struct OpenResult;
} // namespace veltrane

namespace veltrane::cli {

// How a run ends; the program's exit status.
namespace status {
inline constexpr int kDone = 0;
inline constexpr int kOutputFailed = 1;
inline constexpr int kUsage = 2;
inline constexpr int kOpenFailed = 3;
inline constexpr int kTimeout = 4;
inline constexpr int kPortLost = 5;
inline constexpr int kVerifyFailed = 6;
// Everything else went well, but replies were lost on the way in: the
// input buffer was full (the host stalled behind a network port, or read
// too slowly), so what was written has gaps.
inline constexpr int kRepliesLost = 7;
} // namespace status

// One run of a command that talks to the board, on the event loop: opens the
// port, stops both of the board's streams (a session before may have left
// one on) and waits for the line to go quiet, then sends each request as
// the console sends it (the operation's stops, a flush, the receive armed
// for the reply, then its own bytes one at a time, all from the one table
// of operations), takes every reply through the control's data event, and
// writes what came to `outFd`. A request that could be answered by bytes of
// before (a write's answer, a reply that never came whole) waits for quiet
// again. Each awaited reply has --timeout to come whole, counted from the
// last byte that came. A mode started on the board (continuous scanning,
// the encoder stream) is stopped before the end, whatever ends the run,
// unless the port has gone.
class Session : public QObject {
    Q_OBJECT

public:
    Session(const Invocation& invocation, SerialControl& comm, int outFd, int errFd,
            QObject* parent = nullptr);
    ~Session() override;

    // Opens the port and sends the first request. Call it from the event
    // loop: the run may end inside it.
    void start();
    // SIGINT or SIGTERM: stop the board's mode and end with status 0.
    void interrupt();

    bool isFinished() const { return finished_; }

signals:
    // Raised once, after the port is closed.
    void finished(int status);

private:
    enum class Awaiting { Nothing, Open, Quiet, Value, Record, Frame, Lines };

    void opened(const OpenResult& result);
    void runCommand();
    // Sends one operation as the console does, then awaits `what` for `ms`
    // (0: however long): at once, or once the line is quiet.
    void request(Operation operation, Awaiting what, int ms, std::uint8_t address = 0,
                 std::uint8_t data = 0);
    void sendOwn(Operation operation, std::uint8_t address = 0, std::uint8_t data = 0);
    // Runs `then` once the line has been quiet; says so when it never was.
    void settle(std::function<void()> then);
    void awaitReply(Awaiting what, int ms);

    void onPortEvent();
    void onTimeout();
    void onPortLost(const QString& reason);
    void onInputDropped(qint64 bytes, qint64 replies);

    void takeValue(std::uint8_t value);
    // A record, with when its last byte came off the line.
    void takeRecord(const QByteArray& block, LineClock::time_point at);
    void takeFrame(const QByteArray& block);
    void takeLines(const QByteArray& bytes);
    void verifyWrite();

    // Writes to standard output; false when the run ended because of it.
    bool emitOut(QByteArrayView bytes);
    void say(const QString& message);
    int replySize() const;
    void finish(int status, bool writePartialLine = true);

    Invocation inv_;
    SerialControl& comm_;
    int outFd_;
    int errFd_;
    QByteArray SendBuf_{1, '\0'}; // every command byte passes through it
    QString device_;              // what the port opened

    Awaiting awaiting_ = Awaiting::Nothing;
    std::optional<Operation> stopMode_; // sent at the end while the board streams
    bool verifying_ = false;
    LineState line_;
    bool lost_ = false;      // replies gave way in a full input buffer
    bool stopsSent_ = false; // the session's stops went out for the first request
    QTimer replyTimer_;
    std::optional<LineClock::time_point> firstRequestAt_;
    int taken_ = 0; // records, frames or lines written so far
    RegLabels RegLabel_;
    EncoderLines lines_;
    bool finished_ = false;
};

} // namespace veltrane::cli
