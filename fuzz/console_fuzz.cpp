// The console core with the window in memory (no widget) over the in-memory
// serial line, under a script: button operations with whatever the boxes
// hold, replies of any length and content, events of other codes, the
// timers' ticks, a control armed for other lengths than the operations asked,
// the port going away and being chosen again, and the window closing. After
// every operation and every event, everything the console holds or shows is
// compared with a small model of what it must be.
//
// This is what the pure harnesses cannot see: how the pieces are put
// together. Each operation quiets the board, flushes the input and arms the
// receive side for its own reply (length, threshold, mode) and sets the
// flags before it writes, so that its reply reaches the path meant for it;
// each data event takes one read of inputlength bytes and shows what its
// path shows; the encoder poll only ever runs on a control armed for text
// without events; losing the port ends every mode; closing the window stops
// the encoder, then scanning.
//
// Input: operations, each with its arguments (numbers from the end of the
// input, reply bytes from its front). Replies go straight into the control,
// and events are delivered only when the script settles, so a saved input
// replays the same way every time.
#include "fuzz/eventloop.h"
#include "fuzz/framemodel.h"
#include "fuzz/fuzzcheck.h"
#include "tests/support/fakeviews.h"
#include "tests/support/goldens.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;
using veltrane::test::CoreRig;
using veltrane::test::FakeText;

namespace {

constexpr int kFrameSize = 256;
constexpr int kScanSize = 15;

// The report's labels as the user reads them; the value starts in column 31.
constexpr const auto& kLabels = veltrane::test::kReportLabels;

QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// A whole number of digits from `min` to `max`; blanks around it when allowed.
std::optional<int> wholeNumber(const QString& text, bool blanksAround, int min, int max) {
    const QString digits = blanksAround ? text.trimmed() : text;
    if (digits.isEmpty())
        return std::nullopt;
    long long value = 0;
    for (const QChar c : digits) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = std::min<long long>(value * 10 + (c.unicode() - u'0'), 1LL << 40);
    }
    if (value < min || value > max)
        return std::nullopt;
    return int(value);
}

QString coordinate(std::int32_t value) {
    const std::int64_t wide = value;
    const QString digits = QString::number(wide < 0 ? -wide : wide).rightJustified(6, u'0');
    return wide < 0 ? QLatin1Char('-') + digits : digits;
}

// A bit panel as one character a bit, bit 0 first: the caption when it is
// "0" or "1", "?" for any other caption (none is expected).
std::string bitsOf(std::uint8_t byte) {
    std::string out(8, '0');
    for (int i = 0; i < 8; ++i)
        if (byte >> i & 1)
            out[i] = '1';
    return out;
}

std::string captions(const std::array<FakeText, 8>& labels) {
    std::string row(8, '?');
    for (int i = 0; i < 8; ++i)
        if (labels[i].value.size() == 1 &&
            (labels[i].value[0] == u'0' || labels[i].value[0] == u'1'))
            row[i] = char(labels[i].value[0].unicode());
    return row;
}

// Everything the console holds or shows that an operation or an event may
// change, taken between them.
struct Seen {
    bool ScanActive = false, ScanContinuous = false, FramePending = false;
    std::int32_t FrameCount = 0, PosX = 0, PosY = 0, ScaleDiv = 0;
    bool open = false;
    int waiting = 0, inputlength = 0, threshold = 0;
    InputMode mode = InputMode::Text;
    QString TextReg, TextBuff, TextScaleImmage, TextBuffer, LabelTimer, LabelNumFrame, LabelXY;
    QString TextData, LineCarry;
    std::string motionBits, controlBits;
    bool detailShown = false, boardShown = false;
    bool scanOnRed = false, ecodeOnRed = false, scanFrameOnRed = false;
    bool frameTimer = false, pollTimer = false;
    int frameShows = 0, boardShows = 0, notices = 0;

    friend bool operator==(const Seen&, const Seen&) = default;
};

std::string text(bool v) {
    return v ? "true" : "false";
}
std::string text(int v) {
    return std::to_string(v);
}
std::string text(InputMode v) {
    return v == InputMode::Binary ? "binary" : "text";
}
std::string text(const QString& v) {
    return '"' + printable(v) + '"';
}
std::string text(const std::string& v) {
    return v;
}

