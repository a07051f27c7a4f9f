// The receive dispatcher inside the real window, over an in-memory serial
// control. The input is a script: button clicks, typing into the boxes,
// replies of any length and content, events with other codes, the timers'
// ticks, the port opening, closing and going away, and a control that is
// armed differently from what the operations asked (so that blocks of every
// length reach every path). After every event and every operation the window
// is held against what the console must show.
#include "console.h"
#include "datapanel.h"
#include "encodermodel.h"
#include "eventloop.h"
#include "fuzzcheck.h"
#include "memorycomm.h"
#include "picturebox.h"
#include "script.h"
#include "veltrane.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QSerialPortInfo>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

using namespace veltrane;
using namespace veltrane::fuzz;

// Building the window asks the system for its serial ports once per entry of
// the port list, and each time reads /sys and opens every ttyS device: that
// would take most of every run. The in-memory control needs no device, so
// the target runs as on a machine without serial ports.
QList<QSerialPortInfo> QSerialPortInfo::availablePorts() {
    return {};
}

namespace {

// Must not exceed kScanSize: expectScan reads one block byte per label after checking only that
// the block holds kScanSize bytes.
constexpr int kReportLines = 15;

// The report's labels as the user reads them; the value starts in column 31.
const std::array<const char*, kReportLines> kLabels{
    "Product_ID     0  - (R)   =   ", "Revision_ID    1  - (R)   =   ",
    "Motion         2  - (R)   =   ", "Delta_X        3  - (R)   =   ",
    "Delta_y        4  - (R)   =   ", "SQUAL          5  - (R)   =   ",
    "Average_Pixel  6  - (R)   =   ", "Maximum_Pixel  7  - (R)   =   ",
    "Configuration  10 - (R/W) =   ", "Data_Out_L     12 - (R)   =   ",
    "Data_Out_H     13 - (R)   =   ", "Shutter_L      14 - (R)   =   ",
    "Shutter_H      15 - (R)   =   ", "Fram_Period_L  16 - (R/W) =   ",
    "Fram_Period_h  17 - (R/W) =   ",
};

// This is both the shortest block that counts as a frame and the length expectFrameRequest expects
// the control to be armed for.
constexpr int kFrameSize = 256;
constexpr int kScanSize = 15;
// These are positions in the scan block, not register numbers. The two agree up to 7 and then
// part: Configuration is register 10 but the ninth label, so its byte is at index 8.
constexpr int kMotionByte = 2;
constexpr int kDeltaXByte = 3;
constexpr int kDeltaYByte = 4;
constexpr int kConfigurationByte = 8;

// The elapsed time cannot be predicted, so only its form is checked. The anchors refuse any text
// before or after it.
const QRegularExpression kOperationTime(QStringLiteral("^Operation Time = \\d+ ms$"));

// Takes ints so that values above 127 and computed ones fit in the braces. Each is cut to its low
// eight bits, so callers mask or range-check sums first.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// What the user may type into a number box: a whole number 0 to 255, blanks
// around it allowed.
std::optional<int> byteValue(const QString& text) {
    // Blanks are removed before the length is measured, so " 12 " gives 12, while a box holding
    // only blanks gives no value.
    const QString digits = text.trimmed();
    // The limit of three digits also refuses padded numbers such as "0007", and it keeps toInt far
    // from overflow.
    if (digits.isEmpty() || digits.size() > 3)
        return std::nullopt;
    for (const QChar c : digits)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int value = digits.toInt();
    return value <= 255 ? std::optional<int>(value) : std::nullopt;
}

// Stricter than byteValue about blanks, since nothing is trimmed, but looser about length: "007"
// gives 7, while " 7", "0" and "100001" give no value.
std::optional<int> scaleValue(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    // A run of digits too long for an int makes toInt return 0, which the lower bound on the next
    // line refuses.
    const int value = text.toInt();
    return value >= 1 && value <= 100000 ? std::optional<int>(value) : std::nullopt;
}

// The sign goes in front of the padded digits, so -42 becomes "-000042" and 42 becomes "000042".
// Numbers of more than six digits are kept whole. The 64-bit parameter lets the smallest 32-bit
// position be negated without overflow.
QString coordinate(std::int64_t value) {
    const QString digits =
        QString::number(value < 0 ? -value : value).rightJustified(6, QLatin1Char('0'));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}

// The lowest bit comes first, so character i is bit i and matches the label with index i. For
// example, 0x05 gives "10100000".
QString bitsOf(std::uint8_t byte) {
    QString out;
    for (int i = 0; i < 8; ++i)
        out += byte >> i & 1 ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

// Makes control and non-ASCII characters visible in a failure message: CR LF prints as %0D%0A. The
// percent sign is left out of the exempt list, so a literal one prints as %25 and cannot be taken
// for an escape.
std::string show(const QString& text) {
    return text.toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~").toStdString();
}

// Everything the console holds or shows that an event or an operation may
// change, taken between them.
struct Seen {
    bool ScanActive = false;
    bool ScanContinuous = false;
    bool FramePending = false;
    std::int32_t FrameCount = 0;
    std::int32_t PosX = 0;
    std::int32_t PosY = 0;
    std::int32_t ScaleDiv = 0;
    bool open = false;
    int waiting = 0;
    int inputlength = 0;
    int threshold = 0;
    InputMode mode = InputMode::Text;
    QString TextReg, TextBuff, TextScaleImmage, TextBuffer, LabelTimer, LabelNumFrame, LabelXY;
    // The two bit strings join the texts of eight labels, index 0 first, the same order that
    // bitsOf produces.
    QString TextData, LineCarry, motionBits, controlBits;
    // True only when both the Motion and the Control panel are shown, so one panel appearing
    // without the other reads as hidden.
    bool detailShown = false;
    bool boardShown = false;

    // The defaulted comparison takes in every field by itself, but firstDifference does not. A
    // field added here needs a row there too, or a mismatch in it is reported as "nothing
    // differs".
    friend bool operator==(const Seen&, const Seen&) = default;
};

std::string text(bool v) {
    return v ? "true" : "false";
}
std::string text(std::int32_t v) {
    return std::to_string(v);
}
std::string text(InputMode v) {
    return v == InputMode::Binary ? "binary" : "text";
}
// The quotes make an empty text or a trailing blank visible in the message.
std::string text(const QString& v) {
    return '"' + show(v) + '"';
}

// The first field in which two snapshots differ, with both values.
std::string firstDifference(const Seen& now, const Seen& expected) {
    struct Field {
        const char* name;
        std::string now, expected;
    };
    // The generic lambda picks the matching text overload for each field, so a field of a new type
    // needs an overload of its own above.
    auto field = [&](const char* name, const auto& a, const auto& b) {
        return Field{name, text(a), text(b)};
    };
    // The order decides what gets reported, because only the first mismatch is named. Modes and
    // counters come before the texts that follow from them.
    const Field fields[] = {
        field("ScanActive", now.ScanActive, expected.ScanActive),
        field("ScanContinuous", now.ScanContinuous, expected.ScanContinuous),
        field("FramePending", now.FramePending, expected.FramePending),
        field("FrameCount", now.FrameCount, expected.FrameCount),
        field("PosX", now.PosX, expected.PosX),
        field("PosY", now.PosY, expected.PosY),
        field("ScaleDiv", now.ScaleDiv, expected.ScaleDiv),
        field("isopen", now.open, expected.open),
        field("inputcount", now.waiting, expected.waiting),
        field("inputlength", now.inputlength, expected.inputlength),
        field("oncommreceivethreshold", now.threshold, expected.threshold),
        field("inputmode", now.mode, expected.mode),
        field("TextReg", now.TextReg, expected.TextReg),
        field("TextBuff", now.TextBuff, expected.TextBuff),
        field("TextScaleImmage", now.TextScaleImmage, expected.TextScaleImmage),
        field("TextBuffer", now.TextBuffer, expected.TextBuffer),
        field("LabelTimer", now.LabelTimer, expected.LabelTimer),
        field("LabelNumFrame", now.LabelNumFrame, expected.LabelNumFrame),
        field("LabelXY", now.LabelXY, expected.LabelXY),
        field("TextData", now.TextData, expected.TextData),
        field("LineCarry", now.LineCarry, expected.LineCarry),
        field("LabelBitMotion", now.motionBits, expected.motionBits),
        field("LabelBitControl", now.controlBits, expected.controlBits),
        field("bit panels shown", now.detailShown, expected.detailShown),
        field("PictureBoard shown", now.boardShown, expected.boardShown),
    };
    for (const Field& f : fields)
        if (f.now != f.expected)
            return std::string(f.name) + " is " + f.now + ", expected " + f.expected;
    return "nothing differs";
}

// Plays one script against one window and keeps a small model beside it: the snapshot from before
// the current operation, the bytes waiting in the control, and which timers should be running.
// Each check copies the old snapshot, applies the changes the operation should cause and compares
// the copy with a fresh snapshot, so an unexpected side effect in any recorded field fails as
// well.
class Run {
public:
    explicit Run(Script& script) : s_(script) {
        auto comm = std::make_unique<MemoryComm>();
        // The plain pointer must be taken before the move below hands ownership to the window. It
        // is valid only while window_ lives.
        comm_ = comm.get();
        window_ = std::make_unique<Veltrane>(std::move(comm));
        console_ = &window_->console();
        find();
        // The model has to hear of every block the control is handed; otherwise taken() would find
        // more bytes in the control than it knows of and fail.
        comm_->onReceive = [this](const QByteArray& block) { handedOver(block); };
        // After the console's own handler, which the window connected first.
        QObject::connect(comm_, &SerialControl::PortEvent, [this] { afterEvent(); });
        QObject::connect(comm_, &SerialControl::portLost, [this] { afterLoss(); });

        FUZZ_CHECK(comm_->setIsopen(true).ok(), "opening the in-memory device failed");
        // As after a successful choice in the port list.
        window_->findChild<QWidget*>(QStringLiteral("FrameControls"))->setEnabled(true);
        // Taken last, so that the first operation is compared with a window whose port is already
        // open.
        pre_ = snapshot();
    }

    // The callback is dropped first so that nothing reaches this object while the window is torn
    // down. Objects queued with deleteLater are then destroyed here, before the next input builds
    // its own window.
    ~Run() {
        comm_->onReceive = nullptr;
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void play() {
        while (!s_.done()) {
            // The record of written bytes is emptied before every operation, so expectWritten sees
            // what this operation sent and nothing older.
            comm_->written.clear();
            step(s_.byte());
            pre_ = snapshot();
        }
        // Events still queued when the script ends are delivered and checked before the closing
        // bytes are looked at.
        settle();
        close();
    }

private:
    // The object name and the widget type must both match. A renamed or retyped widget therefore
    // fails with its name here instead of as a null pointer later.
    template <typename W> W* child(const QString& name) {
        W* w = window_->findChild<W*>(name);
        FUZZ_CHECK(w != nullptr, "the window has no %s", qPrintable(name));
        return w;
    }

    void find() {
        TextReg_ = child<QLineEdit>(QStringLiteral("TextReg"));
        TextBuff_ = child<QLineEdit>(QStringLiteral("TextBuff"));
        TextScaleImmage_ = child<QLineEdit>(QStringLiteral("TextScaleImmage"));
        TextBuffer_ = child<QLineEdit>(QStringLiteral("TextBuffer"));
        LabelTimer_ = child<QLabel>(QStringLiteral("LabelTimer"));
        LabelNumFrame_ = child<QLabel>(QStringLiteral("LabelNumFrame"));
        LabelXY_ = child<QLabel>(QStringLiteral("LabelXY"));
        TextData_ = child<DataPanel>(QStringLiteral("TextData"));
        PictureTest_ = child<PictureBox>(QStringLiteral("PictureTest"));
        PictureBoard_ = child<PictureBox>(QStringLiteral("PictureBoard"));
        FrameMotion_ = child<QWidget>(QStringLiteral("FrameMotion"));
        FrameControl_ = child<QWidget>(QStringLiteral("FrameControl"));
        CheckDetail_ = child<QCheckBox>(QStringLiteral("CheckDetail"));
        CheckTrack_ = child<QCheckBox>(QStringLiteral("CheckTrack"));
        for (int i = 0; i < 8; ++i) {
            LabelBitMotion_[i] = child<QLabel>(QStringLiteral("LabelBitMotion_%1").arg(i));
            LabelBitControl_[i] = child<QLabel>(QStringLiteral("LabelBitControl_%1").arg(i));
            CommandChangeControl_[i] =
                child<QAbstractButton>(QStringLiteral("CommandChangeControl_%1").arg(i));
        }
    }

    Seen snapshot() {
        const ConsoleState& state = console_->state();
        Seen s;
        s.ScanActive = state.ScanActive;
        s.ScanContinuous = state.ScanContinuous;
        s.FramePending = state.FramePending;
        s.FrameCount = state.FrameCount;
        s.PosX = console_->track().PosX();
        s.PosY = console_->track().PosY();
        s.ScaleDiv = console_->track().ScaleDiv();
        s.open = comm_->isopen();
        // Nothing waits in the device (replies go straight into the control),
        // so counting takes nothing in.
        s.waiting = comm_->inputcount();
        // The arming is recorded along with what is shown, so an operation that forgets to arm, or
        // changes the arming when it should not, is caught even if the window looks right.
        s.inputlength = comm_->inputlength();
        s.threshold = comm_->oncommreceivethreshold();
        s.mode = comm_->inputmode();
        s.TextReg = TextReg_->text();
        s.TextBuff = TextBuff_->text();
        s.TextScaleImmage = TextScaleImmage_->text();
        s.TextBuffer = TextBuffer_->text();
        s.LabelTimer = LabelTimer_->text();
        s.LabelNumFrame = LabelNumFrame_->text();
        s.LabelXY = LabelXY_->text();
        s.TextData = TextData_->text();
        s.LineCarry = console_->LineCarry();
        for (int i = 0; i < 8; ++i) {
            s.motionBits += LabelBitMotion_[i]->text();
            s.controlBits += LabelBitControl_[i]->text();
        }
        // isVisibleTo asks whether the panel would be visible if the window were, so the answer
        // does not depend on the window being on screen.
        s.detailShown =
            FrameMotion_->isVisibleTo(window_.get()) && FrameControl_->isVisibleTo(window_.get());
        s.boardShown = PictureBoard_->isVisibleTo(window_.get());
        return s;
    }

    void expectSeen(const Seen& expected, const char* what) {
        const Seen now = snapshot();
        FUZZ_CHECK(now == expected, "after %s: %s", what, firstDifference(now, expected).c_str());
    }

    // The bytes the control was handed and has not given out: the model of
    // its input, from which the block each read takes is known.
    void handedOver(const QByteArray& block) {
        // Follows the control's bound: bytes beyond it are lost from the end of the block. With a
        // bound of 100 and 90 waiting, a block of 15 adds its first 10. The comparison on the next
        // line keeps the unsigned subtraction from wrapping when more than the bound is already
        // held.
        const std::size_t bound = static_cast<std::size_t>(comm_->inputbuffersize());
        const std::size_t room = waiting_.size() < bound ? bound - waiting_.size() : 0;
        waiting_.append(block.constData(), std::min(room, static_cast<std::size_t>(block.size())));
    }

    // What the console took since the model last looked, from the front.
    QByteArray taken() {
        // Works by difference: with 20 bytes in the model and 5 left in the control, the first 15
        // were taken. It cannot tell a read from a flush, so callers that expect a flush simply
        // discard the result.
        const int now = comm_->inputcount();
        FUZZ_CHECK(now >= 0 && static_cast<std::size_t>(now) <= waiting_.size(),
                   "%d bytes wait in the control, but only %zu were handed to it", now,
                   waiting_.size());
        const std::size_t count = waiting_.size() - static_cast<std::size_t>(now);
        const QByteArray block(waiting_.data(), static_cast<qsizetype>(count));
        // Bringing the model level with the control means a second call returns an empty block
        // until more is taken. Whoever calls this must therefore use the block at once or mean to
        // drop it.
        waiting_.erase(0, count);
        return block;
    }

    // ---- Events --------------------------------------------------------

    void afterEvent() {
        // Counted for every event, whatever its code, because settle() watches this number to see
        // whether deliveries go on.
        ++events_;
        // This is a reference, not a copy. pre_ must not be assigned until the last use of before,
        // which is why each branch updates it at the very end.
        const Seen& before = pre_;
        const QByteArray block = taken();
        Seen expected = before;
        expected.waiting -= static_cast<int>(block.size());

        if (comm_->eventcode() != SerialControl::kEvReceive) {
            FUZZ_CHECK(block.isEmpty(), "an event with code %d took %lld bytes", comm_->eventcode(),
                       static_cast<long long>(block.size()));
            // Nothing may change at all here; even the time label has to keep its text.
            expectSeen(expected, "an event that is not received data");
            pre_ = snapshot();
            return;
        }

        // One read of inputlength bytes (all when 0) on every path.
        const std::size_t wanted =
            before.inputlength == 0
                ? static_cast<std::size_t>(before.waiting)
                : static_cast<std::size_t>(std::min(before.inputlength, before.waiting));
        // With an inputlength of 256 and 300 bytes waiting, 256 are taken and 44 stay. With 10
        // waiting, those 10 are taken, and the path must cope with the short block.
        FUZZ_CHECK(static_cast<std::size_t>(block.size()) == wanted,
                   "a data event took %lld bytes; %d waited and inputlength was %d",
                   static_cast<long long>(block.size()), before.waiting, before.inputlength);

        const Seen now = snapshot();
        FUZZ_CHECK(kOperationTime.match(now.LabelTimer).hasMatch(), "LabelTimer reads \"%s\"",
                   show(now.LabelTimer).c_str());
        // Once its form is accepted, the actual text is copied into the expectation, so the
        // comparison below does not depend on the clock.
        expected.LabelTimer = now.LabelTimer;

        // The order of the tests matters: with a frame pending and a scan active, the block
        // belongs to the frame. On the single-value path only the first byte is shown, as a number
        // from 0 to 255, and an empty block leaves the box as it was.
        if (before.FramePending)
            expectFrame(block, expected);
        else if (before.ScanActive)
            expectScan(block, expected);
        else if (!block.isEmpty())
            expected.TextBuff = QString::number(static_cast<std::uint8_t>(block[0]));
        expectSeen(expected, before.FramePending ? "a frame"
                             : before.ScanActive ? "a scan"
                                                 : "a single value");
        pre_ = now;
    }

    void expectFrame(const QByteArray& block, Seen& expected) {
        // Whatever came, the frame is no longer awaited.
        expected.FramePending = false;
        if (block.size() < kFrameSize)
            return;
        // Only a full block counts as a frame. A short one clears the pending flag, as above, but
        // leaves the counter and its label alone.
        expected.FrameCount += 1;
        expected.LabelNumFrame = QString::number(expected.FrameCount);
        // Byte n is sensor column n / 16, row n % 16 from the bottom, each
        // shown as a 4 x 4 square of its grey (the low six bits).
        const QImage& image = PictureTest_->image();
        if (image.size() != QSize(64, 64))
            return;
        for (int n = 0; n < kFrameSize; ++n) {
            // The cast to unsigned comes before the mask, and the mask drops the top two bits: a
            // byte of 0xFF is expected as grey 63.
            const int grey = static_cast<std::uint8_t>(block[n]) & 0x3F;
            // Samples one pixel inside each square instead of its edge. Byte 17 is column 1, row
            // 1: x is 1 * 4 + 1 = 5 and y is 63 - 5 = 58, inside the square that spans 4 to 7
            // across and 56 to 59 down.
            const int x = n / 16 * 4 + 1;
            const int y = 63 - (n % 16 * 4 + 1);
            // The multiplication repeats the level in red, green and blue, so 0x3F becomes
            // 0x3F3F3F. The mask leaves the alpha byte out of the comparison.
            FUZZ_CHECK((image.pixel(x, y) & 0xFFFFFF) == static_cast<QRgb>(grey * 0x010101),
                       "frame byte %d (%d) shows as %06x", n, grey, image.pixel(x, y) & 0xFFFFFF);
        }
    }

    // Fills in what a scan block should change. A short block changes nothing here, so the scan
    // stays active and the panel keeps its text.
    void expectScan(const QByteArray& block, Seen& expected) {
        if (block.size() < kScanSize)
            return;
        // Without the cast, a byte from 0x80 up could turn negative where char is signed and show
        // as a negative number in the report.
        auto at = [&](int i) { return static_cast<std::uint8_t>(block[i]); };
        // Fifteen lines, each ended by CR LF, replacing the panel.
        QString report;
        for (int i = 0; i < kReportLines; ++i)
            report += QLatin1String(kLabels[i]) + QString::number(at(i)) + QLatin1String("\r\n");
        expected.TextData = report;
        // The movement byte is signed: 0xFF means -1 and takes a position of 10 to 9. The sum is
        // done unsigned so that a position at the 32-bit limit wraps around instead of overflowing
        // a signed integer.
        expected.PosX = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(expected.PosX) +
            static_cast<std::uint32_t>(static_cast<std::int8_t>(at(kDeltaXByte))));
        expected.PosY = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(expected.PosY) +
            static_cast<std::uint32_t>(static_cast<std::int8_t>(at(kDeltaYByte))));
        // With the box unchecked, the bit labels keep their old values and a single scan stays
        // active. With it checked, a single scan ends after this block, while a continuous one
        // goes on.
        if (CheckDetail_->isChecked()) {
            expected.motionBits = bitsOf(at(kMotionByte));
            expected.controlBits = bitsOf(at(kConfigurationByte));
            if (!expected.ScanContinuous)
                expected.ScanActive = false;
        }
        // The position moves even while the board is hidden, but the label is rewritten only when
        // the board is shown, so the two may differ in between.
        if (expected.boardShown)
            expected.LabelXY = QStringLiteral("X = %1   Y = %2")
                                   .arg(coordinate(expected.PosX), coordinate(expected.PosY));
    }

    void afterLoss() {
        ++events_;
        // The control closed the port and dropped what was waiting.
        waiting_.clear();
        FUZZ_CHECK(!comm_->isopen(), "a lost port is still open");
        // The snapshot is renewed at once because more events may follow within the same
        // operation, and they must be compared with the closed port.
        pre_ = snapshot();
    }

    void settle() {
        // Every data event takes at least one byte, so the events must stop.
        const int rounds = deliverPosted([this] { return events_; }, 1 << 16);
        FUZZ_CHECK(rounds > 0, "data events kept coming");
        // Once delivery has ended, an open port must not hold a full threshold of bytes. With a
        // threshold of 15, 14 waiting bytes are fine and 15 mean a missed event. A threshold of 0
        // asks for no data events.
        const bool due = comm_->isopen() && comm_->oncommreceivethreshold() > 0 &&
                         comm_->inputcount() >= comm_->oncommreceivethreshold();
        FUZZ_CHECK(!due, "%d bytes wait with threshold %d, and no event came", comm_->inputcount(),
                   comm_->oncommreceivethreshold());
    }

    // ---- Operations ----------------------------------------------------

    enum Op : std::uint8_t {
        // kOps has to stay last, since step() takes the script byte modulo it: byte 17 gives 17 %
        // 14 = 3, kSettle. Adding or reordering entries changes what stored inputs do.
        kClick,
        kType,
        kReply,
        kSettle,
        kRaise,
        kRearm,
        kOpen,
        kClose,
        kVanish,
        kFrameTick,
        kPoll,
        kLabelTimerClick,
        kTextDataDblClick,
        kTextBufferDblClick,
        kOps
    };

    void step(std::uint8_t op) {
        switch (op % kOps) {
        case kClick:
            click(s_.byte());
            break;
        case kType:
            type(s_.byte());
            break;
        case kReply: {
            comm_->arrive(s_.bytes(static_cast<std::size_t>(s_.length())), false);
            // They wait, as far as the control's bound lets them, for the
            // event that the threshold brings.
            Seen expected = pre_;
            // Only the waiting count may move at this point. The data event has not been handled
            // yet, so no label or flag may have changed.
            expected.waiting = static_cast<int>(waiting_.size());
            expectSeen(expected, "bytes arrived");
            break;
        }
        case kSettle:
            settle();
            break;
        case kRaise:
            comm_->raiseOther(s_.byte());
            break;
        case kRearm: {
            // A control that raises its event before, or after, the whole
            // reply is in, or reads another length than it was armed for.
            comm_->setInputlength(s_.length());
            comm_->setOncommreceivethreshold(s_.length());
            // Tells poll() that the arming no longer comes from an operation, so its check of the
            // encoder settings is skipped until an operation arms the control again.
            armedByHand_ = true;
            break;
        }
        case kOpen:
            if (!comm_->isopen()) {
                FUZZ_CHECK(comm_->setIsopen(true).ok(), "reopening the in-memory device failed");
                waiting_.clear();
            }
            break;
        case kClose:
            comm_->setIsopen(false);
            waiting_.clear();
            break;
        case kVanish:
            comm_->vanish();
            break;
        case kFrameTick:
            // A tick is given only while the model has the frame timer on; otherwise the script
            // would cause a tick that the console could not get by itself.
            if (!frameTimer_)
                break;
            console_->operations().TimerFrameTimer();
            // Paced by the replies: no new request while one is pending.
            if (pre_.FramePending) {
                expectWritten({}, "a frame tick with a frame pending");
                expectSeen(pre_, "a frame tick with a frame pending");
            } else {
                expectFrameRequest(pre_, "a frame tick");
            }
            break;
        case kPoll:
            if (encoderTimer_)
                poll();
            break;
        case kLabelTimerClick: {
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(LabelTimer_, &release);
            Seen expected = pre_;
            expected.LabelTimer.clear();
            expectSeen(expected, "a click on LabelTimer");
            break;
        }
        case kTextDataDblClick: {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            // A scrolling panel receives its mouse events through its viewport, so the event is
            // sent there and not to the panel itself.
            QCoreApplication::sendEvent(TextData_->viewport(), &dbl);
            // The unfinished encoder line stays.
            Seen expected = pre_;
            expected.TextData.clear();
            expectSeen(expected, "a double click on TextData");
            break;
        }
        case kTextBufferDblClick: {
            QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                            Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(TextBuffer_, &dbl);
            (void)taken();
            Seen expected = pre_;
            expected.TextBuffer.clear();
            // This double click also flushes the input, unlike the one on TextData. The call to
            // taken() above drops the same bytes from the model.
            expected.waiting = 0;
            expectSeen(expected, "a double click on TextBuffer");
            break;
        }
        }
    }

    // The alphabet mixes digits with a blank, a minus and an x, so accepted, trimmed and refused
    // texts all come up. TextBuffer is not typed into.
    void type(std::uint8_t which) {
        static const QString kAlphabet = QStringLiteral("0123456789 -x");
        QLineEdit* boxes[] = {TextReg_, TextBuff_, TextScaleImmage_};
        QLineEdit* box = boxes[which % 3];
        // Lengths run from 0 to the box's limit inclusive: for a limit of 3, a script byte of 7
        // gives 7 % 4 = 3 characters.
        const int length = s_.byte() % (box->maxLength() + 1);
        QString text;
        for (int i = 0; i < length; ++i)
            text += kAlphabet[s_.byte() % kAlphabet.size()];
        box->setText(text);
    }

    // The bytes an operation puts on the line, when the port is open.
    void expectWritten(const QByteArray& expected, const char* what) {
        // With the port closed before the operation, nothing may be written, even though the flags
        // and the arming are still expected to change.
        const QByteArray want = pre_.open ? expected : QByteArray();
        FUZZ_CHECK(comm_->written == want, "%s wrote %s, expected %s", what,
                   comm_->written.toHex(' ').constData(), want.toHex(' ').constData());
    }

    // After an operation that flushed the input and armed for `length` bytes.
    void expectArmed(Seen& expected, int length) {
        (void)taken();
        // The flush must leave no old byte behind, or it would be counted into the new reply.
        // Length and threshold are equal so that the event comes when the whole reply is in and
        // one read takes it all.
        expected.waiting = 0;
        expected.inputlength = length;
        expected.threshold = length;
        expected.mode = InputMode::Binary;
        armedByHand_ = false;
    }

    // Shared by the Frame button and the frame timer's tick. The snapshot is passed by value, so
    // the caller's copy is not altered. A request ends both scan modes and the encoder timer but
    // does not count a frame; that waits for the reply.
    void expectFrameRequest(Seen expected, const char* what) {
        expectArmed(expected, kFrameSize);
        expected.ScanActive = false;
        expected.ScanContinuous = false;
        expected.FramePending = true;
        encoderTimer_ = false;
        expectWritten(bytes({0x30, 0x35, 0x30, 0x32, 0x37}), what);
        expectSeen(expected, what);
    }

    void click(std::uint8_t which) {
        // The order must match kNames below, which is indexed by these values. kChangeControl has
        // no name there, so it has to stay last before the count and be handled before the lookup.
        enum Button : std::uint8_t {
            kReadReg,
            kWriteReg,
            kSingleScan,
            kScanOn,
            kScanOff,
            kEcodeOn,
            kEcodeOff,
            kFrame,
            kScanFrameOn,
            kScanFrameOff,
            kResetBoard,
            kCheckDetail,
            kCheckTrack,
            kIbuffCount,
            kChangeControl,
            kButtons
        };
        static const char* const kNames[] = {
            "CommandReadReg",     "CommandWriteReg",     "CommandSingleScan", "CommandScanOn",
            "CommandScanOff",     "CommandEcodeOn",      "CommandEcodeOff",   "CommandFrame",
            "CommandScanFrameOn", "CommandScanFrameOff", "CommandResetBoard", "CheckDetail",
            "CheckTrack",         "CommandIbuffCount",
        };
        const int button = which % kButtons;
        const Seen& p = pre_;
        // Starts as a copy of the old state, so each case states only what changes, and a refused
        // click needs no change at all.
        Seen e = p;

        if (button == kChangeControl) {
            // The index byte is consumed before the check for a hidden panel, so the rest of the
            // script is read the same way in either case.
            const int index = s_.byte() % 8;
            // Only a shown panel can be clicked.
            if (!p.detailShown)
                return;
            CommandChangeControl_[index]->click();
            QString bits = p.controlBits;
            // Character i is bit i, so with "10100000" shown, a click on index 1 gives "11100000",
            // and the loop below makes 1 + 2 + 4 = 7 of it.
            bits[index] = bits[index] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
            std::uint8_t value = 0;
            for (int i = 0; i < 8; ++i)
                value |= (bits[i] == QLatin1Char('1') ? 1 : 0) << i;
            // The register is written back, then scanned again.
            expectWritten(
                bytes({0x30, 0x35, 0x30, 0x32, 0xCA, value, 0x30, 0x35, 0x30, 0x32, 0x34}),
                "a click on a Configuration bit");
            expectArmed(e, kScanSize);
            e.controlBits = bits;
            e.TextReg = QStringLiteral("10");
            e.TextBuff.clear();
            e.ScanActive = true;
            e.ScanContinuous = false;
            e.FramePending = snapshot().FramePending;
            encoderTimer_ = false;
            expectSeen(e, "a click on a Configuration bit");
            return;
        }

        child<QAbstractButton>(QLatin1String(kNames[button]))->click();
        const char* what = kNames[button];
        // Whether an operation gives up a pending frame is its own choice;
        // the dispatcher copes either way.
        const bool framePendingNow = snapshot().FramePending;
        switch (button) {
        case kReadReg: {
            // Read from the snapshot before the click, because an accepted click may clear or
            // change the boxes.
            const std::optional<int> address = byteValue(p.TextReg);
            if (!address) {
                expectWritten({}, what);
                break;
            }
            // The sum is cut to one byte: address 10 gives 0x8A, while address 200 gives 0x148 and
            // is sent as 0x48.
            expectWritten(bytes({0x30, 0x35, 0x30, 0x32, (0x80 + *address) & 0xFF}), what);
            expectArmed(e, 1);
            e.ScanActive = e.ScanContinuous = false;
            e.FramePending = framePendingNow;
            e.TextBuff.clear();
            encoderTimer_ = false;
            break;
        }
        case kWriteReg: {
            const std::optional<int> address = byteValue(p.TextReg);
            // An empty box counts as 0, but one holding only blanks is refused, since byteValue
            // finds no digits in it.
            const std::optional<int> data = p.TextBuff.isEmpty() ? 0 : byteValue(p.TextBuff);
            if (!address || !data) {
                expectWritten({}, what);
                break;
            }
            // Address 10 gives 0xC0 + 10 = 0xCA, the same byte the click on a Configuration bit is
            // expected to send.
            expectWritten(bytes({0x30, 0x35, 0x30, 0x32, (0xC0 + *address) & 0xFF, *data}), what);
            expectArmed(e, 1);
            e.ScanActive = e.ScanContinuous = false;
            e.FramePending = framePendingNow;
            e.TextBuff.clear();
            encoderTimer_ = false;
            break;
        }
        case kSingleScan:
            expectWritten(bytes({0x30, 0x35, 0x30, 0x32, 0x34}), what);
            expectArmed(e, kScanSize);
            e.ScanActive = true;
            e.ScanContinuous = false;
            e.FramePending = framePendingNow;
            encoderTimer_ = false;
            break;
        case kScanOn:
            // A second click while scanning must not flush or arm again, so the old snapshot is
            // expected unchanged.
            if (p.ScanContinuous) {
                expectWritten({}, "Scan SPI On while scanning");
                break;
            }
            expectWritten(bytes({0x30, 0x32, 0x31, 0x36}), what);
            expectArmed(e, kScanSize);
            e.ScanActive = e.ScanContinuous = true;
            e.FramePending = framePendingNow;
            encoderTimer_ = false;
            break;
        case kScanOff:
            expectWritten(bytes({0x30, 0x35}), what);
            // ScanActive and the arming stay as they were, so blocks still on their way continue
            // to be handled as scans.
            e.ScanContinuous = false;
            break;
        case kEcodeOn:
            expectWritten(bytes({0x30, 0x35, 0x31, 0x33}), what);
            (void)taken();
            e.waiting = 0;
            // A length of 0 makes a read take everything, and a threshold of 0 turns data events
            // off: from here the encoder text is fetched by poll() alone.
            e.inputlength = 0;
            e.threshold = 0;
            e.mode = InputMode::Text;
            e.ScanActive = e.ScanContinuous = false;
            e.FramePending = framePendingNow;
            encoderTimer_ = true;
            armedByHand_ = false;
            break;
        case kEcodeOff:
            expectWritten(bytes({0x30, 0x32}), what);
            e.ScanActive = false;
            encoderTimer_ = false;
            break;
        case kFrame:
            expectFrameRequest(e, what);
            // Returns instead of breaking because expectFrameRequest has already compared the
            // window with its own copy; e was never changed.
            return;
        case kScanFrameOn:
        case kScanFrameOff:
            expectWritten({}, what);
            frameTimer_ = button == kScanFrameOn;
            break;
        case kResetBoard:
            expectWritten({}, what);
            // A valid number becomes the new scale and its text stays as typed. Any other text is
            // replaced by the scale in force, which does not change.
            if (const std::optional<int> div = scaleValue(p.TextScaleImmage))
                e.ScaleDiv = *div;
            else
                e.TextScaleImmage = QString::number(p.ScaleDiv);
            break;
        case kCheckDetail:
            e.detailShown = CheckDetail_->isChecked();
            break;
        case kCheckTrack:
            e.boardShown = CheckTrack_->isChecked();
            break;
        case kIbuffCount:
            // The count is shown without taking anything, so the number of waiting bytes must be
            // the same afterwards.
            e.TextBuffer = QString::number(p.waiting);
            break;
        }
        expectSeen(e, what);
    }

    // The encoder poll, as TimerUpdComm fires it while the stream is on.
    void poll() {
        const Seen& p = pre_;
        // Encoder mode must still be armed as the EcodeOn click left it, unless the script changed
        // the arming by hand.
        if (!armedByHand_)
            FUZZ_CHECK(p.inputlength == 0 && p.threshold == 0 && p.mode == InputMode::Text,
                       "the encoder poll runs with inputlength %d, threshold %d, mode %d",
                       p.inputlength, p.threshold, static_cast<int>(p.mode));
        console_->TimerUpdCommTimer();
        const QByteArray block = taken();
        // Everything waiting, or what one read of inputlength gives.
        const int wanted = p.inputlength == 0 ? p.waiting : std::min(p.inputlength, p.waiting);
        FUZZ_CHECK(block.size() == wanted,
                   "the encoder poll took %lld bytes; %d waited, inputlength %d",
                   static_cast<long long>(block.size()), p.waiting, p.inputlength);
        Seen e = p;
        e.waiting -= static_cast<int>(block.size());
        if (!block.isEmpty()) {
            // An unfinished line from earlier polls is carried into this step, and the new
            // remainder is kept for the next. The new block goes above the older text. Latin-1
            // turns each byte into exactly one character, so no byte is lost or merged.
            const EncoderStep step = referenceStep(p.LineCarry, QString::fromLatin1(block));
            e.TextData = step.block + p.TextData;
            e.LineCarry = step.carry;
        }
        expectSeen(e, "an encoder poll");
    }

    void close() {
        comm_->written.clear();
        // The final settle may have changed the state, even closed the port, and expectWritten
        // looks at pre_.open to decide whether any bytes are due.
        pre_ = snapshot();
        window_->close();
        // The encoder stream is stopped first, continuous scanning second.
        expectWritten(bytes({0x30, 0x32, 0x30, 0x35}), "closing the window");
        FUZZ_CHECK(!console_->state().ScanActive && !console_->state().ScanContinuous,
                   "closing left a scan mode on");
    }

    // Held by reference, so the script must outlive this object.
    Script& s_;
    MemoryComm* comm_ = nullptr;
    std::unique_ptr<Veltrane> window_;
    Console* console_ = nullptr;
    // The bytes the control should still hold, oldest first. It has to be cleared wherever the
    // port closes, is lost or is opened again, as the control's own input is then empty.
    std::string waiting_;
    std::uint64_t events_ = 0;
    // The state before the current operation or event. Handlers renew it as soon as they have
    // checked an event, because several can arrive within one operation.
    Seen pre_;
    // The two timers run between these operations; their ticks are given
    // by the script, never by the clock.
    bool frameTimer_ = false;
    // Mirrors whether the encoder poll should be running. Operations that start another mode turn
    // it off, and kPoll does nothing while it is false.
    bool encoderTimer_ = false;
    bool armedByHand_ = false;

    // The widgets here and below belong to the window and are looked up once in find(), so they
    // are valid only as long as window_ is.
    QLineEdit *TextReg_{}, *TextBuff_{}, *TextScaleImmage_{}, *TextBuffer_{};
    QLabel *LabelTimer_{}, *LabelNumFrame_{}, *LabelXY_{};
    DataPanel* TextData_{};
    PictureBox *PictureTest_{}, *PictureBoard_{};
    QWidget *FrameMotion_{}, *FrameControl_{};
    QCheckBox *CheckDetail_{}, *CheckTrack_{};
    std::array<QLabel*, 8> LabelBitMotion_{}, LabelBitControl_{};
    std::array<QAbstractButton*, 8> CommandChangeControl_{};
};

} // namespace

// libFuzzer calls this once before the first input. Widgets can be built only after the
// application object exists.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    veltrane::fuzz::startApplication("veltrane_fuzz_dispatcher", veltrane::fuzz::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script script(data, size);
    // Each input gets a fresh window, so no state passes from one to the next. The temporary is
    // destroyed at the end of this statement, before the script it refers to.
    Run(script).play();
    return 0;
}
