// Every click's bytes on the wire, in order, and the state it leaves: the
// flags the dispatcher will read, the receive set-up, the timers and the
// button colours. Each row runs with the port open and again with it closed.
#include "core/bytetext.h"
#include "tests/support/fakeviews.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::CoreRig;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// Expected values of the state flags with the same names. A row that leaves one out expects false.
struct Flags {
    bool ScanActive = false;
    bool ScanContinuous = false;
    bool FramePending = false;
};

// One row of the click table. `before` prepares a new rig, `click` is the action under test, and
// the other fields say what must hold afterwards. A field left out isn't skipped: it expects no
// bytes, no flush, a stopped timer or a button that is not red.
struct ClickCase {
    const char* name = "";
    std::function<void(CoreRig&)> before = {}; // the state the click finds
    std::function<void(CoreRig&)> click = {};
    QByteArray wire = {};             // with the port open
    Flags flags = {};                 // after the click
    std::optional<int> armedFor = {}; // inputlength and threshold, binary; nullopt = unchanged
    bool flushes = false;
    bool encoderPoll = false; // TimerUpdComm running afterwards
    bool scanOnRed = false;
    bool ecodeOnRed = false; // with the port open; never with it closed
    bool scanFrameOnRed = false;
    bool frameTick = false; // TimerFrame running afterwards
};

// For rows that need no preparation. checkClick calls `before` unconditionally, and calling an
// empty std::function throws std::bad_function_call.
void none(CoreRig&) {}

