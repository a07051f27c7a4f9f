#include "link/serialcontrol.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLink, "veltrane.link", QtWarningMsg)

namespace veltrane {

namespace {

// Records of a few frames of a stream at the wire's speed.
constexpr int kMaxEventsInARun = 64;

} // namespace

SerialControl::SerialControl(QObject* parent) : QObject(parent) {
    quietTimer_.setSingleShot(true);
    limitTimer_.setSingleShot(true);
    connect(&quietTimer_, &QTimer::timeout, this, &SerialControl::quietCheck);
    connect(&limitTimer_, &QTimer::timeout, this, [this] { finishSettle(false); });
}

SerialControl::~SerialControl() = default;

OpenResult SerialControl::setIsopen(bool open) {
    if (!open) {
        if (closed())
            return {};
        const bool wasOpen = open_;
        if (wasOpen)
            dropWaiting(DropReason::Close);
        deviceClose();
        open_ = false;
        pending_ = false;
        device_.clear();
        losing_ = false;
        clearWaiting();
        if (wasOpen && tap_)
            tap_->closed(LineClock::now(), closeReason_);
        closeReason_.clear();
        // A wait for quiet ends at the next turn: there is nothing to wait for.
        if (settling_)
            quietTimer_.start(0);
        return {};
    }
    if (open_)
        return {};
    if (pending_) {
        OpenResult result;
        result.pending = true;
        return result;
    }

    const std::optional<LineSettings> line = parseLineSettings(settings_);
    if (!line)
        return {OpenFailure::BadSettings,
                {},
                QStringLiteral("Invalid line settings \"%1\"").arg(settings_)};

    OpenResult result = deviceOpen(commport_, *line);
    if (result.ok() && result.pending) {
        pending_ = true;
        qCDebug(lcLink) << "opening" << result.device << settings_;
        return result;
    }
    if (!result.ok())
        return result;
    open_ = true;
    ++opens_;
    losing_ = false;
    clearWaiting();
    // Bytes sent before the port was opened belong to nobody's request.
    deviceDiscard();
    qCDebug(lcLink) << "open" << result.device << settings_;
    device_ = result.device;
    if (tap_)
        tap_->opened(LineClock::now(), result.device, settings_);
    return result;
}

void SerialControl::finishOpen(const OpenResult& result) {
    if (!pending_)
        return;
    pending_ = false;
    OpenResult outcome = result;
    outcome.pending = false;
    if (outcome.ok()) {
        open_ = true;
        ++opens_;
        losing_ = false;
        clearWaiting();
        qCDebug(lcLink) << "open" << outcome.device << settings_;
        device_ = outcome.device;
        if (tap_)
            tap_->opened(LineClock::now(), outcome.device, settings_);
    }
    emit openFinished(outcome);
}

bool SerialControl::setCommport(int port) {
    if (!closed() || port < 1 || port > 8)
        return false;
    commport_ = port;
    return true;
}

void SerialControl::setBuffersize(int size) {
    if (closed() && size > 0)
        buffersize_ = size;
}

bool SerialControl::setSettings(const QString& settings) {
    if (!closed() || !parseLineSettings(settings))
        return false;
    settings_ = settings;
    return true;
}

void SerialControl::setInputbuffersize(int size) {
    if (closed() && size > 0)
        inputbuffersize_ = size;
}

void SerialControl::setInputlength(int length) {
    inputlength_ = std::max(0, length);
}

void SerialControl::setOncommreceivethreshold(int threshold) {
    threshold_ = std::max(0, threshold);
    deviceThresholdChanged();
    // Bytes already waiting may meet a lowered threshold, and no further receive() may come to
    // notice it.
    scheduleReceiveEvent();
}

CommInput SerialControl::input() {
    CommInput result;
    result.mode = inputmode_;
    // While the line settles nothing that comes is anybody's reply.
    if (!open_ || settling_)
        return result;
    if (inputlength_ == 0)
        deviceDrain();
    const qsizetype available = waitingCount();
    const qsizetype take =
        inputlength_ == 0 ? available : std::min<qsizetype>(inputlength_, available);
    result.bytes = waiting_.mid(head_, take);
    result.receivedAt = takeHead(take);
    return result;
}

void SerialControl::setOutput(const QByteArray& bytes) {
    if (!open_ || bytes.isEmpty())
        return;
    qCDebug(lcLink) << "out" << bytes.toHex(' ');
    if (tap_)
        tap_->sent(LineClock::now(), bytes);
    deviceWrite(bytes);
}

bool SerialControl::takeWaiting() {
    if (!open_ || settling_)
        return false;
    deviceDrain();
    return thresholdMet();
}

void SerialControl::flushInput() {
    inputlength_ = 0;
    if (!open_)
        return;
    // What the device holds comes in first, so that a recording sees every
    // byte the flush throws away.
    deviceDrain();
    dropWaiting(DropReason::Flush);
    // And what is still on its way: a port on another machine asks its
    // server to purge.
    deviceDiscard();
}

int SerialControl::inputcount() {
    if (!open_)
        return 0;
    if (settling_) {
        deviceDrain();
        return 0;
    }
    const int held = deviceHeld();
    return static_cast<int>(waitingCount()) + held;
}

void SerialControl::setInputcount(int count) {
    if (count != 0 || !open_)
        return;
    deviceDrain();
    dropWaiting(DropReason::Discard);
    deviceDiscard();
}

void SerialControl::receive(const char* data, qsizetype size, std::chrono::nanoseconds spacing) {
    if (!open_ || size <= 0)
        return;
    qCDebug(lcLink) << "in" << QByteArray::fromRawData(data, size).toHex(' ');
    const LineClock::time_point now = LineClock::now();
    const LineClock::time_point before = lastReceivedAt_;
    lastReceivedAt_ = now;
    if (tap_)
        tap_->received(now, QByteArrayView(data, size));
    if (settling_) {
        // Sent before the stop: the line is not quiet yet.
        stale_ += static_cast<std::uint64_t>(size);
        if (tap_)
            tap_->dropped(now, QByteArrayView(data, size), DropReason::Stale);
        quietTimer_.start();
        return;
    }
    // Reclaim the space of bytes already taken before growing.
    if (head_ > 0 && head_ >= waiting_.size() / 2) {
        waiting_.remove(0, head_);
        head_ = 0;
    }
    const auto [give, replies] = overflow(data, size);
    if (give > 0) {
        const qsizetype fromWaiting = std::min(give, waitingCount());
        if (tap_ && fromWaiting > 0)
            tap_->dropped(now, QByteArrayView(waiting_.constData() + head_, fromWaiting),
                          DropReason::Overflow);
        takeHead(fromWaiting);
        const qsizetype fromNew = give - fromWaiting;
        if (tap_ && fromNew > 0)
            tap_->dropped(now, QByteArrayView(data, fromNew), DropReason::Overflow);
        data += fromNew;
        size -= fromNew;
        reportDrop(give, replies);
    }
    if (size > 0) {
        waiting_.append(data, size);
        receivedTotal_ += size;
        chunks_.push_back({receivedTotal_, now, spacing, before});
    }
    scheduleReceiveEvent();
}

std::pair<qsizetype, qint64> SerialControl::overflow(const char* data, qsizetype size) const {
    const qsizetype waiting = waitingCount();
    const qsizetype total = waiting + size;
    const qsizetype excess = total - inputbuffersize_;
    if (excess <= 0)
        return {0, 0};
    // Binary replies of the armed length give way whole: the kept bytes
    // then start where a reply starts, as the waiting bytes did.
    if (inputmode_ == InputMode::Binary) {
        const qsizetype unit = std::max(1, inputlength_);
        const qsizetype replies = (excess + unit - 1) / unit;
        return {std::min(total, replies * unit), replies};
    }
    // Text gives way in whole lines, through the line feed at or past the
    // excess; with no line feed there, byte by byte.
    const auto at = [&](qsizetype i) {
        return i < waiting ? waiting_.at(head_ + i) : data[i - waiting];
    };
    qint64 lines = 0;
    for (qsizetype i = 0; i < total; ++i) {
        if (at(i) != '\n')
            continue;
        ++lines;
        if (i + 1 >= excess)
            return {i + 1, lines};
    }
    return {excess, lines};
}

void SerialControl::reportDrop(qsizetype bytes, qint64 replies) {
    dropped_ += static_cast<std::uint64_t>(bytes);
    droppedReplies_ += static_cast<std::uint64_t>(replies);
    qCWarning(lcLink) << "input buffer full:" << bytes << "bytes," << replies
                      << "replies or lines gave way";
    const bool scheduled = unreportedBytes_ > 0;
    unreportedBytes_ += bytes;
    unreportedReplies_ += replies;
    if (scheduled)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const qint64 bytes = std::exchange(unreportedBytes_, 0);
            const qint64 replies = std::exchange(unreportedReplies_, 0);
            emit inputDropped(bytes, replies);
        },
        Qt::QueuedConnection);
}

