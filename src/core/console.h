#pragma once

#include "core/bitpanels.h"
#include "core/boardoperations.h"
#include "core/consolestate.h"
#include "core/framepicture.h"
#include "core/trackgraph.h"
#include "core/view.h"
#include "encoder/encoderstream.h"
#include "link/linetap.h"
#include "scan/scanreport.h"
#include "wire/registermap.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace veltrane {

class SerialControl;

// Every control the console reads or changes, handed over by the window.
struct ConsoleControls {
    EntryView& TextReg;
    EntryView& TextBuff;
    ColourView& CommandScanOn;
    ColourView& CommandEcodeOn;
    ColourView& CommandScanFrameOn;
    TextView& LabelTimer;
    TextView& LabelNumFrame;
    PanelView& TextData;
    CheckView& CheckDetail;
    PaneView& FrameMotion;
    PaneView& FrameControl;
    BitViews LabelBitMotion;
    BitViews LabelBitControl;
    PictureView& PictureTest;
    PictureView& PictureBoard;
    TextView& LabelXY;
    EntryView& TextScaleImmage;
    Notice& notice;
};

// Which path a received block takes. The dispatcher chooses by the flags
// alone, never by the number of bytes that came.
enum class ReceivePath { Ignore, Frame, Scan, Value };
ReceivePath receivePath(int eventcode, const ConsoleState& state);

// The console core: its state, start-up and shut-down, the dispatch of every
// received block, the board operations, and the handlers that tie the scan,
// imaging and encoder parts to them. Everything runs on the window's event
// thread, each handler to its end. It owns the two timers, which have no
// place on the screen.
class Console : public QObject {
    Q_OBJECT

public:
    Console(SerialControl& serial, ConsoleControls controls, QObject* parent = nullptr);

    void Load();
    void Unload();

    void ResetStopWatch();
    void TimeSpent();

    // The receive dispatcher: the handler of the control's PortEvent.
    void NETCommPortEvent();
    // The scan path: one 15-byte record into the report, the track and the
    // bit panels.
    void ShowScan();
    // The encoder poll: the handler of TimerUpdComm.
    void TimerUpdCommTimer();

    // A click on the Configuration bit `Index` writes the flipped register
    // back and scans again.
    void CommandChangeControlClick(int Index);
    void CheckDetailClick();
    // The window's own handlers.
    void LabelTimerClick();
    void TextDataDblClick();

    BoardOperations& operations() { return ops_; }
    TrackGraph& track() { return track_; }
    const ConsoleState& state() const { return state_; }
    ConsoleState& state() { return state_; }
    const QString& LineCarry() const { return encoder_.carry(); }
    QTimer& TimerFrame() { return TimerFrame_; }
    QTimer& TimerUpdComm() { return TimerUpdComm_; }

signals:
    // A scan record has been handled in full (report, track, bit panels),
    // single or continuous; `receivedAt` is when it came off the line.
    void scanShown(const veltrane::ScanRecord& record, veltrane::LineClock::time_point receivedAt);

private:
    // The port went away while open: a reply awaited there can never come.
    void quietAfterLoss();

    SerialControl& comm_;
    ConsoleControls c_;
    ConsoleState state_;
    QTimer TimerFrame_;
    QTimer TimerUpdComm_;
    BoardOperations ops_;
    RegLabels RegLabel_;
    FramePicture frame_;
    TrackGraph track_;
    EncoderStream encoder_;
    // Received text gave way since the last poll.
    bool textGaveWay_ = false;
    QElapsedTimer HiTimer_;
};

} // namespace veltrane