// Most requests open with the two stops, 0x30 0x35 for scanning and 0x30 0x32 for the encoder, and
// end with their own bytes. A register read sends 0x80 plus the address, cut to one byte: 10 gives
// 0x8A, while 200 (0xC8) gives 0x148 and goes out as 0x48. ScanOn and EncoderOn send just the
// other one's stop before their own two bytes.
const ClickCase kClicks[] = {
    {.name = "ReadReg 10",
     .before = [](CoreRig& r) { r.w.TextReg.setText("10"); },
     .click = [](CoreRig& r) { r.ops().CommandReadRegClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x8A}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .armedFor = 1,
     .flushes = true},
    {.name = "ReadReg 200 wraps",
     .before = [](CoreRig& r) { r.w.TextReg.setText("200"); },
     .click = [](CoreRig& r) { r.ops().CommandReadRegClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x48}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .armedFor = 1,
     .flushes = true},
    {.name = "WriteReg 10 with empty data writes 0",
     .before =
         [](CoreRig& r) {
             // A write sends 0xC0 plus the address and then the data, so address 10 becomes 0xCA.
             // The empty data box goes out as 0x00 and is not refused.
             r.w.TextReg.setText("10");
             r.w.TextBuff.setText("");
         },
     .click = [](CoreRig& r) { r.ops().CommandWriteRegClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x00}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .armedFor = 1,
     .flushes = true},
    {.name = "WriteReg 100 5 wraps",
     .before =
         [](CoreRig& r) {
             // 0xC0 + 0x64 is 0x124, which leaves 0x24 on the wire, followed by the data byte
             // 0x05.
             r.w.TextReg.setText("100");
             r.w.TextBuff.setText("5");
         },
     .click = [](CoreRig& r) { r.ops().CommandWriteRegClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x24, 0x05}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .armedFor = 1,
     .flushes = true},
    {.name = "SingleScan",
     .before = none,
     .click = [](CoreRig& r) { r.ops().CommandSingleScanClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x34}),
     .flags = {.ScanActive = true, .ScanContinuous = false, .FramePending = false},
     .armedFor = 15,
     .flushes = true},
    {.name = "SingleScan during continuous scanning ends it",
     .before = [](CoreRig& r) { r.ops().CommandScanOnClick(); },
     .click = [](CoreRig& r) { r.ops().CommandSingleScanClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x34}),
     .flags = {.ScanActive = true, .ScanContinuous = false, .FramePending = false},
     .armedFor = 15,
     .flushes = true},
    {.name = "ScanOn from off",
     .before = none,
     .click = [](CoreRig& r) { r.ops().CommandScanOnClick(); },
     .wire = bytes({0x30, 0x32, 0x31, 0x36}),
     .flags = {.ScanActive = true, .ScanContinuous = true, .FramePending = false},
     .armedFor = 15,
     .flushes = true,
     .scanOnRed = true},
    {.name = "ScanOn while on does nothing but stay red",
     .before =
         [](CoreRig& r) {
             // The first click arms the receive side for 15 bytes. With 7 put in its place, a
             // second click that armed it again would be caught.
             r.ops().CommandScanOnClick();
             r.comm.setInputlength(7); // so that "unchanged" shows
             r.comm.setOncommreceivethreshold(7);
         },
     .click = [](CoreRig& r) { r.ops().CommandScanOnClick(); },
     .wire = QByteArray(),
     .flags = {.ScanActive = true, .ScanContinuous = true, .FramePending = false},
     .scanOnRed = true},
    {.name = "ScanOff leaves ScanActive and the receive side",
     .before = [](CoreRig& r) { r.ops().CommandSingleScanClick(); },
     .click = [](CoreRig& r) { r.ops().CommandScanOffClick(); },
     .wire = bytes({0x30, 0x35}),
     .flags = {.ScanActive = true, .ScanContinuous = false, .FramePending = false},
     .armedFor = 15},
    {.name = "EncoderOn",
     .before = none,
     .click = [](CoreRig& r) { r.ops().CommandEcodeOnClick(); },
     .wire = bytes({0x30, 0x35, 0x31, 0x33}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .flushes = true,
     .encoderPoll = true,
     .ecodeOnRed = true},
    {.name = "EncoderOff",
     .before = [](CoreRig& r) { r.ops().CommandEcodeOnClick(); },
     .click = [](CoreRig& r) { r.ops().CommandEcodeOffClick(); },
     .wire = bytes({0x30, 0x32}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false}},
    {.name = "Frame",
     .before = none,
     .click = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = true},
     .armedFor = 256,
     .flushes = true},
    {.name = "Frame while a frame is pending asks again",
     .before = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .click = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = true},
     .armedFor = 256,
     .flushes = true},
    {.name = "Frame tick with no frame pending",
     .before = none,
     .click = [](CoreRig& r) { r.ops().TimerFrameTimer(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = true},
     .armedFor = 256,
     .flushes = true},
    {.name = "Frame tick with a frame pending writes nothing",
     .before = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .click = [](CoreRig& r) { r.ops().TimerFrameTimer(); },
     .wire = QByteArray(),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = true},
     .armedFor = 256},
    {.name = "ScanFrameOn",
     .before = none,
     .click = [](CoreRig& r) { r.ops().CommandScanFrameOnClick(); },
     .wire = QByteArray(),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .scanFrameOnRed = true,
     .frameTick = true},
    {.name = "ScanFrameOff leaves a pending frame pending",
     .before =
         [](CoreRig& r) {
             // Two things are in progress here, the repeating timer and one frame already asked
             // for. Switching off must stop the timer alone, so the receive side stays armed for
             // the 256 bytes of the pending frame.
             r.ops().CommandScanFrameOnClick();
             r.ops().CommandFrameClick();
         },
     .click = [](CoreRig& r) { r.ops().CommandScanFrameOffClick(); },
     .wire = QByteArray(),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = true},
     .armedFor = 256},
    {.name = "ReadReg gives up a pending frame",
     .before = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .click = [](CoreRig& r) { r.ops().CommandReadRegClick(); },
     .wire = bytes({0x30, 0x35, 0x30, 0x32, 0x80}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .armedFor = 1,
     .flushes = true},
    {.name = "ScanOn gives up a pending frame",
     .before = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .click = [](CoreRig& r) { r.ops().CommandScanOnClick(); },
     .wire = bytes({0x30, 0x32, 0x31, 0x36}),
     .flags = {.ScanActive = true, .ScanContinuous = true, .FramePending = false},
     .armedFor = 15,
     .flushes = true,
     .scanOnRed = true},
    {.name = "EncoderOn gives up a pending frame",
     .before = [](CoreRig& r) { r.ops().CommandFrameClick(); },
     .click = [](CoreRig& r) { r.ops().CommandEcodeOnClick(); },
     .wire = bytes({0x30, 0x35, 0x31, 0x33}),
     .flags = {.ScanActive = false, .ScanContinuous = false, .FramePending = false},
     .flushes = true,
     .encoderPoll = true,
     .ecodeOnRed = true},
};

