#pragma once

#include "core/consolestate.h"
#include "core/view.h"
#include "wire/commands.h"

#include <QByteArray>

#include <cstdint>

class QTimer;

namespace veltrane {

class SerialControl;

// The controls the board operations read and change.
struct BoardControls {
    EntryView& TextReg;  // address box
    EntryView& TextBuff; // data box
    ColourView& CommandScanOn;
    ColourView& CommandEcodeOn;
    ColourView& CommandScanFrameOn;
    QTimer& TimerFrame;   // the frame tick, 200 ms
    QTimer& TimerUpdComm; // the encoder poll, 50 ms
    Notice& notice;       // tells the user a box holds text the board cannot take
};

inline const QColor kHighlight{255, 0, 0};

// The ten button operations and the frame tick. Each one quiets the link
// first, flushes the input, arms the receive for the reply it expects and
// sets the flags, and only then writes its bytes, one at a time, so that the
// reply always finds the flags that describe it. With the port closed
// nothing is written and everything else happens as with it open.
class BoardOperations {
public:
    BoardOperations(ConsoleState& state, SerialControl& serial, BoardControls controls);

    void CommandReadRegClick();
    void CommandWriteRegClick();
    void CommandSingleScanClick();
    void CommandScanOnClick();
    void CommandScanOffClick();
    void CommandEcodeOnClick();
    void CommandEcodeOffClick();
    void CommandFrameClick();
    void CommandScanFrameOnClick();
    void CommandScanFrameOffClick();
    void TimerFrameTimer();

    // The last byte written.
    const QByteArray& SendBuf() const { return SendBuf_; }

private:
    // The operation's own bytes, each through SendBuf, only while the port is open.
    void writeOwn(Operation operation, std::uint8_t address = 0, std::uint8_t data = 0);
    void flushInput();
    void armReceive(int length);
    bool validAddress();
    bool validData();
    void refuse(EntryView& box, const QString& message);

    ConsoleState& state_;
    SerialControl& comm_;
    BoardControls c_;
    QByteArray SendBuf_{1, '\0'}; // every command byte passes through it
};

} // namespace veltrane
