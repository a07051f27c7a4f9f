#pragma once

#include "core/consolestate.h"
#include "core/view.h"
#include "wire/commands.h"
#include "wire/linestate.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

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
//
// After its stops, an operation that asks for a reply while a stream may
// still be draining (or an earlier reply may still be on its way) waits for
// the line to go quiet before it flushes and sends: a board finishes the
// record or line it is sending, and an adapter or a server on the network
// hands on bytes it sent before the stop well after the stop went out. The
// wait never blocks the event loop: the rest of the operation is a queued
// continuation. Operations started meanwhile, by a click or by the one
// running, wait their turn in order, so the bytes on the wire keep the
// order of the clicks.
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

    // Runs `step` once the operations started before it are done: at once
    // when none waits.
    void whenFree(std::function<void()> step) { perform(std::move(step)); }
    // An operation waits for the line to go quiet, or others wait behind one.
    bool busy() const { return waiting_ || !queue_.empty(); }
    // The reply awaited has been taken by the dispatcher.
    void replyTaken() { line_.replyCame(); }
    // Forgets every operation still waiting: the port is gone.
    void abandon();
    // As the window closes: the encoder stream, then continuous scanning,
    // stopped at once, whatever waits.
    void stopStreamsNow();

    // How long the line must stay quiet after a stop, and the longest wait;
    // a quiet time of 0 waits for nothing (models of the console that check
    // each click's bytes at once).
    void setQuietTimes(std::chrono::milliseconds quiet, std::chrono::milliseconds limit) {
        quiet_ = quiet;
        limit_ = limit;
    }
    const LineState& line() const { return line_; }

    // The last byte written.
    const QByteArray& SendBuf() const { return SendBuf_; }

private:
    // Each Click handler takes what the user typed when clicking, then
    // performs its steps: now, or after the operations already waiting.
    void perform(std::function<void()> step);
    void run(const std::function<void()>& step);
    void runQueue();
    // After an operation's stops: its `rest` (flush, receive set-up, flags,
    // its own bytes) now, or once the line has gone quiet.
    void request(std::function<void()> rest);

    void scanOff();
    void encoderOff();
    void readReg(std::uint8_t address);
    void writeReg(std::uint8_t address, std::uint8_t data);
    void singleScan();
    void scanOn();
    void encoderOn();
    void frame();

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

    LineState line_;
    std::uint64_t opensSeen_ = 0;
    std::chrono::milliseconds quiet_ = kQuietAfterStop;
    std::chrono::milliseconds limit_ = kQuietLimit;
    bool waiting_ = false;
    int depth_ = 0; // steps running, one inside another
    std::deque<std::function<void()>> queue_;
    // Started by the step that runs while it waits: they go first.
    std::vector<std::function<void()>> nested_;
};

} // namespace veltrane