// The first field in which two snapshots differ, with both values.
std::string firstDifference(const Seen& now, const Seen& expected) {
    std::string out;
    auto field = [&](const char* name, const auto& a, const auto& b) {
        if (out.empty() && !(a == b))
            out = std::string(name) + " is " + text(a) + ", expected " + text(b);
    };
    field("ScanActive", now.ScanActive, expected.ScanActive);
    field("ScanContinuous", now.ScanContinuous, expected.ScanContinuous);
    field("FramePending", now.FramePending, expected.FramePending);
    field("FrameCount", now.FrameCount, expected.FrameCount);
    field("PosX", now.PosX, expected.PosX);
    field("PosY", now.PosY, expected.PosY);
    field("ScaleDiv", now.ScaleDiv, expected.ScaleDiv);
    field("isopen", now.open, expected.open);
    field("inputcount", now.waiting, expected.waiting);
    field("inputlength", now.inputlength, expected.inputlength);
    field("oncommreceivethreshold", now.threshold, expected.threshold);
    field("inputmode", now.mode, expected.mode);
    field("TextReg", now.TextReg, expected.TextReg);
    field("TextBuff", now.TextBuff, expected.TextBuff);
    field("TextScaleImmage", now.TextScaleImmage, expected.TextScaleImmage);
    field("TextBuffer", now.TextBuffer, expected.TextBuffer);
    field("LabelTimer", now.LabelTimer, expected.LabelTimer);
    field("LabelNumFrame", now.LabelNumFrame, expected.LabelNumFrame);
    field("LabelXY", now.LabelXY, expected.LabelXY);
    field("TextData", now.TextData, expected.TextData);
    field("LineCarry", now.LineCarry, expected.LineCarry);
    field("LabelBitMotion", now.motionBits, expected.motionBits);
    field("LabelBitControl", now.controlBits, expected.controlBits);
    field("bit panels shown", now.detailShown, expected.detailShown);
    field("PictureBoard shown", now.boardShown, expected.boardShown);
    field("CommandScanOn red", now.scanOnRed, expected.scanOnRed);
    field("CommandEcodeOn red", now.ecodeOnRed, expected.ecodeOnRed);
    field("CommandScanFrameOn red", now.scanFrameOnRed, expected.scanFrameOnRed);
    field("TimerFrame running", now.frameTimer, expected.frameTimer);
    field("TimerUpdComm running", now.pollTimer, expected.pollTimer);
    field("PictureTest shown", now.frameShows, expected.frameShows);
    field("PictureBoard drawn", now.boardShows, expected.boardShows);
    field("notices", now.notices, expected.notices);
    return out.empty() ? "nothing differs" : out;
}

// What the console holds and shows now.
Seen seen(CoreRig& rig) {
    const ConsoleState& state = rig.console.state();
    const TrackGraph& track = rig.console.track();
    const test::FakeWindow& w = rig.w;
    Seen s;
    s.ScanActive = state.ScanActive;
    s.ScanContinuous = state.ScanContinuous;
    s.FramePending = state.FramePending;
    s.FrameCount = state.FrameCount;
    s.PosX = track.PosX();
    s.PosY = track.PosY();
    s.ScaleDiv = track.ScaleDiv();
    s.open = rig.comm.isopen();
    // Replies go straight into the control and nothing waits in the
    // device, so counting takes nothing in.
    s.waiting = rig.comm.inputcount();
    s.inputlength = rig.comm.inputlength();
    s.threshold = rig.comm.oncommreceivethreshold();
    s.mode = rig.comm.inputmode();
    s.TextReg = w.TextReg.value;
    s.TextBuff = w.TextBuff.value;
    s.TextScaleImmage = w.TextScaleImmage.value;
    s.TextBuffer = w.TextBuffer.value;
    s.LabelTimer = w.LabelTimer.value;
    s.LabelNumFrame = w.LabelNumFrame.value;
    s.LabelXY = w.LabelXY.value;
    s.TextData = w.TextData.value;
    s.LineCarry = rig.console.LineCarry();
    s.motionBits = captions(w.LabelBitMotion);
    s.controlBits = captions(w.LabelBitControl);
    s.detailShown = w.FrameMotion.visible && w.FrameControl.visible;
    s.boardShown = w.PictureBoard.visible;
    s.scanOnRed = w.CommandScanOn.red();
    s.ecodeOnRed = w.CommandEcodeOn.red();
    s.scanFrameOnRed = w.CommandScanFrameOn.red();
    s.frameTimer = rig.console.TimerFrame().isActive();
    s.pollTimer = rig.console.TimerUpdComm().isActive();
    s.frameShows = w.PictureTest.shows;
    // The whole canvas or only its newest mark: either way the picture was drawn.
    s.boardShows = w.PictureBoard.shows + w.PictureBoard.partShows;
    s.notices = int(w.notice.shown.size());
    return s;
}