// Runs one row on a rig of its own, so rows can't affect each other. The idle checks before and
// after the click matter because an operation may wait before it writes; comparing earlier could
// miss its bytes. A failed ASSERT returns from this function only, and the caller's loop goes on
// with the next row.
void checkClick(const ClickCase& c, bool open) {
    SCOPED_TRACE(std::string(c.name) + (open ? " (port open)" : " (port closed)"));
    CoreRig r(open);
    c.before(r);
    ASSERT_TRUE(r.idle());
    // Bytes that wait before the click: a flush must take them.
    r.comm.feed("xyz");
    // Lets the event loop run so that the fed bytes have been dealt with before the click.
    settle(5);
    // Drops what the preparation wrote, so that `wire` is compared with the click's own bytes.
    r.comm.written.clear();
    // Taken after the preparation, since "unchanged" means unchanged by the click, not equal to a
    // new port's settings.
    const int lengthBefore = r.comm.inputlength();
    const int thresholdBefore = r.comm.oncommreceivethreshold();

    c.click(r);
    ASSERT_TRUE(r.idle());

    EXPECT_EQ(r.comm.written.toHex(' '), (open ? c.wire : QByteArray()).toHex(' '));
    EXPECT_EQ(r.state().ScanActive, c.flags.ScanActive);
    EXPECT_EQ(r.state().ScanContinuous, c.flags.ScanContinuous);
    EXPECT_EQ(r.state().FramePending, c.flags.FramePending);
    // Three outcomes are possible: armed for a fixed number of binary bytes, set to text with
    // length and threshold 0 for encoder lines, or left alone.
    if (c.armedFor) {
        EXPECT_EQ(r.comm.inputlength(), *c.armedFor);
        EXPECT_EQ(r.comm.oncommreceivethreshold(), *c.armedFor);
        EXPECT_EQ(r.comm.inputmode(), InputMode::Binary);
    } else if (std::string(c.name).starts_with("EncoderOn")) {
        EXPECT_EQ(r.comm.inputlength(), 0);
        EXPECT_EQ(r.comm.oncommreceivethreshold(), 0);
        EXPECT_EQ(r.comm.inputmode(), InputMode::Text);
    } else {
        EXPECT_EQ(r.comm.inputlength(), lengthBefore);
        EXPECT_EQ(r.comm.oncommreceivethreshold(), thresholdBefore);
    }
    // The count is 3 when "xyz" is still waiting and 0 when the click flushed it. It is checked
    // only with the port open.
    if (open) {
        EXPECT_EQ(r.comm.inputcount(), c.flushes ? 0 : 3);
    }
    // Both timers must match the row whether the port is open or not: EncoderOn starts its poll
    // even with the port closed, though its button then doesn't turn red.
    EXPECT_EQ(r.console.TimerUpdComm().isActive(), c.encoderPoll);
    EXPECT_EQ(r.console.TimerFrame().isActive(), c.frameTick);
    EXPECT_EQ(r.w.CommandScanOn.red(), c.scanOnRed);
    EXPECT_EQ(r.w.CommandEcodeOn.red(), open && c.ecodeOnRed);
    EXPECT_EQ(r.w.CommandScanFrameOn.red(), c.scanFrameOnRed);
    // One byte is held after every row, including those that write nothing.
    EXPECT_EQ(r.ops().SendBuf().size(), 1);
    EXPECT_TRUE(r.w.notice.shown.isEmpty());
}

} // namespace

TEST(BoardOperations, EveryClickPutsItsBytesOnTheWireAndSetsItsState) {
    for (const ClickCase& c : kClicks)
        checkClick(c, true);
}

