#include "console.h"

#include "commandbytes.h"
#include "datapanel.h"
#include "serialcontrol.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

namespace veltrane {

Console::Console(SerialControl& NETComm, ConsoleControls controls, QObject* parent)
    : QObject(parent), comm_(NETComm), c_(std::move(controls)), ops_(state_, comm_, c_.board),
      frame_(c_.PictureTest), track_(c_.PictureBoard, c_.LabelXY, c_.TextScaleImmage) {
    connect(&comm_, &SerialControl::PortEvent, this, &Console::NETCommPortEvent);
}

void Console::Load() {
    state_.ScanActive = false;
    state_.ScanContinuous = false;
    state_.FramePending = false;
    // Every scan report relies on the labels.
    SPIRegsLoad(RegLabel_);
    // The track starts at 0, 0 with divisor 100; its canvas is cleared here
    // and shown only at the first Reset or mark.
    track_.InitBoard();
    // Taken before any mode button is highlighted.
    state_.NormalBackColor = backColor(c_.board.CommandEcodeOn);
    state_.FrameCount = 0;
}

void Console::Unload() {
    // The encoder stream is stopped first, continuous scanning second. Each
    // sends its stop bytes only while the port is open.
    ops_.CommandEcodeOffClick();
    ops_.CommandScanOffClick();
}

void Console::ResetStopWatch() {
    HiTimer_.start();
}

void Console::TimeSpent() {
    const auto ms =
        static_cast<std::int32_t>(std::lround(static_cast<double>(HiTimer_.nsecsElapsed()) / 1e6));
    c_.LabelTimer.setText(QStringLiteral("Operation Time = %1 ms").arg(ms));
}

void Console::NETCommPortEvent() {
    ResetStopWatch();
    if (comm_.eventcode() != SerialControl::kEvReceive)
        return;

    if (state_.FramePending) {
        const CommInput in = comm_.input();
        // A block shorter than a frame is dropped whole, and the frame given
        // up, so that repeated frames cannot stall on it.
        if (in.size() >= kFrameBytes) {
            FrameBlock frame;
            std::copy_n(reinterpret_cast<const std::uint8_t*>(in.bytes.constData()), frame.size(),
                        frame.begin());
            frame_.FrameLoad(frame);
            frame_.FrameShow();
            state_.FrameCount =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(state_.FrameCount) + 1u);
            c_.LabelNumFrame.setText(QString::number(state_.FrameCount));
        }
        state_.FramePending = false;
    } else if (state_.ScanActive) {
        ShowScan();
    } else {
        const CommInput in = comm_.input();
        if (!in.isEmpty())
            c_.board.TextBuff.setText(QString::number(static_cast<std::uint8_t>(in.bytes.at(0))));
    }
    TimeSpent();
}

void Console::ShowScan() {
    const CommInput in = comm_.input();
    // A shorter block is a stale or cut reply: dropped whole.
    const std::optional<ScanRecord> record = scanRecordFrom(in.bytes);
    if (!record)
        return;
    c_.TextData.replace(scanReport(RegLabel_, *record));
    track_.AddMotion((*record)[kDeltaXIndex], (*record)[kDeltaYIndex]);
    if (c_.CheckDetail.isChecked()) {
        ShowBits(c_.LabelBitMotion, c_.LabelBitControl, (*record)[kMotionIndex],
                 (*record)[kConfigurationIndex]);
        if (!state_.ScanContinuous)
            state_.ScanActive = false;
    }
    if (track_.boardVisible())
        track_.PlotTrack();
}

void Console::TimerUpdCommTimer() {
    if (comm_.inputcount() == 0)
        return;
    const QString text = comm_.input().text();
    // Nothing read although something was counted: as if nothing waited.
    if (text.isEmpty())
        return;
    c_.TextData.prepend(encoder_.take(text));
}

void Console::CommandChangeControlClick(int Index) {
    const std::uint8_t value = toggleControlBit(c_.LabelBitControl, Index);
    c_.board.TextBuff.setText(QString::number(value));
    c_.board.TextReg.setText(QString::number(kConfigurationAddress));
    ops_.CommandWriteRegClick();
    // Write SPI Reg has just ended continuous scanning, so the single scan
    // that confirms the register always follows.
    if (!state_.ScanContinuous)
        ops_.CommandSingleScanClick();
}

void Console::CheckDetailClick() {
    showBitPanels(c_.CheckDetail.isChecked(), c_.FrameMotion, c_.FrameControl);
}

void Console::LabelTimerClick() {
    c_.LabelTimer.setText(QString());
}

void Console::TextDataDblClick() {
    // The encoder's unfinished line stays where it is.
    c_.TextData.clear();
}

} // namespace veltrane
