#pragma once

#include "serialcontrol.h"

#include <QByteArray>

namespace veltrane::test {

// An in-memory serial line for unit tests: what the console writes is kept
// in `written`, what the board would send is fed with `feed()`. Everything
// else (the waiting buffer, the threshold, the events) is the real control's.
class FakeComm final : public SerialControl {
    Q_OBJECT

public:
    using SerialControl::SerialControl;

    // Bytes arriving from the board; they wait in the "device" until the
    // event loop delivers them, as a real port does.
    void feed(const QByteArray& bytes);
    // Bytes the device holds but has not delivered yet (the kernel's share).
    void holdInDevice(const QByteArray& bytes) { held_ += bytes; }
    // The device goes away.
    void vanish(const QString& reason) { lose(reason); }
    // An event with another code than received data.
    void raise(int code) { raiseEvent(code); }

    // When set, opening fails with this.
    OpenResult refuseOpen;
    // When set, opening is reported pending, as a port on another machine
    // reports it, until completeOpen() gives the outcome.
    bool openLater = false;
    void completeOpen(const OpenResult& result) { finishOpen(result); }
    QByteArray written;
    int opens = 0;
    LineSettings lastLine;

protected:
    OpenResult deviceOpen(int port, const LineSettings& line) override;
    void deviceClose() override {}
    void deviceWrite(const QByteArray& bytes) override { written += bytes; }
    void deviceDrain() override;
    void deviceDiscard() override { held_.clear(); }

private:
    void deliver();
    QByteArray held_;
};

} // namespace veltrane::test
