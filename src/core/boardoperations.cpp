#include "core/boardoperations.h"

#include "core/bytetext.h"
#include "link/serialcontrol.h"

#include <QTimer>

namespace veltrane {

namespace {

// Enabling a timer that already runs leaves its phase alone.
void enable(QTimer& timer) {
    if (!timer.isActive())
        timer.start();
}

} // namespace

BoardOperations::BoardOperations(ConsoleState& state, SerialControl& serial,
                                 BoardControls controls)
    : state_(state), comm_(serial), c_(controls) {}

void BoardOperations::writeOwn(Operation operation, std::uint8_t address, std::uint8_t data) {
    if (!comm_.isopen())
        return;
    // Held here: a range-for over the span of a temporary would read the
    // bytes after the temporary is gone.
    const CommandBytes own = ownBytes(operation, address, data);
    for (const std::uint8_t byte : own.span()) {
        SendBuf_[0] = static_cast<char>(byte);
        comm_.setOutput(SendBuf_);
    }
}

void BoardOperations::flushInput() {
    // Everything waiting goes, here, in the device and in a remote port's
    // server, so that a reply already in flight is not taken for the next.
    comm_.flushInput();
}

void BoardOperations::armReceive(int length) {
    comm_.setInputlength(length);
    comm_.setOncommreceivethreshold(length);
    comm_.setInputmode(InputMode::Binary);
}

void BoardOperations::refuse(EntryView& box, const QString& message) {
    box.selectForCorrection();
    c_.notice.show(message, QString(), [&box] { box.selectForCorrection(); });
}

bool BoardOperations::validAddress() {
    if (parseByteText(c_.TextReg.text()))
        return true;
    refuse(c_.TextReg, QStringLiteral("Address must be a whole number from 0 to 255."));
    return false;
}

bool BoardOperations::validData() {
    // An empty data box writes 0.
    if (c_.TextBuff.text().isEmpty() || parseByteText(c_.TextBuff.text()))
        return true;
    refuse(c_.TextBuff, QStringLiteral("Data must be a whole number from 0 to 255."));
    return false;
}

void BoardOperations::CommandScanOffClick() {
    writeOwn(Operation::ScanOff);
    c_.CommandScanOn.setBackColor(state_.NormalBackColor);
    state_.ScanContinuous = false;
}

void BoardOperations::CommandEcodeOffClick() {
    state_.ScanActive = false;
    writeOwn(Operation::EncoderOff);
    c_.CommandEcodeOn.setBackColor(state_.NormalBackColor);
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
    armReceive(operationBytes(Operation::ReadReg).replyLength);
    writeOwn(Operation::ReadReg, *parseByteText(c_.TextReg.text()));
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
    armReceive(operationBytes(Operation::WriteReg).replyLength);
    // The data byte follows its command byte directly on the link.
    const QString data = c_.TextBuff.text();
    writeOwn(Operation::WriteReg, *parseByteText(c_.TextReg.text()),
             data.isEmpty() ? 0 : *parseByteText(data));
    c_.TextBuff.setText(QString());
}

void BoardOperations::CommandSingleScanClick() {
    c_.CommandScanOn.setBackColor(kHighlight);
    CommandScanOffClick();
    CommandEcodeOffClick();
    flushInput();
    armReceive(operationBytes(Operation::SingleScan).replyLength);
    state_.ScanActive = true;
    state_.FramePending = false;
    writeOwn(Operation::SingleScan);
}

void BoardOperations::CommandScanOnClick() {
    c_.CommandScanOn.setBackColor(kHighlight);
    if (state_.ScanContinuous)
        return;
    CommandEcodeOffClick();
    flushInput();
    armReceive(operationBytes(Operation::ScanOn).replyLength);
    state_.ScanActive = true;
    state_.ScanContinuous = true;
    state_.FramePending = false;
    writeOwn(Operation::ScanOn);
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
        writeOwn(Operation::EncoderOn);
        c_.CommandEcodeOn.setBackColor(kHighlight);
    }
}

void BoardOperations::CommandFrameClick() {
    CommandScanOffClick();
    CommandEcodeOffClick();
    flushInput();
    armReceive(operationBytes(Operation::Frame).replyLength);
    state_.ScanActive = false;
    state_.FramePending = true;
    writeOwn(Operation::Frame);
}

void BoardOperations::CommandScanFrameOnClick() {
    c_.CommandScanFrameOn.setBackColor(kHighlight);
    enable(c_.TimerFrame);
}

void BoardOperations::CommandScanFrameOffClick() {
    c_.CommandScanFrameOn.setBackColor(state_.NormalBackColor);
    c_.TimerFrame.stop();
}

void BoardOperations::TimerFrameTimer() {
    // Paced by the replies: at most one request from the timer is out.
    if (!state_.FramePending)
        CommandFrameClick();
}

} // namespace veltrane