TEST(BoardOperations, WithThePortClosedNothingIsWrittenAndEverythingElseHappens) {
    // The same table serves here. checkClick swaps the expected bytes for none and expects no red
    // encoder button; flags, timers and receive set-up must match as before.
    for (const ClickCase& c : kClicks)
        checkClick(c, false);
}

// The bytes of every click, as the board must see them, written out here
// rather than taken from the command table they check.
TEST(BoardOperations, TheCommandTableGivesEachClicksBytes) {
    // `link` is the full sequence, stops included. Address and data count only for the register
    // operations and are 0 in the other rows.
    struct Row {
        Operation operation;
        std::uint8_t address, data;
        QByteArray link;
    };
    const Row rows[] = {
        {Operation::ReadReg, 10, 0, bytes({0x30, 0x35, 0x30, 0x32, 0x8A})},
        {Operation::WriteReg, 10, 5, bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x05})},
        {Operation::SingleScan, 0, 0, bytes({0x30, 0x35, 0x30, 0x32, 0x34})},
        {Operation::ScanOn, 0, 0, bytes({0x30, 0x32, 0x31, 0x36})},
        {Operation::ScanOff, 0, 0, bytes({0x30, 0x35})},
        {Operation::EncoderOn, 0, 0, bytes({0x30, 0x35, 0x31, 0x33})},
        {Operation::EncoderOff, 0, 0, bytes({0x30, 0x32})},
        {Operation::Frame, 0, 0, bytes({0x30, 0x35, 0x30, 0x32, 0x37})},
    };
    for (const Row& row : rows) {
        const CommandBytes got = linkBytes(row.operation, row.address, row.data);
        // Only the first `count` bytes belong to the command, so the comparison stops there.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(got.bytes.data()), qsizetype(got.count))
                      .toHex(' '),
                  row.link.toHex(' '))
            << operationBytes(row.operation).caption;
    }
}

TEST(BoardOperations, ReadAndWriteEmptyTheDataBoxEvenWithThePortClosed) {
    for (bool open : {true, false}) {
        CoreRig r(open);
        // A read empties the box too, although it sends no data. The box is filled again before
        // the write, because the read has already cleared it.
        r.w.TextBuff.setText("42");
        r.ops().CommandReadRegClick();
        ASSERT_TRUE(r.idle());
        EXPECT_EQ(r.w.TextBuff.text(), "");
        r.w.TextBuff.setText("42");
        r.ops().CommandWriteRegClick();
        ASSERT_TRUE(r.idle());
        EXPECT_EQ(r.w.TextBuff.text(), "");
    }
}

TEST(BoardOperations, SendBufKeepsTheLastByteWritten) {
    CoreRig r;
    r.ops().CommandFrameClick();
    ASSERT_TRUE(r.idle());
    // The click writes 0x30 0x35 0x30 0x32 0x37, and just the final 0x37 is left in the buffer.
    EXPECT_EQ(r.ops().SendBuf(), QByteArray(1, '\x37'));
}

