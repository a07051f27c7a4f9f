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

BoardOperations::BoardOperations(ConsoleState& state, SerialControl& serial, BoardControls controls)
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
    line_.sent(operation);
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

void BoardOperations::perform(std::function<void()> step) {
    if (depth_ > 0) {
        // Started by the operation that is running: right after it, ahead
        // of the clicks that came meanwhile.
        if (waiting_)
            nested_.push_back(std::move(step));
        else
            run(step);
        return;
    }
    if (busy()) {
        queue_.push_back(std::move(step));
        return;
    }
    run(step);
}

void BoardOperations::run(const std::function<void()>& step) {
    // A port opened since the last operation: the board may be streaming
    // whatever an earlier session left on.
    if (comm_.openCount() != opensSeen_) {
        opensSeen_ = comm_.openCount();
        line_.opened();
    }
    ++depth_;
    step();
    --depth_;
    if (depth_ == 0 && !nested_.empty()) {
        queue_.insert(queue_.begin(), std::make_move_iterator(nested_.begin()),
                      std::make_move_iterator(nested_.end()));
        nested_.clear();
    }
}

void BoardOperations::runQueue() {
    while (!waiting_ && !queue_.empty()) {
        const std::function<void()> step = std::move(queue_.front());
        queue_.pop_front();
        run(step);
    }
}

void BoardOperations::request(std::function<void()> rest) {
    if (!comm_.isopen() || !line_.mustSettle()) {
        rest();
        return;
    }
    if (quiet_.count() == 0) {
        // No wait asked for: what came before goes with the flush.
        line_.settled(true);
        rest();
        return;
    }
    waiting_ = true;
    comm_.settle(quiet_, limit_, [this, rest = std::move(rest)](bool wentQuiet) {
        waiting_ = false;
        line_.settled(wentQuiet);
        run(rest);
        runQueue();
    });
}

void BoardOperations::abandon() {
    queue_.clear();
    nested_.clear();
    if (waiting_) {
        comm_.cancelSettle();
        waiting_ = false;
    }
}

void BoardOperations::stopStreamsNow() {
    abandon();
    encoderOff();
    scanOff();
}

void BoardOperations::scanOff() {
    writeOwn(Operation::ScanOff);
    c_.CommandScanOn.setBackColor(state_.NormalBackColor);
    state_.ScanContinuous = false;
}

void BoardOperations::encoderOff() {
    state_.ScanActive = false;
    writeOwn(Operation::EncoderOff);
    c_.CommandEcodeOn.setBackColor(state_.NormalBackColor);
    c_.TimerUpdComm.stop();
}

// Operations that flush the input and arm for another reply also give up a
// pending frame: the flush threw its partial bytes away, and the next reply
// must reach its own path rather than be taken for a short frame.

void BoardOperations::readReg(std::uint8_t address) {
    scanOff();
    encoderOff();
    state_.ScanActive = false;
    state_.FramePending = false;
    request([this, address] {
        flushInput();
        armReceive(operationBytes(Operation::ReadReg).replyLength);
        writeOwn(Operation::ReadReg, address);
        c_.TextBuff.setText(QString());
    });
}

void BoardOperations::writeReg(std::uint8_t address, std::uint8_t data) {
    scanOff();
    encoderOff();
    request([this, address, data] {
        flushInput();
        state_.ScanActive = false;
        state_.FramePending = false;
        armReceive(operationBytes(Operation::WriteReg).replyLength);
        // The data byte follows its command byte directly on the link.
        writeOwn(Operation::WriteReg, address, data);
        c_.TextBuff.setText(QString());
    });
}

void BoardOperations::singleScan() {
    c_.CommandScanOn.setBackColor(kHighlight);
    scanOff();
    encoderOff();
    request([this] {
        flushInput();
        armReceive(operationBytes(Operation::SingleScan).replyLength);
        state_.ScanActive = true;
        state_.FramePending = false;
        writeOwn(Operation::SingleScan);
    });
}

void BoardOperations::scanOn() {
    c_.CommandScanOn.setBackColor(kHighlight);
    if (state_.ScanContinuous)
        return;
    encoderOff();
    request([this] {
        flushInput();
        armReceive(operationBytes(Operation::ScanOn).replyLength);
        state_.ScanActive = true;
        state_.ScanContinuous = true;
        state_.FramePending = false;
        writeOwn(Operation::ScanOn);
    });
}

void BoardOperations::encoderOn() {
    scanOff();
    state_.ScanActive = false;
    state_.FramePending = false;
    request([this] {
        flushInput();
        // Text lines come without events; the poll reads them every 50 ms.
        comm_.setOncommreceivethreshold(0);
        comm_.setInputmode(InputMode::Text);
        enable(c_.TimerUpdComm);
        if (comm_.isopen()) {
            writeOwn(Operation::EncoderOn);
            c_.CommandEcodeOn.setBackColor(kHighlight);
        }
    });
}

void BoardOperations::frame() {
    scanOff();
    encoderOff();
    request([this] {
        flushInput();
        armReceive(operationBytes(Operation::Frame).replyLength);
        state_.ScanActive = false;
        state_.FramePending = true;
        writeOwn(Operation::Frame);
    });
}

// The Click handlers read the boxes as the user left them at the click, and
// refuse what no byte can be before anything happens.

void BoardOperations::CommandReadRegClick() {
    if (!validAddress())
        return;
    const std::uint8_t address = *parseByteText(c_.TextReg.text());
    perform([this, address] { readReg(address); });
}

void BoardOperations::CommandWriteRegClick() {
    if (!validAddress() || !validData())
        return;
    const std::uint8_t address = *parseByteText(c_.TextReg.text());
    const QString data = c_.TextBuff.text();
    const std::uint8_t value = data.isEmpty() ? 0 : *parseByteText(data);
    perform([this, address, value] { writeReg(address, value); });
}

void BoardOperations::CommandSingleScanClick() {
    perform([this] { singleScan(); });
}

void BoardOperations::CommandScanOnClick() {
    perform([this] { scanOn(); });
}

void BoardOperations::CommandScanOffClick() {
    perform([this] { scanOff(); });
}

void BoardOperations::CommandEcodeOnClick() {
    perform([this] { encoderOn(); });
}

void BoardOperations::CommandEcodeOffClick() {
    perform([this] { encoderOff(); });
}

void BoardOperations::CommandFrameClick() {
    perform([this] { frame(); });
}

void BoardOperations::CommandScanFrameOnClick() {
    perform([this] {
        c_.CommandScanFrameOn.setBackColor(kHighlight);
        enable(c_.TimerFrame);
    });
}

void BoardOperations::CommandScanFrameOffClick() {
    perform([this] {
        c_.CommandScanFrameOn.setBackColor(state_.NormalBackColor);
        c_.TimerFrame.stop();
    });
}

void BoardOperations::TimerFrameTimer() {
    // Paced by the replies: at most one request from the timer is out, and
    // none is asked for while another operation waits for the line.
    if (!state_.FramePending && !busy())
        CommandFrameClick();
}

} // namespace veltrane
