#pragma once

#include <QByteArrayView>
#include <QString>

#include <chrono>

namespace veltrane {

// The clock that times every byte through the serial control.
using LineClock = std::chrono::steady_clock;

// Why the control let received bytes go without handing them to anyone.
enum class DropReason {
    Flush,    // an operation flushed the input before its request
    Overflow, // the input buffer was full: the oldest whole replies or lines gave way
    Discard,  // the waiting count was set to 0 (a double-click on the count box)
    Stale,    // came while the line settled after a stop: the board sent them before it
    Close,    // still waiting when the port was closed
};

// Sees every byte that passes through the serial control, as it passes, in
// the order it passes: what a recording of a session is made of. Called on
// the control's thread from inside its own calls, so a tap only takes notes:
// it must not call back into the control.
class LineTap {
public:
    virtual ~LineTap() = default;
    // The port opened on `device` (a path or a URL) with `settings`.
    virtual void opened(LineClock::time_point at, const QString& device,
                        const QString& settings) = 0;
    // The port closed: by its owner (`lostReason` empty) or because it went away.
    virtual void closed(LineClock::time_point at, const QString& lostReason) = 0;
    // Bytes written to the board.
    virtual void sent(LineClock::time_point at, QByteArrayView bytes) = 0;
    // Bytes as they came off the line, before the control kept or dropped them.
    virtual void received(LineClock::time_point at, QByteArrayView bytes) = 0;
    // Received bytes (already seen by received()) that nobody will be handed.
    virtual void dropped(LineClock::time_point at, QByteArrayView bytes, DropReason why) = 0;
};

} // namespace veltrane