TEST(BoardOperations, TextsThatAreNoByteAreRefusedBeforeAnythingHappens) {
    struct Case {
        const char* address;
        const char* data;
        bool write;
        // nullptr marks a row that must be accepted. Empty text is refused as an address but
        // accepted as data, and blanks around a number, as in " 7 ", do no harm.
        const char* refusedBox; // "TextReg", "TextBuff" or nothing
    };
    const Case cases[] = {
        {"", "0", false, "TextReg"},     {"abc", "0", false, "TextReg"},
        {"-1", "0", false, "TextReg"},   {"1.5", "0", false, "TextReg"},
        {"256", "0", false, "TextReg"},  {"999", "0", true, "TextReg"},
        {"10", "abc", true, "TextBuff"}, {"10", "256", true, "TextBuff"},
        {"10", "-5", true, "TextBuff"},  {"10", " 7 ", true, nullptr},
        {"007", "", true, nullptr},      {"255", "255", true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.data + (c.write ? " write" : " read"));
        CoreRig r;
        // Continuous scanning and a pending frame, to see them untouched.
        r.ops().CommandScanOnClick();
        ASSERT_TRUE(r.idle());
        // Set by hand and after ScanOn, because ScanOn gives up a pending frame and a frame click
        // would first send the scan stop.
        r.state().FramePending = true;
        // Without this, the bytes ScanOn wrote would make the emptiness check below fail for
        // refused rows and pass for accepted ones.
        r.comm.written.clear();
        r.w.TextReg.setText(c.address);
        r.w.TextBuff.setText(c.data);
        if (c.write)
            r.ops().CommandWriteRegClick();
        else
            r.ops().CommandReadRegClick();
        ASSERT_TRUE(r.idle());
        // A refusal must leave no trace but the message and the box to correct: no byte sent,
        // scanning and the pending frame still on, and the data not cleared as an accepted click
        // would clear it.
        if (c.refusedBox) {
            EXPECT_TRUE(r.comm.written.isEmpty());
            ASSERT_EQ(r.w.notice.shown.size(), 1);
            EXPECT_EQ(r.w.notice.shown[0].text.contains("whole number from 0 to 255"), true);
            const test::FakeEntry& box =
                std::string(c.refusedBox) == "TextReg" ? r.w.TextReg : r.w.TextBuff;
            EXPECT_EQ(box.corrections, 1) << "the box gets the focus with its text selected";
            r.w.notice.dismiss();
            EXPECT_EQ(box.corrections, 2) << "and again once the box is dismissed";
            EXPECT_TRUE(r.state().ScanContinuous);
            EXPECT_TRUE(r.state().FramePending);
            EXPECT_TRUE(r.w.CommandScanOn.red());
            EXPECT_EQ(r.w.TextBuff.text(), c.data) << "the data box keeps its text";
        } else {
            EXPECT_TRUE(r.w.notice.shown.isEmpty());
            EXPECT_FALSE(r.comm.written.isEmpty());
        }
    }
}

TEST(ByteText, AByteTextIsAWholeNumberFrom0To255) {
    // The value decides, not the number of digits: twenty digits that amount to 9 pass, while
    // twenty nines give no value and must not wrap into range. A plus sign, a decimal point, a hex
    // prefix or a blank between digits is refused.
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"0", 0},
        {"255", 255},
        {"007", 7},
        {" 12 ", 12},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"256", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1.0", std::nullopt},
        {"0x1", std::nullopt},
        {"1 2", std::nullopt},
        {"00000000000000000009", 9},
        {"99999999999999999999", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        const auto got = parseByteText(QString::fromLatin1(text));
        EXPECT_EQ(got ? std::optional<int>(*got) : std::nullopt, expected) << '"' << text << '"';
    }
    // Unicode classes U+0661 as a decimal digit, so a check built on the general digit class would
    // let it through.
    EXPECT_FALSE(parseByteText(QStringLiteral("\u0661")).has_value())
        << "an Arabic-Indic one is no digit here";
}

// After a stop, a request waits for the line to go quiet: the records or
// lines the board sent before the stop are dropped, never taken for the
// reply, and the bytes on the wire keep the order of the clicks.
namespace {

// Works with a wait short enough for a test but long enough to act in. The tests feed late bytes
// during the wait and then look at which requests went out and when.
class QuietTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The line must be silent for 30 ms before a request goes out, and after 400 ms the
        // request goes out regardless. The delays used in the tests below are chosen around these
        // two numbers.
        r.ops().setQuietTimes(std::chrono::milliseconds(30), std::chrono::milliseconds(400));
        ASSERT_TRUE(r.idle()); // the first operation after the open may wait
    }
    // Hands over the bytes written since the last call and empties the record. A call whose result
    // is ignored just discards what came before.
    QByteArray wire() { return std::exchange(r.comm.written, {}); }
    CoreRig r;
};

QByteArray record(char value) {
    return QByteArray(15, value);
}

} // namespace

