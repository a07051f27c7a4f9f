// The console core driven through the in-memory line with the window in
// memory: the receive dispatcher's three paths, start-up and shut-down, the
// scan path with its panels and track, and the bit toggle.
#include "tests/support/fakeviews.h"
#include "tests/support/goldens.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::CoreRig;
using veltrane::test::kEdgeCaseReport;
using veltrane::test::scanRecord;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// Each test gets its own rig, so track, frame count and flags start afresh. A test clicks an
// operation, waits for r.idle() and then plays the board's part with reply(). A failed assertion
// inside reply() leaves that helper alone; the test body still runs on.
class ConsoleTest : public ::testing::Test {
protected:
    // Feeds a reply and waits until the dispatcher has shown its time.
    // The board answers once the request is out, after any wait for quiet.
    void reply(const QByteArray& block) {
        ASSERT_TRUE(r.idle());
        // Emptied first because the time of an earlier reply is still on the label and would end
        // the wait below at once.
        r.w.LabelTimer.value.clear();
        r.comm.feed(block);
        ASSERT_TRUE(waitFor([&] { return !r.w.LabelTimer.value.isEmpty(); }));
    }
    // A click on a Configuration bit's button, with the panels shown.
    void toggle(int bit) { r.console.CommandChangeControlClick(bit); }
    // Label 0 comes first, so the lowest bit stands at the left: 0x10 reads "00001000", the mirror
    // of the usual binary notation.
    QString bits(const std::array<test::FakeText, 8>& labels) const {
        QString row;
        for (const test::FakeText& label : labels)
            row += label.value;
        return row;
    }

    CoreRig r;
};

} // namespace

TEST_F(ConsoleTest, ASingleValueIsShownInTheDataBoxWithTheHandlingTime) {
    for (int value : {0, 255, 7}) {
        r.ops().CommandReadRegClick();
        ASSERT_TRUE(r.idle());
        reply(bytes({value}));
        EXPECT_EQ(r.w.TextBuff.value, QString::number(value));
        // The measured time differs from run to run, so the form of the text is checked and not
        // its number.
        EXPECT_TRUE(
            QRegularExpression("^Operation Time = \\d+ ms$").match(r.w.LabelTimer.value).hasMatch())
            << r.w.LabelTimer.value.toStdString();
    }
}

TEST_F(ConsoleTest, EventsOtherThanReceivedDataChangeNothing) {
    r.w.LabelTimer.value = "Operation Time = 4 ms";
    r.w.TextBuff.value = "9";
    r.comm.raise(1);
    r.comm.raise(1006);
    EXPECT_EQ(r.w.LabelTimer.value, "Operation Time = 4 ms");
    EXPECT_EQ(r.w.TextBuff.value, "9");
    EXPECT_EQ(r.w.TextData.value, "");
}

TEST_F(ConsoleTest, FramesAreShownAndCountedAndTheCountIsNeverReset) {
    for (int n = 1; n <= 3; ++n) {
        r.ops().CommandFrameClick();
        ASSERT_TRUE(r.idle());
        EXPECT_TRUE(r.console.state().FramePending);
        reply(QByteArray(256, static_cast<char>(0xFF)));
        EXPECT_EQ(r.w.LabelNumFrame.value, QString::number(n));
        EXPECT_FALSE(r.console.state().FramePending);
    }
    EXPECT_EQ(r.w.PictureTest.bgr(10, 10), (std::array<int, 3>{63, 63, 63}));
    // Other replies in between do not touch the count.
    r.ops().CommandReadRegClick();
    ASSERT_TRUE(r.idle());
    // The last frame has cleared FramePending, so this byte takes the value path and the next
    // frame must be number 4, not 5.
    reply(bytes({5}));
    r.ops().CommandFrameClick();
    ASSERT_TRUE(r.idle());
    reply(QByteArray(256, '\x01'));
    EXPECT_EQ(r.w.LabelNumFrame.value, "4");
}

TEST_F(ConsoleTest, AShortBlockOnTheFramePathIsDroppedAndTheFrameGivenUp) {
    r.ops().CommandFrameClick();
    ASSERT_TRUE(r.idle());
    // A reply that is not a frame, read while the frame is awaited.
    r.comm.setInputlength(0);
    // A threshold of 1 lets a few bytes reach the dispatcher without a whole frame having come. It
    // is set once the request has gone out.
    r.comm.setOncommreceivethreshold(1);
    // reply() can return here because the handling time is shown for a dropped block too.
    reply(bytes({1, 2, 3}));
    EXPECT_EQ(r.w.LabelNumFrame.value, "");
    EXPECT_FALSE(r.console.state().FramePending) << "repeated frames must not stall";
    EXPECT_EQ(r.w.PictureTest.shows, 0) << "the picture keeps its plain background";
    // The frame tick asks again.
    r.comm.written.clear();
    r.console.operations().TimerFrameTimer();
    ASSERT_TRUE(r.idle());
    EXPECT_TRUE(r.comm.written.endsWith('\x37'));
}

