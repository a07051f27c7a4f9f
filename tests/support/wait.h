#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace veltrane::test {

// Runs the event loop until `done()` holds or `ms` have passed; returns
// whether it held. Anything that passes through the event loop (serial
// bytes, timers, queued calls) is checked with this, never right after a call.
template <typename Pred> bool waitFor(Pred done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

// Runs the event loop for `ms`, for checks that something does NOT happen.
inline void settle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

} // namespace veltrane::test