LineClock::time_point SerialControl::takeHead(qsizetype count) {
    LineClock::time_point at{};
    if (count <= 0)
        return at;
    head_ += count;
    takenTotal_ += count;
    // The chunk that held the last byte taken is the first that reaches it.
    for (const Chunk& chunk : chunks_) {
        if (chunk.end >= takenTotal_) {
            const auto behind = std::chrono::duration_cast<LineClock::duration>(
                chunk.spacing * (chunk.end - takenTotal_));
            at = std::max(chunk.after, chunk.at - behind);
            break;
        }
    }
    while (!chunks_.empty() && chunks_.front().end <= takenTotal_)
        chunks_.pop_front();
    if (head_ == waiting_.size()) {
        waiting_.clear();
        head_ = 0;
    }
    return at;
}

void SerialControl::dropWaiting(DropReason why) {
    const qsizetype count = waitingCount();
    if (count == 0)
        return;
    if (tap_)
        tap_->dropped(LineClock::now(), QByteArrayView(waiting_.constData() + head_, count), why);
    takeHead(count);
}

void SerialControl::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                           std::function<void(bool)> then) {
    settleThen_ = std::move(then);
    quietTimer_.setInterval(quiet);
    if (!open_) {
        settling_ = true;
        quietTimer_.start(0);
        return;
    }
    if (!settling_) {
        settling_ = true;
        deviceThresholdChanged();
        limitTimer_.start(limit);
    }
    // What waits already came before the stop, and so does what the device
    // holds.
    stale_ += static_cast<std::uint64_t>(waitingCount());
    dropWaiting(DropReason::Stale);
    deviceDrain();
    quietTimer_.start();
}

