#pragma once

#include "serialcontrol.h"

#include <QByteArray>

namespace veltrane::bench {

// A serial control over no device at all: what the board would send is put
// straight into the control's buffer, and its data event can be raised on
// the spot, so a benchmark times the console's handler and nothing else.
// Everything the console writes is thrown away.
class MemoryLine final : public SerialControl {
    Q_OBJECT

public:
    using SerialControl::SerialControl;

    void arrive(const QByteArray& bytes) { receive(bytes.constData(), bytes.size()); }
    // The data event, raised now instead of from the event loop.
    void raiseReceive() { raiseEvent(kEvReceive); }

protected:
    OpenResult deviceOpen(int port, const LineSettings&) override {
        return {OpenFailure::None, QStringLiteral("memory:%1").arg(port), {}};
    }
    void deviceClose() override {}
    void deviceWrite(const QByteArray&) override {}
    void deviceDrain() override {}
    void deviceDiscard() override {}
};

} // namespace veltrane::bench
