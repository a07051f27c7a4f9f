#include "link/serialcontrol.h"

#include <QLoggingCategory>
#include <QMetaObject>

#include <algorithm>

Q_LOGGING_CATEGORY(lcLink, "veltrane.link", QtWarningMsg)

namespace veltrane {

SerialControl::SerialControl(QObject* parent) : QObject(parent) {}

SerialControl::~SerialControl() = default;

OpenResult SerialControl::setIsopen(bool open) {
    if (!open) {
        if (closed())
            return {};
        deviceClose();
        open_ = false;
        pending_ = false;
        losing_ = false;
        clearWaiting();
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
    losing_ = false;
    clearWaiting();
    // Bytes sent before the port was opened belong to nobody's request.
    deviceDiscard();
    qCDebug(lcLink) << "open" << result.device << settings_;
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
        losing_ = false;
        clearWaiting();
        qCDebug(lcLink) << "open" << outcome.device << settings_;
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
    scheduleReceiveEvent();
}

CommInput SerialControl::input() {
    CommInput result;
    result.mode = inputmode_;
    if (!open_)
        return result;
    if (inputlength_ == 0)
        deviceDrain();
    const qsizetype available = waitingCount();
    const qsizetype take =
        inputlength_ == 0 ? available : std::min<qsizetype>(inputlength_, available);
    result.bytes = waiting_.mid(head_, take);
    head_ += take;
    if (head_ == waiting_.size())
        clearWaiting();
    return result;
}

void SerialControl::setOutput(const QByteArray& bytes) {
    if (!open_ || bytes.isEmpty())
        return;
    qCDebug(lcLink) << "out" << bytes.toHex(' ');
    deviceWrite(bytes);
}

int SerialControl::inputcount() {
    if (!open_)
        return 0;
    const int held = deviceHeld();
    return static_cast<int>(waitingCount()) + held;
}

void SerialControl::setInputcount(int count) {
    if (count != 0 || !open_)
        return;
    clearWaiting();
    deviceDiscard();
}

void SerialControl::receive(const char* data, qsizetype size) {
    if (!open_ || size <= 0)
        return;
    qCDebug(lcLink) << "in" << QByteArray::fromRawData(data, size).toHex(' ');
    // Reclaim the space of bytes already taken before growing.
    if (head_ > 0 && head_ >= waiting_.size() / 2) {
        waiting_.remove(0, head_);
        head_ = 0;
    }
    const qsizetype room = std::max<qsizetype>(0, inputbuffersize_ - waitingCount());
    const qsizetype kept = std::min(room, size);
    waiting_.append(data, kept);
    if (kept < size) {
        dropped_ += static_cast<std::uint64_t>(size - kept);
        qCWarning(lcLink) << "input buffer full:" << size - kept << "bytes dropped";
    }
    scheduleReceiveEvent();
}

void SerialControl::scheduleReceiveEvent() {
    if (eventScheduled_ || !thresholdMet())
        return;
    eventScheduled_ = true;
    QMetaObject::invokeMethod(this, &SerialControl::deliverReceiveEvent, Qt::QueuedConnection);
}

void SerialControl::deliverReceiveEvent() {
    eventScheduled_ = false;
    if (!thresholdMet())
        return;
    eventcode_ = kEvReceive;
    emit PortEvent();
    // Two records that came in one read give two events: ask again, after
    // the other events that are waiting have had their turn.
    scheduleReceiveEvent();
}

void SerialControl::clearWaiting() {
    waiting_.clear();
    head_ = 0;
}

bool SerialControl::thresholdMet() const {
    return open_ && threshold_ > 0 && waitingCount() >= threshold_;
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
    setIsopen(false);
    qCWarning(lcLink) << "port lost:" << reason;
    emit portLost(reason);
}

} // namespace veltrane