// "Operation Time = " with a whole number of milliseconds and " ms".
bool isOperationTime(const QString& text) {
    static const QString head = QStringLiteral("Operation Time = ");
    static const QString tail = QStringLiteral(" ms");
    if (!text.startsWith(head) || !text.endsWith(tail))
        return false;
    const QStringView digits =
        QStringView(text).mid(head.size(), text.size() - head.size() - tail.size());
    return !digits.isEmpty() && std::all_of(digits.begin(), digits.end(),
                                            [](QChar c) { return c >= u'0' && c <= u'9'; });
}

class World;

class Run {
public:
    Run(CoreRig& rig, FuzzedDataProvider& in) : in_(in), r_(rig) { pre_ = snapshot(); }

    void play() {
        while (in_.remaining_bytes() > 0) {
            r_.comm.written.clear();
            checked_ = false;
            step(in_.ConsumeIntegralInRange<int>(0, kOps - 1));
            if (!checked_)
                pre_ = snapshot();
        }
        settle();
        close();
    }

    // The model's side of the control; World passes it on, and the console's
    // events below, while this input plays.
    // A full buffer gives way at its oldest end, in whole replies of the
    // read length (in text mode through a line feed), keeping the newest.
    void handedOver(const QByteArray& block) {
        waiting_.append(block.constData(), std::size_t(block.size()));
        const std::size_t bound = std::size_t(r_.comm.inputbuffersize());
        if (waiting_.size() <= bound)
            return;
        const std::size_t excess = waiting_.size() - bound;
        std::size_t give = excess;
        if (r_.comm.inputmode() == InputMode::Binary) {
            const std::size_t unit = std::size_t(std::max(1, r_.comm.inputlength()));
            give = std::min(waiting_.size(), (excess + unit - 1) / unit * unit);
        } else if (const std::size_t feed = waiting_.find('\n', excess - 1);
                   feed != std::string::npos) {
            give = feed + 1;
        }
        waiting_.erase(0, give);
    }

private:
    friend class World;

    Seen snapshot() { return seen(r_); }

    // Holds the console against the model; what it saw is where the next
    // step starts.
    void expectSeen(const Seen& expected, const char* what) {
        expectSeen(snapshot(), expected, what);
    }
    void expectSeen(Seen now, const Seen& expected, const char* what) {
        FUZZ_CHECK(now == expected, "after %s: %s", what, firstDifference(now, expected).c_str());
        pre_ = std::move(now);
        checked_ = true;
    }

    // What the console took since the model last looked, from the front.
    QByteArray taken() {
        const int now = r_.comm.inputcount();
        FUZZ_CHECK(now >= 0 && std::size_t(now) <= waiting_.size(),
                   "%d bytes wait in the control, but only %zu were handed to it", now,
                   waiting_.size());
        const std::size_t count = waiting_.size() - std::size_t(now);
        const QByteArray block(waiting_.data(), qsizetype(count));
        waiting_.erase(0, count);
        return block;
    }

    // ---- Events --------------------------------------------------------

    void afterEvent() {
        ++events_;
        const Seen& before = pre_;
        const QByteArray block = taken();
        FUZZ_CHECK(r_.comm.written.size() == written_, "an event wrote %s",
                   hex(r_.comm.written.mid(written_)).c_str());
        Seen expected = before;
        expected.waiting -= int(block.size());

        if (r_.comm.eventcode() != SerialControl::kEvReceive) {
            FUZZ_CHECK(block.isEmpty(), "an event with code %d took %lld bytes",
                       r_.comm.eventcode(), static_cast<long long>(block.size()));
            expectSeen(expected, "an event that is not received data");
            return;
        }

        // One read of inputlength bytes (all when 0) on every path.
        const int wanted =
            before.inputlength == 0 ? before.waiting : std::min(before.inputlength, before.waiting);
        FUZZ_CHECK(block.size() == wanted,
                   "a data event took %lld bytes; %d waited and inputlength was %d",
                   static_cast<long long>(block.size()), before.waiting, before.inputlength);

        Seen now = snapshot();
        FUZZ_CHECK(isOperationTime(now.LabelTimer), "LabelTimer reads \"%s\"",
                   printable(now.LabelTimer).c_str());
        expected.LabelTimer = now.LabelTimer;

        const char* what = "a single value";
        if (before.FramePending) {
            what = "a frame";
            expectFrame(block, expected);
        } else if (before.ScanActive) {
            what = "a scan";
            expectScan(block, expected);
        } else if (!block.isEmpty()) {
            expected.TextBuff = QString::number(std::uint8_t(block[0]));
        }
        expectSeen(std::move(now), expected, what);
    }

