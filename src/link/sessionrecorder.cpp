#include "link/sessionrecorder.h"

#include "link/serialcontrol.h"
#include "wire/capture.h"

#include <QFileInfo>
#include <QMetaObject>

#include <algorithm>
#include <cerrno>

#include <unistd.h>

namespace veltrane {

namespace {

// Lines wait in memory for the flush timer, unless this many bytes wait:
// at the wire's speed a second makes about 12 KB of lines.
constexpr std::size_t kFlushAt = 64 * 1024;

std::string utf8(const QString& text) {
    return text.toUtf8().toStdString();
}

capture::Drop dropOf(DropReason why) {
    switch (why) {
    case DropReason::Flush:
        return capture::Drop::Flush;
    case DropReason::Overflow:
        return capture::Drop::Overflow;
    case DropReason::Discard:
        return capture::Drop::Discard;
    case DropReason::Stale:
        return capture::Drop::Stale;
    case DropReason::Close:
        return capture::Drop::Close;
    }
    return capture::Drop::Flush;
}

// Writes every byte, or says why the system refused the rest. (QFile says
// "Unknown error" when a write went only part of the way.)
std::optional<QString> writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 ? qt_error_string(errno) : QStringLiteral("nothing could be written");
    }
    return std::nullopt;
}

} // namespace

SessionRecorder::SessionRecorder(SerialControl& control, const QString& program,
                                 const QString& version, QObject* parent)
    : QObject(parent), control_(control), program_(program), version_(version),
      entryName_([&control] { return QStringLiteral("Comm%1").arg(control.commport()); }) {
    flushTimer_.setSingleShot(true);
    flushTimer_.setInterval(kFlushWithin);
    connect(&flushTimer_, &QTimer::timeout, this, [this] { flush(); });
}

SessionRecorder::~SessionRecorder() {
    stop();
    if (control_.tap() == this)
        control_.setTap(nullptr);
}

std::optional<QString> SessionRecorder::start(const QString& path) {
    stop();
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        return file_.errorString();
    path_ = path;
    start_ = LineClock::now();

    capture::Header header;
    header.program = utf8(program_);
    header.version = utf8(version_);
    header.start = capture::wallClockText(std::chrono::system_clock::now());
    if (control_.isopen())
        header.port = capture::Port{utf8(entryName_()), utf8(control_.device())};
    header.settings = capture::compactSettings(utf8(control_.settings()));
    pending_.clear();
    if (const std::optional<QString> refused =
            writeAll(file_.handle(), capture::headerText(header))) {
        // Not a recording: nothing of it is left behind (but a device, such
        // as /dev/full, stays).
        const QString reason = *refused;
        file_.close();
        if (QFileInfo(path).isFile())
            file_.remove();
        return reason;
    }
    control_.setTap(this);
    return std::nullopt;
}

void SessionRecorder::stop() {
    if (!recording())
        return;
    const bool complete = finish();
    if (control_.tap() == this)
        control_.setTap(nullptr);
    if (complete)
        emit stopped(path_);
}

std::int64_t SessionRecorder::micros(LineClock::time_point at) const {
    return std::max<std::int64_t>(
        0, std::chrono::duration_cast<std::chrono::microseconds>(at - start_).count());
}

void SessionRecorder::append(const std::string& line) {
    pending_ += line;
    appended();
}

void SessionRecorder::appended() {
    if (pending_.size() >= kFlushAt)
        flush();
    else if (!flushTimer_.isActive())
        flushTimer_.start();
}

bool SessionRecorder::flush() {
    if (!recording())
        return false;
    if (pending_.empty())
        return true;
    const std::optional<QString> refused = writeAll(file_.handle(), pending_);
    if (!refused) {
        pending_.clear();
        return true;
    }
    // The recording ends here, without its end line: what reached the file
    // stays, and reads as a recording cut short.
    const QString reason = *refused;
    file_.close();
    pending_.clear();
    flushTimer_.stop();
    detachLater();
    QMetaObject::invokeMethod(
        this, [this, path = path_, reason] { emit failed(path, reason); }, Qt::QueuedConnection);
    return false;
}

bool SessionRecorder::finish() {
    if (!recording())
        return false;
    capture::Event end;
    end.micros = micros(LineClock::now());
    end.kind = capture::Kind::End;
    append(capture::eventLine(end));
    flushTimer_.stop();
    if (!flush())
        return false;
    file_.close();
    return true;
}

void SessionRecorder::detachLater() {
    // From inside the control's own call a tap must not call back into it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!recording() && control_.tap() == this)
                control_.setTap(nullptr);
        },
        Qt::QueuedConnection);
}

void SessionRecorder::opened(LineClock::time_point at, const QString& device,
                             const QString& settings) {
    if (!recording())
        return;
    capture::Event e;
    e.micros = micros(at);
    e.kind = capture::Kind::Open;
    e.port = {utf8(entryName_()), utf8(device)};
    e.settings = capture::compactSettings(utf8(settings));
    append(capture::eventLine(e));
}

void SessionRecorder::closed(LineClock::time_point at, const QString& lostReason) {
    if (!recording())
        return;
    capture::Event e;
    e.micros = micros(at);
    if (lostReason.isEmpty()) {
        // Closed by its owner: the recording goes on into the next open.
        e.kind = capture::Kind::Close;
        append(capture::eventLine(e));
        return;
    }
    e.kind = capture::Kind::Lost;
    e.text = utf8(lostReason);
    append(capture::eventLine(e));
    // A lost port ends the recording, complete.
    const bool complete = finish();
    detachLater();
    if (complete)
        QMetaObject::invokeMethod(
            this, [this, path = path_] { emit stopped(path); }, Qt::QueuedConnection);
}

void SessionRecorder::sent(LineClock::time_point at, QByteArrayView bytes) {
    appendBytes(at, capture::Kind::ToBoard, bytes);
}

void SessionRecorder::received(LineClock::time_point at, QByteArrayView bytes) {
    appendBytes(at, capture::Kind::FromBoard, bytes);
}

void SessionRecorder::dropped(LineClock::time_point at, QByteArrayView bytes, DropReason why) {
    appendBytes(at, capture::Kind::Dropped, bytes, dropOf(why));
}

void SessionRecorder::appendBytes(LineClock::time_point at, capture::Kind kind,
                                  QByteArrayView bytes, capture::Drop why) {
    if (!recording() || bytes.isEmpty())
        return;
    // Straight into what waits for the file: a chunk costs no allocation.
    capture::appendBytesLine(
        pending_, micros(at), kind,
        {reinterpret_cast<const std::uint8_t*>(bytes.data()), std::size_t(bytes.size())}, why);
    appended();
}

} // namespace veltrane
