#include "core/console.h"

#include "link/serialcontrol.h"
#include "wire/registermap.h"

#include <cmath>
#include <utility>

namespace veltrane {

namespace {

constexpr int kFrameIntervalMs = 200;
constexpr int kPollIntervalMs = 50;

} // namespace

ReceivePath receivePath(int eventcode, const ConsoleState& state) {
    if (eventcode != SerialControl::kEvReceive)
        return ReceivePath::Ignore;
    if (state.FramePending)
        return ReceivePath::Frame;
    if (state.ScanActive)
        return ReceivePath::Scan;
    return ReceivePath::Value;
}

Console::Console(SerialControl& serial, ConsoleControls controls, QObject* parent)
    : QObject(parent), comm_(serial), c_(controls),
      ops_(state_, comm_,
           BoardControls{c_.TextReg, c_.TextBuff, c_.CommandScanOn, c_.CommandEcodeOn,
                         c_.CommandScanFrameOn, TimerFrame_, TimerUpdComm_, c_.notice}),
      frame_(c_.PictureTest), track_(c_.PictureBoard, c_.LabelXY, c_.TextScaleImmage) {
    TimerFrame_.setObjectName(QStringLiteral("TimerFrame"));
    TimerFrame_.setInterval(kFrameIntervalMs);
    TimerUpdComm_.setObjectName(QStringLiteral("TimerUpdComm"));
    TimerUpdComm_.setInterval(kPollIntervalMs);
    connect(&TimerFrame_, &QTimer::timeout, this, [this] { ops_.TimerFrameTimer(); });
    connect(&TimerUpdComm_, &QTimer::timeout, this, &Console::TimerUpdCommTimer);
    connect(&comm_, &SerialControl::PortEvent, this, &Console::NETCommPortEvent);
    connect(&comm_, &SerialControl::portLost, this, &Console::quietAfterLoss);
    connect(&comm_, &SerialControl::inputDropped, this, [this] {
        // Text gives way in whole lines from its oldest end, which is where
        // the line the poll holds unfinished went on.
        if (comm_.inputmode() == InputMode::Text)
            textGaveWay_ = true;
    });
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
    track_.startPosition();
    // Taken before any mode button is highlighted.
    state_.NormalBackColor = c_.CommandEcodeOn.backColor();
    state_.FrameCount = 0;
}

void Console::Unload() {
    // The encoder stream is stopped first, continuous scanning second, at
    // once: an operation still waiting for the line is given up. Each sends
    // its stop bytes only while the port is open.
    ops_.stopStreamsNow();
}

void Console::ResetStopWatch() {
    HiTimer_.start();
}

void Console::TimeSpent() {
    const auto ms =
        static_cast<std::int32_t>(std::lround(static_cast<double>(HiTimer_.nsecsElapsed()) / 1e6));
    c_.LabelTimer.setText(QLatin1String("Operation Time = ") + QString::number(ms) +
                          QLatin1String(" ms"));
}

void Console::NETCommPortEvent() {
    ResetStopWatch();
    switch (receivePath(comm_.eventcode(), state_)) {
    case ReceivePath::Ignore:
        return;
    case ReceivePath::Frame: {
        const CommInput in = comm_.input();
        // A block shorter than a frame is dropped whole, and the frame given
        // up, so that repeated frames cannot stall on it.
        if (const std::optional<FrameBlock> frame = frameBlockFrom(in.bytes)) {
            frame_.FrameLoad(*frame);
            frame_.FrameShow();
            state_.FrameCount =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(state_.FrameCount) + 1u);
            c_.LabelNumFrame.setText(QString::number(state_.FrameCount));
        }
        state_.FramePending = false;
        break;
    }
    case ReceivePath::Scan:
        ShowScan();
        break;
    case ReceivePath::Value: {
        const CommInput in = comm_.input();
        if (!in.isEmpty())
            c_.TextBuff.setText(QString::number(static_cast<std::uint8_t>(in.bytes.at(0))));
        break;
    }
    }
    ops_.replyTaken();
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
    emit scanShown(*record, in.receivedAt);
}

void Console::TimerUpdCommTimer() {
    if (comm_.inputcount() == 0)
        return;
    const QString text = comm_.input().text();
    if (std::exchange(textGaveWay_, false))
        encoder_.forgetCarry();
    // Nothing read although something was counted: as if nothing waited.
    if (text.isEmpty())
        return;
    c_.TextData.prepend(encoder_.take(text));
}

void Console::CommandChangeControlClick(int Index) {
    const std::uint8_t value = toggleControlBit(c_.LabelBitControl, Index);
    c_.TextBuff.setText(QString::number(value));
    c_.TextReg.setText(QString::number(kConfigurationAddress));
    ops_.CommandWriteRegClick();
    // Write SPI Reg ends continuous scanning, so the single scan that
    // confirms the register always follows it; asked once the write has
    // gone out, which may wait for the line to go quiet.
    ops_.whenFree([this] {
        if (!state_.ScanContinuous)
            ops_.CommandSingleScanClick();
    });
}

void Console::CheckDetailClick() {
    showBitPanels(c_.CheckDetail.isChecked(), c_.FrameMotion, c_.FrameControl);
}

void Console::quietAfterLoss() {
    // Every mode ends as its Off button would end it, but nothing is sent:
    // the port is already closed. An operation waiting for the line waits
    // for nothing.
    ops_.abandon();
    state_.ScanContinuous = false;
    c_.CommandScanOn.setBackColor(state_.NormalBackColor);
    TimerUpdComm_.stop();
    c_.CommandEcodeOn.setBackColor(state_.NormalBackColor);
    TimerFrame_.stop();
    c_.CommandScanFrameOn.setBackColor(state_.NormalBackColor);
    state_.ScanActive = false;
    state_.FramePending = false;
}

void Console::LabelTimerClick() {
    c_.LabelTimer.setText(QString());
}

void Console::TextDataDblClick() {
    // The encoder's unfinished line stays where it is.
    c_.TextData.clear();
}

} // namespace veltrane