    void expectFrame(const QByteArray& block, Seen& expected) {
        // Whatever came, the frame is no longer awaited.
        expected.FramePending = false;
        if (block.size() < kFrameSize)
            return;
        expected.FrameCount += 1;
        expected.LabelNumFrame = QString::number(expected.FrameCount);
        expected.frameShows += 1;
        const test::FakePicture& picture = r_.w.PictureTest;
        const std::vector<std::uint8_t> canvas =
            frameCanvasBytes(reinterpret_cast<const std::uint8_t*>(block.constData()));
        FUZZ_CHECK(picture.width == 64 && picture.height == 64 &&
                       picture.bytes.size() == qsizetype(canvas.size()) &&
                       std::memcmp(picture.bytes.constData(), canvas.data(), canvas.size()) == 0,
                   "the frame picture (%dx%d) does not show the frame %s", picture.width,
                   picture.height, hex(block.left(kFrameSize)).c_str());
    }

    void expectScan(const QByteArray& block, Seen& expected) {
        if (block.size() < kScanSize)
            return;
        auto at = [&](int i) { return std::uint8_t(block[i]); };
        // Fifteen lines, each ended by CR LF, replacing the panel.
        std::string report;
        report.reserve(kScanSize * 36);
        for (int i = 0; i < kScanSize; ++i)
            report.append(kLabels[i]).append(std::to_string(at(i))).append("\r\n");
        expected.TextData = QString::fromLatin1(report.data(), qsizetype(report.size()));
        expected.PosX = std::int32_t(std::uint32_t(expected.PosX) +
                                     std::uint32_t(std::int32_t(std::int8_t(at(3)))));
        expected.PosY = std::int32_t(std::uint32_t(expected.PosY) +
                                     std::uint32_t(std::int32_t(std::int8_t(at(4)))));
        if (r_.w.CheckDetail.checked) {
            expected.motionBits = bitsOf(at(2));
            expected.controlBits = bitsOf(at(8));
            if (!expected.ScanContinuous)
                expected.ScanActive = false;
        }
        if (expected.boardShown) {
            expected.LabelXY = QStringLiteral("X = %1   Y = %2")
                                   .arg(coordinate(expected.PosX), coordinate(expected.PosY));
            // The position divided by the scale, from the centre; marked
            // only when it falls on the 365 x 271 canvas.
            const std::int64_t column = 182 + expected.PosX / expected.ScaleDiv;
            const std::int64_t row = 135 + expected.PosY / expected.ScaleDiv;
            if (column >= 0 && column < 365 && row >= 0 && row < 271) {
                expected.boardShows += 1;
                const Canvas& board = r_.console.track().BoardBits();
                const int c = int(column);
                const int r = int(row);
                FUZZ_CHECK(board.at(Canvas::kBlue, c, r) == 0 &&
                               board.at(Canvas::kGreen, c, r) == 0 &&
                               board.at(Canvas::kRed, c, r) == 0,
                           "the track mark at %d,%d is not black", c, r);
            }
        }
    }

    void afterLoss() {
        ++events_;
        // The control closed the port and dropped what was waiting; every
        // mode ended as its Off button would end it, with nothing sent; the
        // user is told.
        waiting_.clear();
        Seen expected = pre_;
        expected.open = false;
        expected.waiting = 0;
        expected.ScanActive = expected.ScanContinuous = expected.FramePending = false;
        expected.scanOnRed = expected.ecodeOnRed = expected.scanFrameOnRed = false;
        expected.frameTimer = expected.pollTimer = false;
        expected.notices += 1;
        FUZZ_CHECK(r_.comm.written.size() == written_, "losing the port wrote %s",
                   hex(r_.comm.written.mid(written_)).c_str());
        expectSeen(expected, "losing the port");
    }
    void settle() {
        // Every data event takes at least one byte, so the events must stop.
        written_ = r_.comm.written.size();
        const int rounds = deliverPosted([this] { return events_; }, 1 << 16);
        FUZZ_CHECK(rounds > 0, "data events kept coming");
        const bool due = r_.comm.isopen() && r_.comm.oncommreceivethreshold() > 0 &&
                         r_.comm.inputcount() >= r_.comm.oncommreceivethreshold();
        FUZZ_CHECK(!due, "%d bytes wait with threshold %d, and no event came", r_.comm.inputcount(),
                   r_.comm.oncommreceivethreshold());
    }

    // ---- Operations ----------------------------------------------------

    void clickOne() { click(in_.ConsumeIntegralInRange<int>(0, kButtons - 1)); }

    void reply() {
        const bool whole = in_.ConsumeBool();
        const std::size_t length = whole ? in_.PickValueInArray({1, 15, 256})
                                         : in_.ConsumeIntegralInRange<std::size_t>(0, 300);
        const std::vector<char> reply = in_.ConsumeBytes<char>(length);
        r_.comm.arriveNow(QByteArray(reply.data(), qsizetype(reply.size())));
        // They wait, as far as the control's bound lets them, for the
        // event that the threshold brings.
        Seen expected = pre_;
        expected.waiting = int(waiting_.size());
        expectSeen(expected, "bytes arrived");
    }