TEST_F(ConsoleTest, AShortBlockOnTheScanPathIsDroppedWhole) {
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    r.comm.setInputlength(0);
    r.comm.setOncommreceivethreshold(1);
    // One byte short of the 15 that make a scan record. Unlike the frame path, which gives its
    // frame up, the scan path keeps its flag set.
    reply(QByteArray(14, '\x05'));
    EXPECT_EQ(r.w.TextData.value, "");
    EXPECT_TRUE(r.console.state().ScanActive);
}

TEST_F(ConsoleTest, AScanShowsTheFifteenLineReportAndMovesTheTrack) {
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    // Each pair is a byte's index and its value. Bytes 3 and 4 move the track as signed steps: 253
    // is 253 - 256 = -3, and 3 stays 3.
    reply(scanRecord({{2, 128}, {3, 253}, {4, 3}}));
    EXPECT_EQ(r.w.TextData.value, kEdgeCaseReport);
    EXPECT_EQ(r.console.track().PosX(), -3);
    EXPECT_EQ(r.console.track().PosY(), 3);
    EXPECT_TRUE(r.console.state().ScanActive) << "without details a single scan leaves ScanActive";
    EXPECT_EQ(r.w.LabelXY.value, "X = 000000   Y = 000000") << "the graph is hidden: no plot";
}

TEST_F(ConsoleTest, ScanDetailsFillTheBitPanelsAndEndASingleScan) {
    r.w.CheckDetail.checked = true;
    r.console.CheckDetailClick();
    EXPECT_TRUE(r.w.FrameMotion.visible);
    EXPECT_TRUE(r.w.FrameControl.visible);
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    // Byte 2 fills the motion panel and byte 8 the control panel. 0x81 reads the same from both
    // ends, so it is 0x10, bit 4 alone, that proves the order of the labels.
    reply(scanRecord({{2, 0x81}, {8, 0x10}}));
    EXPECT_EQ(bits(r.w.LabelBitMotion), "10000001");
    EXPECT_EQ(bits(r.w.LabelBitControl), "00001000");
    EXPECT_FALSE(r.console.state().ScanActive);

    // During continuous scanning ScanActive stays, and every record is shown.
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    // One click serves all three replies. Each moves the track by 1, and the record before them
    // left byte 3 at 0, so PosX ends at 3.
    for (int n = 1; n <= 3; ++n) {
        reply(scanRecord({{3, 1}}));
        EXPECT_TRUE(r.console.state().ScanActive);
    }
    EXPECT_EQ(r.console.track().PosX(), 3);

    // Unchecked: the panels hide and keep their last values.
    r.w.CheckDetail.checked = false;
    r.console.CheckDetailClick();
    EXPECT_FALSE(r.w.FrameMotion.visible);
    // No earlier record had bit 1 of byte 2 set, so a "1" on that label would mean the hidden
    // panel had been filled.
    reply(scanRecord({{2, 0xFF}}));
    EXPECT_EQ(r.w.LabelBitMotion[1].value, "0");
}

TEST_F(ConsoleTest, RecordsThatComeTogetherAreEachShown) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    QByteArray three;
    for (int n = 1; n <= 3; ++n)
        three += scanRecord({{3, 1}, {4, 0xFF}});
    // reply() could return as soon as the first record's time is shown, so the block is fed
    // directly and the wait is for the third step. PosX goes 1, 2, 3, while 0xFF counts as -1 and
    // takes PosY to -3.
    r.comm.feed(three);
    ASSERT_TRUE(waitFor([&] { return r.console.track().PosX() == 3; }));
    EXPECT_EQ(r.console.track().PosY(), -3);
}

TEST_F(ConsoleTest, WithTheGraphShownEveryScanIsPlotted) {
    r.console.track().CheckTrackClick(true);
    EXPECT_TRUE(r.w.PictureBoard.visible);
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    // 0x7F and 0x80 are the two ends of a signed byte, 127 and -128. The label puts the minus sign
    // in front of the padding zeros.
    reply(scanRecord({{3, 0x7F}, {4, 0x80}}));
    EXPECT_EQ(r.w.LabelXY.value, "X = 000127   Y = -000128");
}