TEST_F(QuietTest, ASingleScanAfterEncoderLinesShowsTheBoardsRecordNotTheTail) {
    r.ops().CommandEcodeOnClick();
    ASSERT_TRUE(r.idle());
    wire();
    r.ops().CommandSingleScanClick();
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32}).toHex(' '))
        << "the stops at once, the request once the line is quiet";
    EXPECT_TRUE(r.ops().busy());
    // The line the board was sending, and one more handed on late by an
    // adapter: fifteen bytes and more, which a scan armed at once would
    // have taken for its record.
    r.comm.feed("ENC 000041 X=+000003 Y=-000001\r\n");
    // 10 ms is well inside the 30 ms of silence, so the second line arrives while the scan is
    // still waiting.
    settle(10);
    r.comm.feed("ENC 000042 X=+000004 Y=-000001\r\n");
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(wire().toHex(' '), bytes({0x34}).toHex(' '));
    // Every byte is 0x56, which is the 86 expected below for Product_ID. Text from the encoder
    // lines would give other numbers.
    r.comm.feed(record('\x56'));
    ASSERT_TRUE(waitFor([&] { return r.w.TextData.value.startsWith("Product_ID"); }));
    EXPECT_TRUE(r.w.TextData.value.startsWith("Product_ID     0  - (R)   =   86\r\n"));
    // The two lines dropped are 32 bytes each with their line ends.
    EXPECT_EQ(r.comm.staleBytes(), 64u);
}

TEST_F(QuietTest, AFrameAfterContinuousScanningShowsTheBoardsFrame) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    wire();
    r.ops().CommandFrameClick();
    // Five records 5 ms apart never leave a gap of 30 ms, so the frame request has to wait until
    // the last one has passed.
    for (int i = 0; i < 5; ++i) {
        r.comm.feed(record(char(0x10 + i))); // records still on their way
        settle(5);
    }
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x37}).toHex(' '));
    // A full frame of 256 equal bytes; 0x3F is 63, which the picture shows unchanged in all three
    // colours. Bytes left over from a scan record would shift or spoil it.
    r.comm.feed(QByteArray(256, '\x3F'));
    ASSERT_TRUE(waitFor([&] { return r.w.LabelNumFrame.value == "1"; }));
    EXPECT_EQ(r.w.PictureTest.bgr(0, 0), (std::array<int, 3>{63, 63, 63}));
}

TEST_F(QuietTest, ClicksDuringAWaitRunAfterItInOrder) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    wire();
    r.w.TextReg.setText("10");
    // The address is taken at the click: 10 gives 0x8A on the wire, where reading the box after
    // the wait would give 0x83 for the 3 typed later.
    r.ops().CommandReadRegClick();
    r.w.TextReg.setText("3"); // typed after the click: not the read's address
    r.ops().CommandFrameClick();
    r.ops().CommandScanOffClick();
    // Only the read's stops are out so far. The frame and the scan stop are queued behind the
    // read, and not even their stop bytes may overtake it.
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32}).toHex(' '));
    ASSERT_TRUE(r.idle());
    // The read's reply may still be on its way when the frame is asked for.
    EXPECT_EQ(wire().toHex(' '),
              bytes({0x8A, 0x30, 0x35, 0x30, 0x32, 0x37, 0x30, 0x35}).toHex(' '));
    // The queued ScanOff ends scanning but doesn't cancel the frame asked for before it.
    EXPECT_TRUE(r.state().FramePending);
}

TEST_F(QuietTest, AToggleDuringAWaitKeepsTheWriteAndItsScanTogether) {
    r.w.CheckDetail.checked = true;
    r.console.CheckDetailClick();
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    wire();
    r.ops().CommandFrameClick(); // waits for the records to drain
    // Queued behind the waiting frame as a pair. Bit 4 was 0, so the write to register 10 carries
    // 0x10, and the scan that follows must not be separated from it.
    r.console.CommandChangeControlClick(4);
    EXPECT_EQ(r.w.LabelBitControl[4].value, "1") << "the panel shows the flipped bit at once";
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x37,       // the frame
                                        0x30, 0x35, 0x30, 0x32, 0xCA, 0x10, // the write
                                        0x30, 0x35, 0x30, 0x32, 0x34})      // its scan
                                     .toHex(' '));
}