    void raise() {
        const int code = in_.ConsumeIntegralInRange(0, 1010);
        r_.comm.raise(code == SerialControl::kEvReceive ? 1 : code);
    }

    // A control that raises its event before, or after, the whole reply is
    // in, or reads another length than it was armed for.
    void rearm() {
        r_.comm.setInputlength(in_.ConsumeIntegralInRange(0, 300));
        r_.comm.setOncommreceivethreshold(in_.ConsumeIntegralInRange(0, 300));
        armedByHand_ = true;
    }

    // Reported at the next settle.
    void vanish() { r_.comm.vanish(); }

    // Comm1 chosen in the list, again or after a loss: the port is
    // (re)opened with nothing waiting and no receive armed.
    void choosePort() {
        r_.openPort();
        waiting_.clear();
        Seen expected = pre_;
        expected.open = true;
        expected.waiting = 0;
        expected.inputlength = 0;
        expected.threshold = 0;
        expectSeen(expected, "choosing the port");
        armedByHand_ = false;
    }

    void frameTick() {
        if (!pre_.frameTimer)
            return;
        r_.ops().TimerFrameTimer();
        // Paced by the replies: no new request while one is pending.
        if (pre_.FramePending) {
            expectWritten({}, "a frame tick with a frame pending");
            expectSeen(pre_, "a frame tick with a frame pending");
            return;
        }
        Seen e = pre_;
        expectFrameRequest(e, "a frame tick");
        expectSeen(e, "a frame tick");
    }

    void pollWhileOn() {
        if (pre_.pollTimer)
            poll();
    }

    void type() {
        static const QString kAlphabet = QStringLiteral("0123456789 -x");
        test::FakeEntry* boxes[] = {&r_.w.TextReg, &r_.w.TextBuff, &r_.w.TextScaleImmage};
        test::FakeEntry* box = boxes[in_.ConsumeIntegralInRange(0, 2)];
        QString typed;
        for (int i = in_.ConsumeIntegralInRange(0, 6); i > 0; --i)
            typed += kAlphabet[in_.ConsumeIntegralInRange<qsizetype>(0, kAlphabet.size() - 1)];
        box->value = typed;
    }

    // One row a step the script can take, in the order its number picks
    // them (the committed seeds are written in that order).
    using Step = void (Run::*)();
    static constexpr Step kSteps[] = {
        &Run::clickOne, &Run::type,   &Run::reply,      &Run::settle,    &Run::raise,
        &Run::rearm,    &Run::vanish, &Run::choosePort, &Run::frameTick, &Run::pollWhileOn,
    };
    static constexpr int kOps = int(std::size(kSteps));

    void step(int op) {
        written_ = 0;
        (this->*kSteps[op])();
    }

    // ---- What an operation does, in the order it does it ---------------

    // The bytes an operation puts on the line, when the port is open.
    void expectWritten(const QByteArray& expected, const char* what) {
        const QByteArray want = pre_.open ? expected : QByteArray();
        FUZZ_CHECK(r_.comm.written == want, "%s wrote %s, expected %s", what,
                   hex(r_.comm.written).c_str(), hex(want).c_str());
    }

    // After an operation that flushed the input and armed for `length` bytes.
    void expectArmed(Seen& e, int length) {
        (void)taken();
        e.waiting = 0;
        e.inputlength = length;
        e.threshold = length;
        e.mode = InputMode::Binary;
        armedByHand_ = false;
    }

    // Scan SPI Off and Encoder Off, as the operations run them first.
    static QByteArray stops() { return bytes({0x30, 0x35, 0x30, 0x32}); }
    static void expectQuiet(Seen& e) {
        e.ScanContinuous = false;
        e.scanOnRed = false;
        e.ScanActive = false;
        e.ecodeOnRed = false;
        e.pollTimer = false;
    }

    // A request of a reply of `length` bytes: the stops, the input flushed
    // and armed for the reply, no frame awaited, then `command` on the line.
    void expectRequest(Seen& e, const QByteArray& command, int length, const char* what) {
        expectWritten(stops() + command, what);
        expectQuiet(e);
        expectArmed(e, length);
        e.FramePending = false;
    }

    void expectFrameRequest(Seen& e, const char* what) {
        expectRequest(e, bytes({0x37}), kFrameSize, what);
        e.FramePending = true;
    }

    void expectScanRequest(Seen& e, const char* what) {
        expectRequest(e, bytes({0x34}), kScanSize, what);
        e.ScanActive = true;
    }

