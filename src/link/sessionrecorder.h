#pragma once

#include "link/linetap.h"
#include "wire/capture.h"

#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

namespace veltrane {

class SerialControl;

// Records a session: every byte through a serial control, both ways, with
// its time, and every drop with its reason, into a file of the capture
// format (docs/capture-format.md), from the moment it starts or, with the
// port closed, from the next open. Each line is written as it happens and
// reaches the file within kFlushWithin, so a crash loses at most that much.
// A recording is complete (its end line written) once stopped: by stop(),
// by the port going away, or by the recorder's end. A file that cannot be
// written ends the recording at once, without its end line, and says so
// once through failed().
class SessionRecorder : public QObject, private LineTap {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFlushWithin{250};

    // The entry the open port was chosen by, as the recording names it
    // ("Comm3", or "-" for a device given by its path). By default the
    // control's port number as the console's entry.
    using EntryName = std::function<QString()>;

    SessionRecorder(SerialControl& control, const QString& program, const QString& version,
                    QObject* parent = nullptr);
    ~SessionRecorder() override;

    void setEntryName(EntryName name) { entryName_ = std::move(name); }

    // Starts recording into `path`, which is created or emptied. Nothing
    // (and nothing recorded) when the file cannot be written: then the
    // reason. A recording already running is stopped first.
    std::optional<QString> start(const QString& path);
    // Writes the end line and closes the file; nothing when not recording.
    void stop();

    bool recording() const { return file_.isOpen(); }
    QString path() const { return path_; }

signals:
    // The recording ended and its file is complete (stopped, or the port
    // went away).
    void stopped(const QString& path);
    // The file could not be written: the recording ended without its end
    // line. Raised once per recording, from the event loop.
    void failed(const QString& path, const QString& reason);

private:
    void opened(LineClock::time_point at, const QString& device, const QString& settings) override;
    void closed(LineClock::time_point at, const QString& lostReason) override;
    void sent(LineClock::time_point at, QByteArrayView bytes) override;
    void received(LineClock::time_point at, QByteArrayView bytes) override;
    void dropped(LineClock::time_point at, QByteArrayView bytes, DropReason why) override;

    void appendBytes(LineClock::time_point at, capture::Kind kind, QByteArrayView bytes,
                     capture::Drop why = capture::Drop::Flush);
    std::int64_t micros(LineClock::time_point at) const;
    void append(const std::string& line);
    // Flushes at once when much waits, else within kFlushWithin.
    void appended();
    // Writes what waits to the file; false when that failed (the recording
    // has then ended).
    bool flush();
    // Ends the recording with its end line; true when the file was written
    // to its end.
    bool finish();
    void detachLater();

    SerialControl& control_;
    QString program_;
    QString version_;
    EntryName entryName_;
    QFile file_;
    QString path_;
    std::string pending_; // lines not yet written to the file
    QTimer flushTimer_;
    LineClock::time_point start_{};
};

} // namespace veltrane
