#pragma once

#include "bitpanels.h"
#include "boardoperations.h"
#include "consolestate.h"
#include "encoderstream.h"
#include "framepicture.h"
#include "scanreport.h"
#include "trackgraph.h"

#include <QElapsedTimer>
#include <QObject>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QTimer;
class QWidget;

namespace veltrane {

class DataPanel;
class PictureBox;
class SerialControl;

// Every control the console reads or changes, handed over by the window.
struct ConsoleControls {
    BoardControls board;
    QLabel& LabelTimer;
    QLabel& LabelNumFrame;
    DataPanel& TextData;
    QAbstractButton& CheckDetail;
    QWidget& FrameMotion;
    QWidget& FrameControl;
    BitLabels LabelBitMotion;
    BitLabels LabelBitControl;
    PictureBox& PictureTest;
    PictureBox& PictureBoard;
    QLabel& LabelXY;
    QLineEdit& TextScaleImmage;
};

// The console core: its state, start-up and shut-down, the dispatch of every
// received block, the board operations, and the handlers that tie the scan,
// imaging and encoder parts to them. Everything runs on the window's event
// thread, each handler to its end.
class Console : public QObject {
    Q_OBJECT

public:
    Console(SerialControl& NETComm, ConsoleControls controls, QObject* parent = nullptr);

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
    const QString& LineCarry() const { return encoder_.carry(); }

private:
    SerialControl& comm_;
    ConsoleControls c_;
    ConsoleState state_;
    BoardOperations ops_;
    RegLabels RegLabel_;
    FramePicture frame_;
    TrackGraph track_;
    EncoderStream encoder_;
    QElapsedTimer HiTimer_;
};

} // namespace veltrane
