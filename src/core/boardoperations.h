#pragma once

#include "consolestate.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <span>

class QAbstractButton;
class QLineEdit;
class QTimer;
class QWidget;

namespace veltrane {

class SerialControl;

// The controls the board operations read and change.
struct BoardControls {
    QLineEdit& TextReg;  // address box
    QLineEdit& TextBuff; // data box
    QAbstractButton& CommandScanOn;
    QAbstractButton& CommandEcodeOn;
    QAbstractButton& CommandScanFrameOn;
    QTimer& TimerFrame;   // the frame tick, 200 ms
    QTimer& TimerUpdComm; // the encoder poll, 50 ms
    // Tells the user that a box holds text the board cannot take; the box
    // gets the focus with its text selected.
    std::function<void(QWidget& box, const QString& message)> refuse;
};

// A button's back colour: the palette's button colour, which the mode
// buttons paint as their face.
QColor backColor(const QAbstractButton& button);
void setBackColor(QAbstractButton& button, const QColor& color);

inline const QColor kHighlight{255, 0, 0};

// The ten button operations and the frame tick. Each one quiets the link
// first, flushes the input, arms the receive for the reply it expects and
// sets the flags, and only then writes its bytes, one at a time, so that the
// reply always finds the flags that describe it. With the port closed
// nothing is written and everything else happens as with it open.
class BoardOperations {
public:
    BoardOperations(ConsoleState& state, SerialControl& NETComm, BoardControls controls);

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
    void writeBytes(std::span<const std::uint8_t> bytes);
    void writeByte(std::uint8_t byte);
    void flushInput();
    void armReceive(int length);
    bool validAddress();
    bool validData();

    ConsoleState& state_;
    SerialControl& comm_;
    BoardControls c_;
    QByteArray SendBuf_{1, '\0'}; // every command byte passes through it
};

} // namespace veltrane
