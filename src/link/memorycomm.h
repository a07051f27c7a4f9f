#pragma once

#include "link/serialcontrol.h"

#include <QByteArray>

#include <functional>

namespace veltrane {

// The real serial control over an in-memory line, for tests, benchmarks and
// fuzzing: what the console writes is kept in `written`, and bytes "from the
// board" are put in by hand. Everything else (the waiting buffer and its
// bound, the threshold and the events) is the control's own.
//
// Bytes fed in wait in the "device", as in a port's kernel buffer, until the
// event loop delivers them (as readyRead does) or the control drains the
// device for a count, a read of everything or a flush. A closed port hears
// nothing fed to it, and closing forgets what the device held.
class MemoryComm final : public SerialControl {
    Q_OBJECT

public:
    using SerialControl::SerialControl;

    // Bytes arriving from the board, delivered at the next turn of the loop.
    void feed(const QByteArray& bytes);
    // Bytes the device holds and has not been woken for: only a drain or a
    // flush of the control finds them. Also while closed, as bytes a board
    // sent before the port was opened.
    void holdInDevice(const QByteArray& bytes);
    // Bytes straight into the control's buffer, as if just read; with
    // `spacing`, as a backlog read some time after they came.
    void arriveNow(const QByteArray& bytes, std::chrono::nanoseconds spacing = {});

    // The data event, raised now instead of from the event loop.
    void raiseReceive() { raiseEvent(kEvReceive); }
    // An event with another code.
    void raise(int code) { raiseEvent(code); }
    // The device goes away, as an unplugged adapter does.
    void vanish(const QString& reason = QStringLiteral("device gone")) { lose(reason); }

    qsizetype heldBytes() const { return held_.size(); }

    // When set, opening fails with this.
    OpenResult refuseOpen;
    // When set, opening is reported pending, as a port on another machine
    // reports it, until completeOpen() gives the outcome.
    bool openLater = false;
    void completeOpen(const OpenResult& result) { finishOpen(result); }
    // What the console wrote, in order.
    QByteArray written;
    int opens = 0;
    LineSettings lastLine;
    // Sees every block the device hands to the control, just before the
    // control takes it in.
    std::function<void(const QByteArray&)> onReceive;

protected:
    OpenResult deviceOpen(int port, const LineSettings& line) override;
    void deviceClose() override { held_.clear(); }
    void deviceWrite(const QByteArray& bytes) override { written += bytes; }
    void deviceDrain() override;
    void deviceDiscard() override { held_.clear(); }

private:
    void handOver(const QByteArray& bytes, std::chrono::nanoseconds spacing = {});

    QByteArray held_;
};

} // namespace veltrane
