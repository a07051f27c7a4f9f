// Every click's bytes on the wire, in order, and the state it leaves: the
// flags the dispatcher will read, the receive set-up, the timers and the
// button colours. Each row runs with the port open and again with it closed.
#include "boardoperations.h"
#include "commandbytes.h"
#include "fakecomm.h"
#include "wait.h"
#include "wirebytes.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::FakeComm;
using veltrane::test::scanRecord;
using veltrane::test::settle;
using veltrane::test::shownMessageBoxes;

namespace {

struct Rig {
    FakeComm comm;
    QLineEdit TextReg{QStringLiteral("0")};
    QLineEdit TextBuff{QStringLiteral("0")};
    QPushButton CommandScanOn, CommandEcodeOn, CommandScanFrameOn;
    QTimer TimerFrame, TimerUpdComm;
    ConsoleState state;
    QList<std::pair<QWidget*, QString>> refusals;
    BoardOperations ops{state, comm,
                        BoardControls{TextReg, TextBuff, CommandScanOn, CommandEcodeOn,
                                      CommandScanFrameOn, TimerFrame, TimerUpdComm,
                                      [this](QWidget& box, const QString& message) {
                                          refusals.append({&box, message});
                                      }}};

    explicit Rig(bool open) {
        state.NormalBackColor = backColor(CommandEcodeOn);
        TimerFrame.setInterval(200);
        TimerUpdComm.setInterval(50);
        if (open) {
            EXPECT_TRUE(comm.setIsopen(true).ok());
        }
    }
    bool red(const QPushButton& b) const { return backColor(b) == kHighlight; }
};

struct Flags {
    bool ScanActive, ScanContinuous, FramePending;
};

struct ClickCase {
    const char* name;
    std::function<void(Rig&)> before; // the state the click finds
    std::function<void(Rig&)> click;
    QByteArray wire;             // with the port open
    Flags flags;                 // after the click
    std::optional<int> armedFor; // inputlength and threshold, binary; nullopt = unchanged
    bool flushes;
    bool encoderPoll; // TimerUpdComm running afterwards
    bool scanOnRed, ecodeOnRed, scanFrameOnRed, frameTick;
    bool ecodeOnRedWhenClosed = false;
};

void none(Rig&) {}

const ClickCase kClicks[] = {
    {"ReadReg 10",
     [](Rig& r) { r.TextReg.setText("10"); },
     [](Rig& r) { r.ops.CommandReadRegClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x8A}),
     {false, false, false},
     1,
     true,
     false,
     false,
     false,
     false,
     false},
    {"ReadReg 200 wraps",
     [](Rig& r) { r.TextReg.setText("200"); },
     [](Rig& r) { r.ops.CommandReadRegClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x48}),
     {false, false, false},
     1,
     true,
     false,
     false,
     false,
     false,
     false},
    {"WriteReg 10 with empty data writes 0",
     [](Rig& r) {
         r.TextReg.setText("10");
         r.TextBuff.setText("");
     },
     [](Rig& r) { r.ops.CommandWriteRegClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x00}),
     {false, false, false},
     1,
     true,
     false,
     false,
     false,
     false,
     false},
    {"WriteReg 100 5 wraps",
     [](Rig& r) {
         r.TextReg.setText("100");
         r.TextBuff.setText("5");
     },
     [](Rig& r) { r.ops.CommandWriteRegClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x24, 0x05}),
     {false, false, false},
     1,
     true,
     false,
     false,
     false,
     false,
     false},
    {"SingleScan",
     none,
     [](Rig& r) { r.ops.CommandSingleScanClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x34}),
     {true, false, false},
     15,
     true,
     false,
     false,
     false,
     false,
     false},
    {"SingleScan during continuous scanning ends it",
     [](Rig& r) { r.ops.CommandScanOnClick(); },
     [](Rig& r) { r.ops.CommandSingleScanClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x34}),
     {true, false, false},
     15,
     true,
     false,
     false,
     false,
     false,
     false},
    {"ScanOn from off",
     none,
     [](Rig& r) { r.ops.CommandScanOnClick(); },
     bytes({0x30, 0x32, 0x31, 0x36}),
     {true, true, false},
     15,
     true,
     false,
     true,
     false,
     false,
     false},
    {"ScanOn while on does nothing but stay red",
     [](Rig& r) {
         r.ops.CommandScanOnClick();
         r.comm.setInputlength(7); // so that "unchanged" shows
         r.comm.setOncommreceivethreshold(7);
     },
     [](Rig& r) { r.ops.CommandScanOnClick(); },
     QByteArray(),
     {true, true, false},
     std::nullopt,
     false,
     false,
     true,
     false,
     false,
     false},
    {"ScanOff leaves ScanActive and the receive side",
     [](Rig& r) { r.ops.CommandSingleScanClick(); },
     [](Rig& r) { r.ops.CommandScanOffClick(); },
     bytes({0x30, 0x35}),
     {true, false, false},
     15,
     false,
     false,
     false,
     false,
     false,
     false},
    {"EncoderOn",
     none,
     [](Rig& r) { r.ops.CommandEcodeOnClick(); },
     bytes({0x30, 0x35, 0x31, 0x33}),
     {false, false, false},
     std::nullopt,
     true,
     true,
     false,
     true,
     false,
     false},
    {"EncoderOff",
     [](Rig& r) { r.ops.CommandEcodeOnClick(); },
     [](Rig& r) { r.ops.CommandEcodeOffClick(); },
     bytes({0x30, 0x32}),
     {false, false, false},
     std::nullopt,
     false,
     false,
     false,
     false,
     false,
     false},
    {"Frame",
     none,
     [](Rig& r) { r.ops.CommandFrameClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     {false, false, true},
     256,
     true,
     false,
     false,
     false,
     false,
     false},
    {"Frame while a frame is pending asks again",
     [](Rig& r) { r.ops.CommandFrameClick(); },
     [](Rig& r) { r.ops.CommandFrameClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     {false, false, true},
     256,
     true,
     false,
     false,
     false,
     false,
     false},
    {"Frame tick with no frame pending",
     none,
     [](Rig& r) { r.ops.TimerFrameTimer(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x37}),
     {false, false, true},
     256,
     true,
     false,
     false,
     false,
     false,
     false},
    {"Frame tick with a frame pending writes nothing",
     [](Rig& r) { r.ops.CommandFrameClick(); },
     [](Rig& r) { r.ops.TimerFrameTimer(); },
     QByteArray(),
     {false, false, true},
     256,
     false,
     false,
     false,
     false,
     false,
     false},
    {"ScanFrameOn",
     none,
     [](Rig& r) { r.ops.CommandScanFrameOnClick(); },
     QByteArray(),
     {false, false, false},
     std::nullopt,
     false,
     false,
     false,
     false,
     true,
     true},
    {"ScanFrameOff leaves a pending frame pending",
     [](Rig& r) {
         r.ops.CommandScanFrameOnClick();
         r.ops.CommandFrameClick();
     },
     [](Rig& r) { r.ops.CommandScanFrameOffClick(); },
     QByteArray(),
     {false, false, true},
     256,
     false,
     false,
     false,
     false,
     false,
     false},
    {"ReadReg gives up a pending frame",
     [](Rig& r) { r.ops.CommandFrameClick(); },
     [](Rig& r) { r.ops.CommandReadRegClick(); },
     bytes({0x30, 0x35, 0x30, 0x32, 0x80}),
     {false, false, false},
     1,
     true,
     false,
     false,
     false,
     false,
     false},
    {"ScanOn gives up a pending frame",
     [](Rig& r) { r.ops.CommandFrameClick(); },
     [](Rig& r) { r.ops.CommandScanOnClick(); },
     bytes({0x30, 0x32, 0x31, 0x36}),
     {true, true, false},
     15,
     true,
     false,
     true,
     false,
     false,
     false},
    {"EncoderOn gives up a pending frame",
     [](Rig& r) { r.ops.CommandFrameClick(); },
     [](Rig& r) { r.ops.CommandEcodeOnClick(); },
     bytes({0x30, 0x35, 0x31, 0x33}),
     {false, false, false},
     std::nullopt,
     true,
     true,
     false,
     true,
     false,
     false},
};

void checkClick(const ClickCase& c, bool open) {
    SCOPED_TRACE(std::string(c.name) + (open ? " (port open)" : " (port closed)"));
    Rig r(open);
    c.before(r);
    // Bytes that wait before the click: a flush must take them.
    r.comm.feed("xyz");
    settle(5);
    r.comm.written.clear();
    const int lengthBefore = r.comm.inputlength();
    const int thresholdBefore = r.comm.oncommreceivethreshold();

    c.click(r);

    EXPECT_EQ(r.comm.written.toHex(' '), (open ? c.wire : QByteArray()).toHex(' '));
    EXPECT_EQ(r.state.ScanActive, c.flags.ScanActive);
    EXPECT_EQ(r.state.ScanContinuous, c.flags.ScanContinuous);
    EXPECT_EQ(r.state.FramePending, c.flags.FramePending);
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
    if (open) {
        EXPECT_EQ(r.comm.inputcount(), c.flushes ? 0 : 3);
    }
    EXPECT_EQ(r.TimerUpdComm.isActive(), c.encoderPoll);
    EXPECT_EQ(r.TimerFrame.isActive(), c.frameTick);
    EXPECT_EQ(r.red(r.CommandScanOn), c.scanOnRed);
    EXPECT_EQ(r.red(r.CommandEcodeOn), open ? c.ecodeOnRed : c.ecodeOnRedWhenClosed);
    EXPECT_EQ(r.red(r.CommandScanFrameOn), c.scanFrameOnRed);
    EXPECT_EQ(r.ops.SendBuf().size(), 1);
    EXPECT_TRUE(r.refusals.isEmpty());
}

} // namespace