TEST_F(QuietTest, NothingOnItsWayMeansNoWait) {
    // A frame answered: the frame tick's next request goes out at once, so
    // repeated frames keep their pace.
    r.ops().CommandFrameClick();
    ASSERT_TRUE(r.idle());
    // All 256 bytes have come, so nothing more is expected from the board and the next request has
    // no reason to wait.
    r.comm.feed(QByteArray(256, '\0'));
    ASSERT_TRUE(waitFor([&] { return !r.state().FramePending; }));
    wire();
    r.ops().TimerFrameTimer();
    // Checked straight after the call, without running the event loop: a request put off by even a
    // short wait would still be busy here.
    EXPECT_FALSE(r.ops().busy());
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x37}).toHex(' '));
}

TEST_F(QuietTest, TheFrameTickAsksNothingWhileAnOperationWaits) {
    r.ops().CommandEcodeOnClick();
    ASSERT_TRUE(r.idle());
    r.ops().CommandReadRegClick();
    ASSERT_TRUE(r.ops().busy());
    // Discards the read's stops, which went out at the click, and leaves the request itself to be
    // checked.
    wire();
    r.ops().TimerFrameTimer();
    r.ops().TimerFrameTimer();
    ASSERT_TRUE(r.idle());
    // Just the read of address 0 goes out. A tick that had queued a frame would have added 0x37
    // and set FramePending.
    EXPECT_EQ(wire().toHex(' '), bytes({0x80}).toHex(' '));
    EXPECT_FALSE(r.state().FramePending);
}

TEST_F(QuietTest, ALineThatNeverGoesQuietGetsItsRequestAfterTheLimit) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    wire();
    QTimer board;
    QObject::connect(&board, &QTimer::timeout, [&] { r.comm.feed(record('\x01')); });
    // A record every 5 ms never allows 30 ms of silence, so only the 400 ms limit can end the
    // wait.
    board.start(5); // a board that ignores the stop
    r.ops().CommandReadRegClick();
    // Half the limit: the request must still be held back here, which shows that the wait does not
    // end early.
    settle(200);
    EXPECT_TRUE(r.ops().busy());
    ASSERT_TRUE(r.idle());
    board.stop();
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x35, 0x30, 0x32, 0x80}).toHex(' '));
}

TEST_F(QuietTest, ClosingTheWindowSendsItsStopsAtOnceAndNothingElse) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    r.ops().CommandSingleScanClick();
    r.ops().CommandFrameClick();
    wire();
    // Replaces the whole queue with the two stops, encoder first and then scanning, written before
    // the call returns because no event loop may run after it.
    r.console.Unload();
    EXPECT_EQ(wire().toHex(' '), bytes({0x30, 0x32, 0x30, 0x35}).toHex(' '));
    EXPECT_FALSE(r.ops().busy());
    // Longer than the 30 ms of silence, so an operation that had survived the close would have
    // been written by now.
    settle(100);
    EXPECT_TRUE(r.comm.written.isEmpty()) << "the waiting scan and frame never go out";
}

TEST_F(QuietTest, ALostPortEndsTheWaitAndWhatQueuedBehindIt) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    r.ops().CommandFrameClick();
    r.ops().CommandSingleScanClick();
    wire();
    r.comm.vanish();
    // The loss is noticed through the event loop, so the port may still count as open right after
    // vanish().
    ASSERT_TRUE(waitFor([&] { return !r.comm.isopen(); }));
    ASSERT_TRUE(r.idle());
    // Twice the quiet time, enough for a wait that was still running to end and write its request.
    settle(60);
    EXPECT_TRUE(r.comm.written.isEmpty());
    // Neither the waiting frame nor the scan queued behind it may leave its flag set, or the state
    // would claim a reply is due that was never asked for.
    EXPECT_FALSE(r.state().FramePending);
    EXPECT_FALSE(r.state().ScanActive);
}
