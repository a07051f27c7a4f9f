#pragma once

#include "cli/arguments.h"
#include "cli/replaycheck.h"
#include "link/linetap.h"
#include "wire/capture.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <cstddef>

namespace veltrane {
class SerialControl;
struct OpenResult;
} // namespace veltrane

namespace veltrane::cli {

namespace status {
// The board answered otherwise than the recording: the lines on standard
// output say where.
inline constexpr int kReplayDiffered = 8;
// The recording could not be read, or is no recording.
inline constexpr int kRecordingUnreadable = 9;
} // namespace status

// `veltrane-cli replay FILE`: the recorded client's bytes sent to a board
// with the recorded timing (scaled by 1 / speed), everything the board
// sends meanwhile kept, and its answers compared with the recording's,
// request by request (replyDifferences()), once the recording's time and
// --timeout after it have passed. A stream the recording leaves on is
// stopped at the end, after the comparison's span.
class ReplayRun : public QObject, private LineTap {
    Q_OBJECT

public:
    struct Settings {
        PortName port;
        int timeoutMs = 1000;
        double speed = 1;
        RegisterSet registers;
    };

    ReplayRun(const capture::Capture& recording, const Settings& settings, SerialControl& comm,
              int outFd, int errFd, QObject* parent = nullptr);
    ~ReplayRun() override;

    // Opens the port; the first bytes go at their recorded time after it.
    void start();
    // SIGINT or SIGTERM: what has been replayed so far is compared.
    void interrupt();

signals:
    // Raised once, after the port is closed.
    void finished(int status);

private:
    void opened(const OpenResult& result);
    void sendDue();
    void compare();
    void finish(int status);
    void say(const QString& message);
    std::chrono::nanoseconds sinceOpen() const;

    // What the live run passes, kept as a recording; handed on to the tap
    // there was before (a recording of the run).
    void opened(LineClock::time_point at, const QString& device, const QString& settings) override;
    void closed(LineClock::time_point at, const QString& lostReason) override;
    void sent(LineClock::time_point at, QByteArrayView bytes) override;
    void received(LineClock::time_point at, QByteArrayView bytes) override;
    void dropped(LineClock::time_point at, QByteArrayView bytes, DropReason why) override;
    void keep(LineClock::time_point at, capture::Kind kind, QByteArrayView bytes);

    const capture::Capture& recording_;
    Settings settings_;
    SerialControl& comm_;
    int outFd_;
    int errFd_;
    LineTap* next_ = nullptr;

    std::int64_t origin_ = 0; // the recording's open, in its microseconds
    std::size_t nextEvent_ = 0;
    QTimer sendTimer_;
    QTimer endTimer_;
    QElapsedTimer sinceOpen_;
    LineClock::time_point openedAt_{};
    capture::Capture live_;
    QString device_;
    bool finished_ = false;
};

} // namespace veltrane::cli