    // What a register write puts on the line: the command and the data byte.
    std::optional<QByteArray> registerWrite(const Seen& p) {
        const std::optional<int> address = wholeNumber(p.TextReg, true, 0, 255);
        // An empty data box writes 0.
        const std::optional<int> data =
            p.TextBuff.isEmpty() ? 0 : wholeNumber(p.TextBuff, true, 0, 255);
        if (!address || !data)
            return std::nullopt;
        return bytes({(0xC0 + *address) & 0xFF, *data});
    }

    // A number the console cannot take: nothing sent, and the user is told.
    void expectRefused(Seen& e, const char* what) {
        expectWritten({}, what);
        e.notices += 1;
    }

    // ---- The window's controls -------------------------------------------

    bool readReg(Seen& e, const char* what) {
        r_.ops().CommandReadRegClick();
        const std::optional<int> address = wholeNumber(pre_.TextReg, true, 0, 255);
        if (!address) {
            expectRefused(e, what);
            return true;
        }
        expectRequest(e, bytes({(0x80 + *address) & 0xFF}), 1, what);
        e.TextBuff.clear();
        return true;
    }

    bool writeReg(Seen& e, const char* what) {
        r_.ops().CommandWriteRegClick();
        const std::optional<QByteArray> write = registerWrite(pre_);
        if (!write) {
            expectRefused(e, what);
            return true;
        }
        expectRequest(e, *write, 1, what);
        e.TextBuff.clear();
        return true;
    }

    bool singleScan(Seen& e, const char* what) {
        r_.ops().CommandSingleScanClick();
        expectScanRequest(e, what);
        return true;
    }

    bool scanOn(Seen& e, const char* what) {
        r_.ops().CommandScanOnClick();
        e.scanOnRed = true;
        if (pre_.ScanContinuous) {
            expectWritten({}, "Scan SPI On while scanning");
            return true;
        }
        // Encoder Off, then the continuous mode's command.
        expectWritten(bytes({0x30, 0x32, 0x31, 0x36}), what);
        e.ecodeOnRed = false;
        e.pollTimer = false;
        expectArmed(e, kScanSize);
        e.ScanActive = e.ScanContinuous = true;
        e.FramePending = false;
        return true;
    }

    bool scanOff(Seen& e, const char* what) {
        r_.ops().CommandScanOffClick();
        expectWritten(bytes({0x30, 0x35}), what);
        e.ScanContinuous = false;
        e.scanOnRed = false;
        return true;
    }

    bool ecodeOn(Seen& e, const char* what) {
        r_.ops().CommandEcodeOnClick();
        // Lines come without events; the poll reads them as text.
        expectWritten(bytes({0x30, 0x35, 0x31, 0x33}), what);
        (void)taken();
        e.ScanContinuous = e.ScanActive = e.FramePending = false;
        e.scanOnRed = false;
        e.ecodeOnRed = pre_.open || pre_.ecodeOnRed;
        e.waiting = 0;
        e.inputlength = 0;
        e.threshold = 0;
        e.mode = InputMode::Text;
        e.pollTimer = true;
        armedByHand_ = false;
        return true;
    }

    bool ecodeOff(Seen& e, const char* what) {
        r_.ops().CommandEcodeOffClick();
        expectWritten(bytes({0x30, 0x32}), what);
        e.ScanActive = false;
        e.ecodeOnRed = false;
        e.pollTimer = false;
        return true;
    }

    bool frame(Seen& e, const char* what) {
        r_.ops().CommandFrameClick();
        expectFrameRequest(e, what);
        return true;
    }

    // The frame timer alone: the tick sends the requests.
    bool scanFrameOn(Seen& e, const char* what) {
        r_.ops().CommandScanFrameOnClick();
        expectWritten({}, what);
        e.scanFrameOnRed = e.frameTimer = true;
        return true;
    }

    bool scanFrameOff(Seen& e, const char* what) {
        r_.ops().CommandScanFrameOffClick();
        expectWritten({}, what);
        e.scanFrameOnRed = e.frameTimer = false;
        return true;
    }

    bool resetBoard(Seen& e, const char* what) {
        r_.console.track().CommandResetBoardClick();
        expectWritten({}, what);
        expectWhiteBoard();
        e.boardShows += 1;
        if (const std::optional<int> div = wholeNumber(pre_.TextScaleImmage, false, 1, 100000))
            e.ScaleDiv = *div;
        else
            e.TextScaleImmage = QString::number(pre_.ScaleDiv);
        return true;
    }

    bool checkDetail(Seen& e, const char*) {
        r_.w.CheckDetail.checked = !r_.w.CheckDetail.checked;
        r_.console.CheckDetailClick();
        e.detailShown = r_.w.CheckDetail.checked;
        return true;
    }

