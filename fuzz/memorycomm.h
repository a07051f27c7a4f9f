#pragma once

#include "serialcontrol.h"

#include <QByteArray>

#include <functional>

namespace veltrane::fuzz {

// The real serial control over an in-memory device. Bytes "from the board"
// either wait in the device (the kernel's share) until a queued delivery, as
// a port's readyRead brings them, or go straight into the control. Everything
// else, the waiting buffer and its bound, the threshold and the events, is the
// control's own.
class MemoryComm final : public SerialControl {
public:
    using SerialControl::SerialControl;

    // A closed port hears nothing: bytes that arrive while it is closed are gone.
    void arrive(const QByteArray& bytes, bool held);
    // The device goes away, as an unplugged adapter does.
    void vanish() { lose(QStringLiteral("device gone")); }
    // An event with a code of its own (anything but received data).
    void raise(int code) { raiseEvent(code); }
    // An event that reports something other than received data: a code the
    // script chose, moved off the data code.
    void raiseOther(int code) { raiseEvent(code == kEvReceive ? 1 : code); }

    qsizetype heldBytes() const { return held_.size(); }

    // Sees every block the device hands to the control, just before the
    // control takes it in, so a model can follow what the control was given.
    std::function<void(const QByteArray&)> onReceive;
    // What the console wrote, in order.
    QByteArray written;

protected:
    OpenResult deviceOpen(int port, const LineSettings& line) override;
    void deviceClose() override { held_.clear(); }
    void deviceWrite(const QByteArray& bytes) override { written += bytes; }
    void deviceDrain() override;
    void deviceDiscard() override { held_.clear(); }

private:
    void handOver(const QByteArray& bytes);

    QByteArray held_;
};

} // namespace veltrane::fuzz
