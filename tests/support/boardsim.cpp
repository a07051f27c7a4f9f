/*
 * Starts the simulator as a child process, waits until it has printed its device path, and ends it
 * when the test is done. A failed or late start leaves the path empty and raises no error, so a
 * test has to check device().
 */
#include "tests/support/boardsim.h"

#include <QDeadlineTimer>

#include <utility>

namespace veltrane::test {

namespace {
constexpr int kStartMs = 5000;
constexpr int kStopMs = 3000;
} // namespace

BoardSim::BoardSim(QStringList args) : BoardSim(std::move(args), false) {}

BoardSim::BoardSim(QStringList args, bool keepErrors) {
    process_.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                              : QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral(VELTRANE_BOARD_EXE), args, QIODevice::ReadOnly);
    if (!process_.waitForStarted(kStartMs))
        return;
    // The first line names the device; waitForReadyRead may return with part of it.
    QDeadlineTimer deadline(kStartMs);
    // One deadline covers all the waits of this loop, so output arriving in pieces cannot stretch
    // them past 5 s in total.
    while (!process_.canReadLine() && process_.state() == QProcess::Running &&
           !deadline.hasExpired())
        process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    if (process_.canReadLine())
        device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

BoardSim::~BoardSim() {
    stop();
}

QString BoardSim::errors() {
    return QString::fromLocal8Bit(process_.readAllStandardError());
}

bool BoardSim::isRunning() const {
    return process_.state() != QProcess::NotRunning;
}

void BoardSim::stop() {
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.terminate(); // SIGTERM: the simulator removes its link and exits 0
    // Killing is the last resort after 3 s; the second wait collects the ended process.
    if (!process_.waitForFinished(kStopMs)) {
        process_.kill();
        process_.waitForFinished(kStopMs);
    }
}

} // namespace veltrane::test
