#include "cli/session.h"

#include "cli/porttext.h"
#include "cli/replyoutput.h"
#include "link/serialcontrol.h"
#include "wire/line.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

namespace veltrane::cli {

namespace {

// How long past --timeout the outcome of an open is awaited.
constexpr int kOpenOutcomeGraceMs = 1000;

} // namespace

Session::Session(const Invocation& invocation, SerialControl& comm, int outFd, int errFd,
                 QObject* parent)
    : QObject(parent), inv_(invocation), comm_(comm), outFd_(outFd), errFd_(errFd) {
    SPIRegsLoad(RegLabel_);
    replyTimer_.setSingleShot(true);
    connect(&replyTimer_, &QTimer::timeout, this, &Session::onTimeout);
    connect(&comm_, &SerialControl::PortEvent, this, &Session::onPortEvent);
    connect(&comm_, &SerialControl::portLost, this, &Session::onPortLost);
    connect(&comm_, &SerialControl::inputDropped, this, &Session::onInputDropped);
}

Session::~Session() = default;

void Session::start() {
    // Interrupted before it began: nothing to open.
    if (finished_)
        return;
    comm_.setBuffersize(line::kBufferSize);
    comm_.setSettings(
        QString::fromLatin1(line::kSettings.data(), qsizetype(line::kSettings.size())));
    const OpenResult result = comm_.setIsopen(true);
    if (result.pending) {
        // A port on another machine opens without blocking; its outcome
        // comes once, and has --timeout to come.
        connect(&comm_, &SerialControl::openFinished, this, &Session::opened);
        // The port gives its own outcome within --timeout, saying why it
        // did not open; this only guards against one that never comes.
        awaitReply(Awaiting::Open, inv_.timeoutMs + kOpenOutcomeGraceMs);
        return;
    }
    opened(result);
}

void Session::opened(const OpenResult& result) {
    if (finished_)
        return;
    replyTimer_.stop();
    awaiting_ = Awaiting::Nothing;
    if (!result.ok()) {
        const QString group =
            result.device.isEmpty() ? QString() : QFileInfo(result.device).group();
        say(openFailureText(*inv_.port, result, group));
        finish(status::kOpenFailed);
        return;
    }
    device_ = result.device;
    comm_.setInputlength(0);
    comm_.setOncommreceivethreshold(0);
    // Nobody knows what the board is doing: a session before may have left
    // continuous scanning or the encoder stream on. Both stop, and what they
    // sent before the stop drains away before the first request.
    // These stops are the first request's own.
    line_.opened();
    sendOwn(Operation::ScanOff);
    sendOwn(Operation::EncoderOff);
    stopsSent_ = true;
    settle([this] { runCommand(); });
}

void Session::sendOwn(Operation operation, std::uint8_t address, std::uint8_t data) {
    // One byte at a time, as the console writes them.
    const CommandBytes own = ownBytes(operation, address, data);
    for (const std::uint8_t byte : own.span()) {
        SendBuf_[0] = static_cast<char>(byte);
        comm_.setOutput(SendBuf_);
    }
    line_.sent(operation);
}

void Session::settle(std::function<void()> then) {
    if (!line_.mustSettle()) {
        then();
        return;
    }
    awaiting_ = Awaiting::Quiet;
    replyTimer_.stop();
    comm_.settle(kQuietAfterStop, kQuietLimit, [this, then = std::move(then)](bool wentQuiet) {
        if (finished_)
            return;
        awaiting_ = Awaiting::Nothing;
        line_.settled(wentQuiet);
        if (!wentQuiet)
            say(QStringLiteral("the board kept sending for %1 ms after it was told to stop; "
                               "going on")
                    .arg(kQuietLimit.count()));
        then();
    });
}

void Session::runCommand() {
    switch (inv_.command) {
    case Command::Ports:
    case Command::Replay: // a run of its own (cli/replayrun.h)
        finish(status::kDone);
        return;
    case Command::Read:
        request(Operation::ReadReg, Awaiting::Value, inv_.timeoutMs, inv_.address);
        return;
    case Command::Write:
        // Done once its bytes are out and the line has gone quiet. The board
        // may answer with a byte; a read back waits for the quiet too, so
        // that byte is never taken for the value read.
        request(Operation::WriteReg, Awaiting::Nothing, 0, inv_.address, inv_.value);
        return;
    case Command::Scan:
        if (inv_.continuous)
            stopMode_ = Operation::ScanOff;
        request(inv_.continuous ? Operation::ScanOn : Operation::SingleScan, Awaiting::Record,
                inv_.timeoutMs);
        return;
    case Command::Frame:
        request(Operation::Frame, Awaiting::Frame, inv_.timeoutMs);
        return;
    case Command::Encoder:
        stopMode_ = Operation::EncoderOff;
        // Following waits for lines however long the board is quiet.
        request(Operation::EncoderOn, Awaiting::Lines, inv_.follow ? 0 : inv_.timeoutMs);
        return;
    }
}

void Session::request(Operation operation, Awaiting what, int ms, std::uint8_t address,
                      std::uint8_t data) {
    const OperationBytes& op = operationBytes(operation);
    if (!std::exchange(stopsSent_, false)) {
        if (op.scanOffFirst)
            sendOwn(Operation::ScanOff);
        if (op.encoderOffFirst)
            sendOwn(Operation::EncoderOff);
    }
    settle([this, operation, what, ms, address, data] {
        // Whatever came before belongs to no request of ours: a late or
        // short reply is dropped here, never taken for this one.
        comm_.flushInput();
        const int reply = operationBytes(operation).replyLength;
        if (reply == kLinesReply) {
            // Lines come without a length: every byte raises the event, and
            // a read takes everything waiting, as text one byte a character.
            comm_.setInputlength(0);
            comm_.setOncommreceivethreshold(1);
            comm_.setInputmode(InputMode::Text);
        } else {
            comm_.setInputlength(reply);
            comm_.setOncommreceivethreshold(reply);
            comm_.setInputmode(InputMode::Binary);
        }
        if (!firstRequestAt_)
            firstRequestAt_ = LineClock::now();
        sendOwn(operation, address, data);
        if (operation == Operation::WriteReg) {
            if (inv_.verify) {
                verifyWrite();
                return;
            }
            // The port closes only once the line has been quiet: a server
            // that closes the device with the connection may throw away
            // what it has not yet handed on, and the board's answer, if it
            // gives one, is dropped meanwhile.
            settle([this] { finish(status::kDone); });
            return;
        }
        awaitReply(what, ms);
    });
}

void Session::awaitReply(Awaiting what, int ms) {
    awaiting_ = what;
    if (ms > 0)
        replyTimer_.start(ms);
    else
        replyTimer_.stop();
}

void Session::onPortEvent() {
    if (finished_ || comm_.eventcode() != SerialControl::kEvReceive)
        return;
    const CommInput in = comm_.input();
    switch (awaiting_) {
    case Awaiting::Nothing:
    case Awaiting::Open:
    case Awaiting::Quiet:
        return;
    case Awaiting::Value:
        if (!in.isEmpty()) {
            line_.replyCame();
            takeValue(static_cast<std::uint8_t>(in.bytes.at(0)));
        }
        return;
    case Awaiting::Record:
        takeRecord(in.bytes, in.receivedAt);
        return;
    case Awaiting::Frame:
        takeFrame(in.bytes);
        return;
    case Awaiting::Lines:
        takeLines(in.bytes);
        return;
    }
}

void Session::takeValue(std::uint8_t value) {
    replyTimer_.stop();
    awaiting_ = Awaiting::Nothing;
    if (verifying_) {
        if (value != inv_.value) {
            say(QStringLiteral("%1: wrote %2, read back %3")
                    .arg(commandText(inv_))
                    .arg(inv_.value)
                    .arg(value));
            finish(status::kVerifyFailed);
            return;
        }
        finish(status::kDone);
        return;
    }
    if (emitOut(valueText(value, inv_.hex)))
        finish(status::kDone);
}

void Session::verifyWrite() {
    verifying_ = true;
    request(Operation::ReadReg, Awaiting::Value, inv_.timeoutMs, inv_.address);
}

void Session::takeRecord(const QByteArray& block, LineClock::time_point at) {
    const std::optional<ScanRecord> record = scanRecordFrom(block);
    if (!record)
        return;
    line_.replyCame();
    // When the record came, not when it was handled: the records of one read
    // are handled together.
    const double seconds =
        std::max(0.0, std::chrono::duration<double>(at - firstRequestAt_.value_or(at)).count());
    if (!emitOut(recordText(*record, inv_.format, RegLabel_, seconds, taken_ == 0)))
        return;
    ++taken_;
    if (!inv_.follow && taken_ >= inv_.count) {
        finish(status::kDone);
        return;
    }
    // The next record of the continuous mode has the same time to come.
    awaitReply(Awaiting::Record, inv_.timeoutMs);
}

void Session::takeFrame(const QByteArray& block) {
    if (block.size() < kFrameBytes)
        return;
    line_.replyCame();
    FrameBlock frame{};
    std::copy_n(reinterpret_cast<const std::uint8_t*>(block.constData()), kFrameBytes,
                frame.begin());
    if (inv_.output.isEmpty()) {
        if (!emitOut(frameText(frame, taken_ == 0)))
            return;
    } else {
        const QString path = inv_.count > 1 ? numberedPath(inv_.output, taken_ + 1) : inv_.output;
        if (const std::optional<QString> failure =
                writeWholeFile(path, frameFileBytes(frame, inv_.file, inv_.scale, inv_.stretch))) {
            say(QStringLiteral("cannot write %1: %2").arg(path, *failure));
            finish(status::kOutputFailed);
            return;
        }
    }
    ++taken_;
    if (taken_ >= inv_.count) {
        finish(status::kDone);
        return;
    }
    request(Operation::Frame, Awaiting::Frame, inv_.timeoutMs);
}

void Session::takeLines(const QByteArray& bytes) {
    for (const QByteArray& line : lines_.take(bytes)) {
        if (!emitOut(line))
            return;
        ++taken_;
        if (!inv_.follow && taken_ >= inv_.lines) {
            // What came after the last line asked for is not part of the run.
            finish(status::kDone, false);
            return;
        }
        awaitReply(Awaiting::Lines, inv_.follow ? 0 : inv_.timeoutMs);
    }
}

void Session::onTimeout() {
    if (finished_)
        return;
    if (awaiting_ == Awaiting::Open) {
        // Cancelled: no outcome follows.
        comm_.setIsopen(false);
        say(openFailureText(*inv_.port,
                            {OpenFailure::Unreachable, inv_.port->text,
                             QStringLiteral("no answer within %1 ms").arg(inv_.timeoutMs)},
                            {}));
        finish(status::kOpenFailed);
        return;
    }
    // What has come is taken before the reply is given up: after a stall
    // (the program stopped, a loaded host) the timer fires first thing, with
    // the bytes it waited for already there.
    if (comm_.takeWaiting()) {
        QMetaObject::invokeMethod(this, &Session::onTimeout, Qt::QueuedConnection);
        return;
    }
    // The wait counts from the last byte that came: a stream that is still
    // coming has not timed out.
    const auto sinceLastByte = std::chrono::duration_cast<std::chrono::milliseconds>(
        LineClock::now() - comm_.lastReceivedAt());
    if (sinceLastByte.count() < inv_.timeoutMs) {
        replyTimer_.start(int(inv_.timeoutMs - sinceLastByte.count()));
        return;
    }
    const qsizetype waiting = comm_.inputcount();
    QString what;
    switch (awaiting_) {
    case Awaiting::Lines:
        what = QStringLiteral("no complete line within %1 ms (%2 bytes of a line came)")
                   .arg(inv_.timeoutMs)
                   .arg(lines_.partialSize() + waiting);
        break;
    default:
        what = QStringLiteral("no complete %1 within %2 ms (%3 of %4 bytes came)")
                   .arg(awaiting_ == Awaiting::Record  ? QStringLiteral("scan record")
                        : awaiting_ == Awaiting::Frame ? QStringLiteral("frame")
                                                       : QStringLiteral("reply"))
                   .arg(inv_.timeoutMs)
                   .arg(waiting)
                   .arg(replySize());
        break;
    }
    say(QStringLiteral("%1: %2").arg(commandText(inv_), what));
    finish(status::kTimeout);
}

void Session::onPortLost(const QString& reason) {
    if (finished_)
        return;
    say(portLostText(*inv_.port, device_, reason));
    finish(status::kPortLost);
}

void Session::onInputDropped(qint64 bytes, qint64 replies) {
    if (finished_)
        return;
    lost_ = true;
    QString what;
    switch (awaiting_) {
    case Awaiting::Record:
        what = QStringLiteral("%1 scan records").arg(replies);
        break;
    case Awaiting::Frame:
        what = QStringLiteral("%1 frames").arg(replies);
        break;
    case Awaiting::Lines:
        what = QStringLiteral("%1 lines").arg(replies);
        break;
    default:
        what = QStringLiteral("%1 replies").arg(replies);
        break;
    }
    say(QStringLiteral("%1: lost %2 (%3 bytes): the input buffer was full")
            .arg(commandText(inv_), what)
            .arg(bytes));
}

void Session::interrupt() {
    if (!finished_)
        finish(status::kDone);
}

bool Session::emitOut(QByteArrayView bytes) {
    switch (writeAll(outFd_, bytes)) {
    case WriteResult::Ok:
        return true;
    case WriteResult::Closed:
        // The reader has what it wanted ("| head"): stop as for SIGINT.
        finish(status::kDone, false);
        return false;
    case WriteResult::Failed:
        say(QStringLiteral("cannot write standard output: %1").arg(qt_error_string(errno)));
        finish(status::kOutputFailed, false);
        return false;
    }
    return false;
}

void Session::say(const QString& message) {
    (void)writeAll(errFd_, QStringLiteral("veltrane-cli: %1\n").arg(message).toLocal8Bit());
}

int Session::replySize() const {
    switch (awaiting_) {
    case Awaiting::Record:
        return kScanReplySize;
    case Awaiting::Frame:
        return kFrameReplySize;
    default:
        return kRegisterReplySize;
    }
}

void Session::finish(int code, bool writePartialLine) {
    if (finished_)
        return;
    finished_ = true;
    // A run that did all it was asked still says that its output has gaps.
    if (code == status::kDone && lost_)
        code = status::kRepliesLost;
    comm_.cancelSettle();
    replyTimer_.stop();
    awaiting_ = Awaiting::Nothing;
    if (writePartialLine && lines_.partialSize() > 0)
        (void)writeAll(outFd_, lines_.finish());
    // The board must not go on streaming to nobody. After a loss the port is
    // closed and nothing goes out.
    if (stopMode_ && comm_.isopen())
        sendOwn(*stopMode_);
    if (comm_.isopen())
        comm_.setIsopen(false);
    emit finished(code);
}

} // namespace veltrane::cli
