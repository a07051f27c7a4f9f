#include "boardoperations.h"

#include "commandbytes.h"
#include "serialcontrol.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPalette>
#include <QTimer>

namespace veltrane {

QColor backColor(const QAbstractButton& button) {
    return button.palette().color(QPalette::Button);
}

void setBackColor(QAbstractButton& button, const QColor& color) {
    QPalette palette = button.palette();
    palette.setColor(QPalette::Button, color);
    button.setPalette(palette);
}

namespace {

// Enabling a timer that already runs leaves its phase alone.
void enable(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}

} // namespace

BoardOperations::BoardOperations(ConsoleState& state, SerialControl& NETComm,
                                 BoardControls controls)
    : state_(state), comm_(NETComm), c_(std::move(controls)) {}

void BoardOperations::writeByte(std::uint8_t byte) {
    SendBuf_[0] = static_cast<char>(byte);
    comm_.setOutput(SendBuf_);
}

void BoardOperations::writeBytes(std::span<const std::uint8_t> bytes) {
    if (!comm_.isopen())
        return;
    for (const std::uint8_t byte : bytes)
        writeByte(byte);
}

void BoardOperations::flushInput() {
    comm_.setInputlength(0);
    (void)comm_.input();
}

void BoardOperations::armReceive(int length) {
    comm_.setInputlength(length);
    comm_.setOncommreceivethreshold(length);
    comm_.setInputmode(InputMode::Binary);
}

bool BoardOperations::validAddress() {
    if (parseByteText(c_.TextReg.text()))
        return true;
    c_.refuse(c_.TextReg, QStringLiteral("Address must be a whole number from 0 to 255."));
    return false;
}

bool BoardOperations::validData() {
    // An empty data box writes 0.
    if (c_.TextBuff.text().isEmpty() || parseByteText(c_.TextBuff.text()))
        return true;
    c_.refuse(c_.TextBuff, QStringLiteral("Data must be a whole number from 0 to 255."));
    return false;
}

void BoardOperations::CommandScanOffClick() {
    writeBytes(cmd::kScanOff);
    setBackColor(c_.CommandScanOn, state_.NormalBackColor);
    state_.ScanContinuous = false;
}

void BoardOperations::CommandEcodeOffClick() {
    state_.ScanActive = false;
    writeBytes(cmd::kEncoderOff);
    setBackColor(c_.CommandEcodeOn, state_.NormalBackColor);
    c_.TimerUpdComm.stop();
}

// Operations that flush the input and arm for another reply also give up a
// pending frame: the flush threw its partial bytes away, and the next reply
// must reach its own path rather than be taken for a short frame.

void BoardOperations::CommandReadRegClick() {
    if (!validAddress())
        return;
    CommandScanOffClick();
    CommandEcodeOffClick();
    state_.ScanActive = false;
    state_.FramePending = false;
    flushInput();
    armReceive(kRegisterReplySize);
    if (comm_.isopen())
        writeByte(cmd::readRegister(*parseByteText(c_.TextReg.text())));
    c_.TextBuff.setText(QString());
}

void BoardOperations::CommandWriteRegClick() {
    if (!validAddress() || !validData())
        return;
    CommandScanOffClick();
    CommandEcodeOffClick();
    flushInput();
    state_.ScanActive = false;
    state_.FramePending = false;
    armReceive(kRegisterReplySize);
    if (comm_.isopen()) {
        writeByte(cmd::writeRegister(*parseByteText(c_.TextReg.text())));
        // The data byte follows its command byte directly on the link.
        const QString data = c_.TextBuff.text();
        writeByte(data.isEmpty() ? 0 : *parseByteText(data));
    }
    c_.TextBuff.setText(QString());
}

void BoardOperations::CommandSingleScanClick() {
    setBackColor(c_.CommandScanOn, kHighlight);
    CommandScanOffClick();
    CommandEcodeOffClick();
    flushInput();
    armReceive(kScanReplySize);
    state_.ScanActive = true;
    state_.FramePending = false;
    if (comm_.isopen())
        writeByte(cmd::kScanOnce);
}

void BoardOperations::CommandScanOnClick() {
    setBackColor(c_.CommandScanOn, kHighlight);
    if (state_.ScanContinuous)
        return;
    CommandEcodeOffClick();
    flushInput();
    armReceive(kScanReplySize);
    state_.ScanActive = true;
    state_.ScanContinuous = true;
    state_.FramePending = false;
    writeBytes(cmd::kScanOn);
}

void BoardOperations::CommandEcodeOnClick() {
    CommandScanOffClick();
    state_.ScanActive = false;
    state_.FramePending = false;
    flushInput();
    // Text lines come without events; the poll reads them every 50 ms.
    comm_.setOncommreceivethreshold(0);
    comm_.setInputmode(InputMode::Text);
    enable(c_.TimerUpdComm);
    if (comm_.isopen()) {
        writeBytes(cmd::kEncoderOn);
        setBackColor(c_.CommandEcodeOn, kHighlight);
    }
}

void BoardOperations::CommandFrameClick() {
    CommandScanOffClick();
    CommandEcodeOffClick();
    flushInput();
    armReceive(kFrameReplySize);
    state_.ScanActive = false;
    state_.FramePending = true;
    if (comm_.isopen())
        writeByte(cmd::kFrame);
}

void BoardOperations::CommandScanFrameOnClick() {
    setBackColor(c_.CommandScanFrameOn, kHighlight);
    enable(c_.TimerFrame);
}

void BoardOperations::CommandScanFrameOffClick() {
    setBackColor(c_.CommandScanFrameOn, state_.NormalBackColor);
    c_.TimerFrame.stop();
}

void BoardOperations::TimerFrameTimer() {
    // Paced by the replies: at most one request from the timer is out.
    if (!state_.FramePending)
        CommandFrameClick();
}

} // namespace veltrane