void SerialControl::quietCheck() {
    if (!settling_)
        return;
    if (open_ && deviceHeld() > 0) {
        // Bytes the device holds and has not handed on: not quiet yet.
        deviceDrain();
        quietTimer_.start();
        return;
    }
    finishSettle(true);
}

void SerialControl::finishSettle(bool wentQuiet) {
    if (!settling_)
        return;
    settling_ = false;
    quietTimer_.stop();
    limitTimer_.stop();
    if (open_)
        deviceThresholdChanged();
    if (!wentQuiet)
        qCWarning(lcLink) << "the line did not go quiet; going on";
    const std::function<void(bool)> then = std::exchange(settleThen_, nullptr);
    if (then)
        then(wentQuiet);
    scheduleReceiveEvent();
}

void SerialControl::scheduleReceiveEvent() {
    // Bytes handed over while the events are being delivered are met by the
    // delivery itself.
    if (eventScheduled_ || delivering_ || !thresholdMet())
        return;
    eventScheduled_ = true;
    QMetaObject::invokeMethod(this, &SerialControl::deliverReceiveEvent, Qt::QueuedConnection);
}

void SerialControl::deliverReceiveEvent() {
    eventScheduled_ = false;
    // Every reply that waits gets its event now, one handler after the
    // other, each to its end: records read together cost one turn of the
    // loop, not one each. Each handler may change what the next event
    // means (a new threshold, a flush, a wait for quiet), so the test is
    // made afresh before each. A backlog larger than a few frames' worth
    // lets the other events have their turn between runs.
    delivering_ = true;
    for (int events = 0; events < kMaxEventsInARun && thresholdMet(); ++events) {
        eventcode_ = kEvReceive;
        emit PortEvent();
    }
    delivering_ = false;
    scheduleReceiveEvent();
}

void SerialControl::clearWaiting() {
    waiting_.clear();
    head_ = 0;
    chunks_.clear();
    takenTotal_ = 0;
    receivedTotal_ = 0;
}

bool SerialControl::thresholdMet() const {
    return open_ && !settling_ && threshold_ > 0 && waitingCount() >= threshold_;
}

void SerialControl::raiseEvent(int code) {
    eventcode_ = code;
    emit PortEvent();
}

void SerialControl::lose(const QString& reason) {
    if (!open_ || losing_)
        return;
    // A vanished device can report the same error thousands of times before
    // it is closed: take the first, ignore the rest.
    losing_ = true;
    QMetaObject::invokeMethod(
        this, [this, reason] { finishLoss(reason); }, Qt::QueuedConnection);
}

void SerialControl::finishLoss(const QString& reason) {
    if (!open_ || !losing_)
        return;
    closeReason_ = reason;
    setIsopen(false);
    qCWarning(lcLink) << "port lost:" << reason;
    emit portLost(reason);
}

} // namespace veltrane