TEST_F(ConsoleTest, AToggleWritesTheFlippedConfigurationAndScansOnce) {
    r.w.CheckDetail.checked = true;
    r.comm.written.clear();
    toggle(4);
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(r.w.LabelBitControl[4].value, "1");
    // 0xCA is followed by the new Configuration value: flipping bit 4 of 0 gives 0x10, and the
    // second click below gives 0x00.
    EXPECT_EQ(r.comm.written,
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x10, 0x30, 0x35, 0x30, 0x32, 0x34}));
    EXPECT_EQ(r.w.TextReg.value, "10");
    EXPECT_EQ(r.w.TextBuff.value, "");
    EXPECT_TRUE(r.console.state().ScanActive);

    r.comm.written.clear();
    // No record is fed between the two clicks, so the second flip has to start from what the first
    // one left behind, not from an answer of the board.
    toggle(4);
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(r.w.LabelBitControl[4].value, "0");
    EXPECT_EQ(r.comm.written,
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x00, 0x30, 0x35, 0x30, 0x32, 0x34}));
}

TEST_F(ConsoleTest, AToggleDuringContinuousScanningStopsItAndIsAnsweredByOneScan) {
    r.w.CheckDetail.checked = true;
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    EXPECT_EQ(r.w.CommandScanOn.colour, QColor(255, 0, 0));
    toggle(0);
    ASSERT_TRUE(r.idle());
    EXPECT_FALSE(r.console.state().ScanContinuous);
    EXPECT_EQ(r.w.CommandScanOn.colour, r.console.state().NormalBackColor);
    reply(scanRecord({{8, 0x01}}));
    EXPECT_FALSE(r.console.state().ScanActive) << "the one scan has been answered";
    EXPECT_EQ(r.w.LabelBitControl[0].value, "1");
}

TEST_F(ConsoleTest, ClosingStopsTheEncoderStreamBeforeContinuousScanning) {
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    r.comm.written.clear();
    r.console.Unload();
    // The order is the point: 0x30 0x32 goes out before 0x30 0x35, the reverse of what a toggle
    // writes. Nothing waits for r.idle() here, so the bytes must be out when Unload() returns.
    EXPECT_EQ(r.comm.written, bytes({0x30, 0x32, 0x30, 0x35}));
}

TEST_F(ConsoleTest, ClosingWithThePortClosedSendsNothing) {
    r.comm.setIsopen(false);
    r.console.Unload();
    EXPECT_TRUE(r.comm.written.isEmpty());
}

TEST_F(ConsoleTest, TheEncoderPollShowsCompletedLinesNewestFirst) {
    r.ops().CommandEcodeOnClick();
    ASSERT_TRUE(r.idle());
    r.comm.feed("A\nB\nC");
    ASSERT_TRUE(waitFor([&] { return r.w.TextData.value == "B\nA\n"; }, 2000));
    EXPECT_EQ(r.console.LineCarry(), "C");
    // A scan report replaces the lines; a later run puts its lines in front.
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    reply(scanRecord({}));
    EXPECT_TRUE(r.w.TextData.value.startsWith("Product_ID"));
    r.ops().CommandEcodeOnClick();
    ASSERT_TRUE(r.idle());
    // The "C" left in the carry outlives the scan in between, so "D" with its line feed completes
    // the line "CD" in front of the report.
    r.comm.feed("D\n");
    ASSERT_TRUE(waitFor([&] { return r.w.TextData.value.startsWith("CD\nProduct_ID"); }, 2000));
}

TEST_F(ConsoleTest, TheBufferDiagnosticsCountAndDiscardWaitingBytes) {
    r.comm.feed("12345");
    settle(10);
    r.ports.CommandIbuffCountClick();
    EXPECT_EQ(r.w.TextBuffer.value, "5");
    r.ops().CommandSingleScanClick();
    ASSERT_TRUE(r.idle());
    r.comm.setOncommreceivethreshold(0); // hold the bytes back from the dispatcher
    r.comm.feed("abc");
    settle(10);
    r.ports.TextBufferDblClick();
    EXPECT_EQ(r.w.TextBuffer.value, "");
    EXPECT_EQ(r.comm.inputcount(), 0);
    EXPECT_TRUE(r.console.state().ScanActive) << "the flags stay as they were";
}

TEST(ReceivePath, TheFlagsAloneChooseThePath) {
    struct Row {
        int eventcode;
        bool FramePending;
        bool ScanActive;
        ReceivePath path;
    };
    // For code 2 all four flag combinations are listed, and FramePending wins when both are set.
    // The other codes give Ignore even where a flag is set.
    const Row rows[] = {
        {2, true, true, ReceivePath::Frame},   {2, true, false, ReceivePath::Frame},
        {2, false, true, ReceivePath::Scan},   {2, false, false, ReceivePath::Value},
        {1, true, true, ReceivePath::Ignore},  {1006, false, false, ReceivePath::Ignore},
        {0, false, true, ReceivePath::Ignore},
    };
    for (const Row& row : rows) {
        ConsoleState state;
        state.FramePending = row.FramePending;
        state.ScanActive = row.ScanActive;
        EXPECT_EQ(receivePath(row.eventcode, state), row.path)
            << row.eventcode << ' ' << row.FramePending << ' ' << row.ScanActive;
    }
}