    bool checkTrack(Seen& e, const char*) {
        r_.console.track().CheckTrackClick(!pre_.boardShown);
        e.boardShown = !pre_.boardShown;
        return true;
    }

    bool ibuffCount(Seen& e, const char*) {
        r_.ports.CommandIbuffCountClick();
        e.TextBuffer = QString::number(pre_.waiting);
        return true;
    }

    bool textBufferDblClick(Seen& e, const char*) {
        r_.ports.TextBufferDblClick();
        (void)taken();
        e.TextBuffer.clear();
        e.waiting = 0;
        return true;
    }

    bool labelTimerClick(Seen& e, const char*) {
        r_.console.LabelTimerClick();
        e.LabelTimer.clear();
        return true;
    }

    bool textDataDblClick(Seen& e, const char*) {
        r_.console.TextDataDblClick();
        // The unfinished encoder line stays.
        e.TextData.clear();
        return true;
    }

    bool changeControl(Seen& e, const char* what) {
        const int index = in_.ConsumeIntegralInRange(0, 7);
        // Only a shown panel can be clicked.
        if (!pre_.detailShown)
            return false;
        r_.console.CommandChangeControlClick(index);
        std::string bits = pre_.controlBits;
        bits[index] = bits[index] == '0' ? '1' : '0';
        int value = 0;
        for (int i = 0; i < 8; ++i)
            value |= (bits[i] == '1' ? 1 : 0) << i;
        // The register is written back, then scanned again: two requests,
        // the second one's reply awaited.
        e.controlBits = bits;
        e.TextReg = QStringLiteral("10");
        e.TextBuff.clear();
        expectRequest(e, bytes({0xCA, value}) + stops() + bytes({0x34}), kScanSize, what);
        e.ScanActive = true;
        return true;
    }

    // One row a control the user can click, in the order its number picks
    // them: what the user reads on it, and the click with what the model
    // expects of it. A click returns false when it could not be made.
    struct Control {
        const char* what;
        bool (Run::*click)(Seen& e, const char* what);
    };
    static constexpr Control kControls[] = {
        {"Read SPI Reg", &Run::readReg},
        {"Write SPI Reg", &Run::writeReg},
        {"Scan SPI Regs", &Run::singleScan},
        {"Scan SPI On", &Run::scanOn},
        {"Scan SPI Off", &Run::scanOff},
        {"Encoder On", &Run::ecodeOn},
        {"Encoder Off", &Run::ecodeOff},
        {"Frame", &Run::frame},
        {"Scan Frame On", &Run::scanFrameOn},
        {"Scan Frame Off", &Run::scanFrameOff},
        {"Reset", &Run::resetBoard},
        {"Scan Details", &Run::checkDetail},
        {"Show Graph", &Run::checkTrack},
        {"Input Count", &Run::ibuffCount},
        {"a double click on TextBuffer", &Run::textBufferDblClick},
        {"a click on LabelTimer", &Run::labelTimerClick},
        {"a double click on TextData", &Run::textDataDblClick},
        {"a click on a Configuration bit", &Run::changeControl},
    };
    static constexpr int kButtons = int(std::size(kControls));

    void click(int button) {
        const Control& control = kControls[button];
        Seen e = pre_;
        if ((this->*control.click)(e, control.what))
            expectSeen(e, control.what);
    }

    // White is 0xFF in the three colour bytes, the fourth byte 0.
    void expectWhiteBoard() {
        const Canvas& board = r_.console.track().BoardBits();
        static const std::vector<std::uint8_t> white = [] {
            std::vector<std::uint8_t> bytes(365 * 271 * 4, 0xFF);
            for (std::size_t i = 3; i < bytes.size(); i += 4)
                bytes[i] = 0;
            return bytes;
        }();
        FUZZ_CHECK(board.sizeInBytes() == white.size() &&
                       std::memcmp(board.data(), white.data(), white.size()) == 0,
                   "the cleared track is not white");
    }

    // The encoder poll, as TimerUpdComm fires it while the stream is on.
    void poll() {
        const Seen& p = pre_;
        if (!armedByHand_)
            FUZZ_CHECK(p.inputlength == 0 && p.threshold == 0 && p.mode == InputMode::Text,
                       "the encoder poll runs with inputlength %d, threshold %d, %s mode",
                       p.inputlength, p.threshold, text(p.mode).c_str());
        r_.console.TimerUpdCommTimer();
        const QByteArray block = taken();
        // Everything waiting, or what one read of inputlength gives.
        const int wanted = p.inputlength == 0 ? p.waiting : std::min(p.inputlength, p.waiting);
        FUZZ_CHECK(block.size() == wanted,
                   "the encoder poll took %lld bytes; %d waited, inputlength %d",
                   static_cast<long long>(block.size()), p.waiting, p.inputlength);
        expectWritten({}, "an encoder poll");
        Seen e = p;
        e.waiting -= int(block.size());
        if (!block.isEmpty()) {
            // Each line the text completes goes in front, newest first; the
            // rest waits for its line feed.
            const QStringList pieces = (p.LineCarry + QString::fromLatin1(block)).split(u'\n');
            QString lines;
            for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
                lines.prepend(pieces[i] + u'\n');
            e.TextData = lines + p.TextData;
            e.LineCarry = pieces.back();
        }
        expectSeen(e, "an encoder poll");
    }