TEST(BoardOperations, EveryClickPutsItsBytesOnTheWireAndSetsItsState) {
    for (const ClickCase& c : kClicks)
        checkClick(c, true);
}

TEST(BoardOperations, WithThePortClosedNothingIsWrittenAndEverythingElseHappens) {
    for (const ClickCase& c : kClicks)
        checkClick(c, false);
}

TEST(BoardOperations, ReadAndWriteEmptyTheDataBoxEvenWithThePortClosed) {
    for (bool open : {true, false}) {
        Rig r(open);
        r.TextBuff.setText("42");
        r.ops.CommandReadRegClick();
        EXPECT_EQ(r.TextBuff.text(), "");
        r.TextBuff.setText("42");
        r.ops.CommandWriteRegClick();
        EXPECT_EQ(r.TextBuff.text(), "");
    }
}

TEST(BoardOperations, SendBufKeepsTheLastByteWritten) {
    Rig r(true);
    r.ops.CommandFrameClick();
    EXPECT_EQ(r.ops.SendBuf(), QByteArray(1, '\x37'));
}

TEST(BoardOperations, TextsThatAreNoByteAreRefusedBeforeAnythingHappens) {
    struct Case {
        const char* address;
        const char* data;
        bool write;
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
        Rig r(true);
        // Continuous scanning and a pending frame, to see them untouched.
        r.ops.CommandScanOnClick();
        r.state.FramePending = true;
        r.comm.written.clear();
        r.TextReg.setText(c.address);
        r.TextBuff.setText(c.data);
        if (c.write)
            r.ops.CommandWriteRegClick();
        else
            r.ops.CommandReadRegClick();
        if (c.refusedBox) {
            EXPECT_TRUE(r.comm.written.isEmpty());
            ASSERT_EQ(r.refusals.size(), 1);
            EXPECT_EQ(r.refusals[0].first, std::string(c.refusedBox) == "TextReg"
                                               ? static_cast<QWidget*>(&r.TextReg)
                                               : static_cast<QWidget*>(&r.TextBuff));
            EXPECT_TRUE(r.refusals[0].second.contains("whole number from 0 to 255"));
            EXPECT_TRUE(r.state.ScanContinuous);
            EXPECT_TRUE(r.state.FramePending);
            EXPECT_TRUE(r.red(r.CommandScanOn));
            EXPECT_EQ(r.TextBuff.text(), c.data) << "the data box keeps its text";
        } else {
            EXPECT_TRUE(r.refusals.isEmpty());
            EXPECT_FALSE(r.comm.written.isEmpty());
        }
    }
}

TEST(CommandBytes, AByteTextIsAWholeNumberFrom0To255) {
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
}