    void close() {
        r_.comm.written.clear();
        pre_ = snapshot();
        r_.console.Unload();
        // The encoder stream is stopped first, continuous scanning second.
        expectWritten(bytes({0x30, 0x32, 0x30, 0x35}), "closing the window");
        Seen e = pre_;
        expectQuiet(e);
        expectSeen(e, "closing the window");
    }

    FuzzedDataProvider& in_;
    CoreRig& r_;
    // The bytes the control was handed and has not given out, after its
    // bound: from it the block each read takes is known.
    std::string waiting_;
    std::uint64_t events_ = 0;
    // What was written before the events of a settle: they write nothing.
    qsizetype written_ = 0;
    Seen pre_;
    // Whether the step just played was held against the model, which then
    // took the snapshot the next step starts from.
    bool checked_ = false;
    bool armedByHand_ = false;
};

// One console for the whole run, brought back to its start-up state before
// every input and checked to be there. A new console for each input would
// allocate a new 400 KB track canvas each time, which AddressSanitizer maps
// afresh: a hundred page faults that cost several times the run itself.
class World {
public:
    World() {
        // Each click's bytes are checked as it returns: no wait for quiet.
        r_.ops().setQuietTimes(std::chrono::milliseconds(0), std::chrono::milliseconds(0));
        r_.comm.onReceive = [this](const QByteArray& block) {
            if (run_)
                run_->handedOver(block);
        };
        // After the console's own handlers, which were connected first.
        QObject::connect(&r_.comm, &SerialControl::PortEvent, [this] {
            if (run_)
                run_->afterEvent();
        });
        QObject::connect(&r_.comm, &SerialControl::portLost, [this] {
            if (run_)
                run_->afterLoss();
        });
        // The track is read from its canvas, not copied at each show.
        r_.w.PictureBoard.keepsPixels = false;
        startUp_ = seen(r_);
        FUZZ_CHECK(startUp_.open, "the port did not open");
    }

    void play(FuzzedDataProvider& in) {
        restart();
        Run run(r_, in);
        run_ = &run;
        run.play();
        // Posted calls of this input are delivered while it can still see them.
        QCoreApplication::sendPostedEvents();
        run_ = nullptr;
    }

private:
    // Everything a run can change, back as the window loads it with Comm1
    // chosen: the unfinished encoder line ended by a line feed, the timers
    // stopped, the control unarmed, the window's controls as new, the state
    // and the track as Load leaves them, and the port chosen again (which
    // closes it and opens it afresh). Load itself is not run again: its
    // register labels never change after it, and building them costs more
    // than a short run.
    void restart() {
        if (!r_.console.LineCarry().isEmpty()) {
            if (!r_.comm.isopen())
                r_.openPort();
            r_.comm.setInputlength(0);
            r_.comm.arriveNow(QByteArray("\n"));
            r_.console.TimerUpdCommTimer();
        }
        r_.console.TimerFrame().stop();
        r_.console.TimerUpdComm().stop();
        r_.comm.setInputlength(0);
        r_.comm.setOncommreceivethreshold(0);
        r_.comm.setInputmode(InputMode::Text);
        const test::FakeWindow asNew;
        r_.w = asNew;
        (void)r_.w.controls();
        r_.w.PictureBoard.keepsPixels = false;
        ConsoleState& state = r_.console.state();
        state = ConsoleState{};
        state.NormalBackColor = r_.w.CommandEcodeOn.backColor();
        r_.console.track().InitBoard();
        r_.console.track().startPosition();
        r_.openPort();
        r_.comm.written.clear();
        QCoreApplication::sendPostedEvents();
        const Seen now = seen(r_);
        FUZZ_CHECK(now == startUp_, "the console did not come back to its start-up state: %s",
                   firstDifference(now, startUp_).c_str());
    }

    CoreRig r_;
    Seen startUp_;
    Run* run_ = nullptr;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startApplication("veltrane_fuzz_console");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    FuzzedDataProvider in(data, size);
    world.play(in);
    return 0;
}
