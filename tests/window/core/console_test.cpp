// The console core inside the real window, driven through the in-memory
// line: the receive dispatcher's three paths, start-up and shut-down, the
// scan path with its panels and track, and the bit toggle.
#include "console.h"
#include "datapanel.h"
#include "fakecomm.h"
#include "picturebox.h"
#include "veltrane.h"
#include "wait.h"
#include "windowprobe.h"
#include "wirebytes.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::FakeComm;
using veltrane::test::scanRecord;
using veltrane::test::settle;
using veltrane::test::shownMessageBoxes;
using veltrane::test::waitFor;

namespace {

// Fixture over the window and its in-memory line. Its tests start with the port open and the
// control panel enabled, without going through the port list.
class ConsoleTest : public ::testing::Test, protected veltrane::test::FakeWindow {
protected:
    ConsoleTest() {
        EXPECT_TRUE(comm->setIsopen(true).ok());
        // Qt gives a disabled widget no mouse input, so the panel has to be enabled before a click
        // inside it can do anything.
        window->findChild<QWidget*>("FrameControls")->setEnabled(true);
    }

    // Feeds a reply and waits until the dispatcher has shown its time.
    void reply(const QByteArray& block) {
        // Emptied first, because a time left by an earlier reply would end the wait at once and
        // the test would look at the old state.
        control<QLabel>("LabelTimer")->clear();
        comm->feed(block);
        ASSERT_TRUE(waitFor([&] { return !text("LabelTimer").isEmpty(); }));
    }
};

// The report expected for a record with 128, 253 and 3 at positions 2, 3 and 4 and zeros
// elsewhere. The printed register numbers have gaps, so a record position is not a register
// number: position 8, counted from 0, is the Configuration line, printed as 10.
const char* const kEdgeCaseReport = "Product_ID     0  - (R)   =   0\r\n"
                                    "Revision_ID    1  - (R)   =   0\r\n"
                                    "Motion         2  - (R)   =   128\r\n"
                                    "Delta_X        3  - (R)   =   253\r\n"
                                    "Delta_y        4  - (R)   =   3\r\n"
                                    "SQUAL          5  - (R)   =   0\r\n"
                                    "Average_Pixel  6  - (R)   =   0\r\n"
                                    "Maximum_Pixel  7  - (R)   =   0\r\n"
                                    "Configuration  10 - (R/W) =   0\r\n"
                                    "Data_Out_L     12 - (R)   =   0\r\n"
                                    "Data_Out_H     13 - (R)   =   0\r\n"
                                    "Shutter_L      14 - (R)   =   0\r\n"
                                    "Shutter_H      15 - (R)   =   0\r\n"
                                    "Fram_Period_L  16 - (R/W) =   0\r\n"
                                    "Fram_Period_h  17 - (R/W) =   0\r\n";

} // namespace

TEST_F(ConsoleTest, ASingleValueIsShownInTheDataBoxWithTheHandlingTime) {
    // The values cover both ends of a byte, so that 0 has to appear as a digit and 255 must not
    // come out as -1.
    for (int value : {0, 255, 7}) {
        click("CommandReadReg");
        reply(bytes({value}));
        EXPECT_EQ(text("TextBuff"), QString::number(value));
        EXPECT_TRUE(
            QRegularExpression("^Operation Time = \\d+ ms$").match(text("LabelTimer")).hasMatch())
            << text("LabelTimer").toStdString();
    }
}

TEST_F(ConsoleTest, EventsOtherThanReceivedDataChangeNothing) {
    control<QLabel>("LabelTimer")->setText("Operation Time = 4 ms");
    control<QLineEdit>("TextBuff")->setText("9");
    comm->raise(1);
    comm->raise(1006);
    EXPECT_EQ(text("LabelTimer"), "Operation Time = 4 ms");
    EXPECT_EQ(text("TextBuff"), "9");
    EXPECT_EQ(text("TextData"), "");
}

TEST_F(ConsoleTest, FramesAreShownAndCountedAndTheCountIsNeverReset) {
    auto* picture = control<PictureBox>("PictureTest");
    for (int n = 1; n <= 3; ++n) {
        click("CommandFrame");
        EXPECT_TRUE(console().state().FramePending);
        reply(QByteArray(256, static_cast<char>(0xFF)));
        EXPECT_EQ(text("LabelNumFrame"), QString::number(n));
        EXPECT_FALSE(console().state().FramePending);
    }
    // Of each byte the low six bits count as grey: 0xFF gives 63 for red, green and blue.
    EXPECT_EQ(picture->image().pixelColor(10, 10), QColor(63, 63, 63));
    // Other replies in between do not touch the count.
    click("CommandReadReg");
    reply(bytes({5}));
    click("CommandFrame");
    reply(QByteArray(256, '\x01'));
    EXPECT_EQ(text("LabelNumFrame"), "4");
}

TEST_F(ConsoleTest, AShortBlockOnTheFramePathIsDroppedAndTheFrameGivenUp) {
    click("CommandFrame");
    // A reply that is not a frame, read while the frame is awaited.
    comm->setInputlength(0);
    // With a threshold of 1 the three bytes reach the dispatcher while FramePending is still set;
    // a threshold of a whole frame would hold them back.
    comm->setOncommreceivethreshold(1);
    reply(bytes({1, 2, 3}));
    EXPECT_EQ(text("LabelNumFrame"), "");
    EXPECT_FALSE(console().state().FramePending) << "repeated frames must not stall";
    EXPECT_EQ(control<PictureBox>("PictureTest")->image().pixelColor(10, 10),
              control<PictureBox>("PictureTest")->palette().color(QPalette::Window))
        << "the picture keeps its plain background";
    // The frame tick asks again.
    comm->written.clear();
    // The tick is called directly, so the test need not wait for a timer. The record of sent bytes
    // was emptied just before, so the last byte must come from this tick.
    console().operations().TimerFrameTimer();
    EXPECT_TRUE(comm->written.endsWith('\x37'));
}

TEST_F(ConsoleTest, AShortBlockOnTheScanPathIsDroppedWhole) {
    click("CommandSingleScan");
    comm->setInputlength(0);
    comm->setOncommreceivethreshold(1);
    // Fourteen bytes are one short of a record, so not even the values that did arrive may be
    // shown. Unlike FramePending on the frame path, ScanActive stays set.
    reply(QByteArray(14, '\x05'));
    EXPECT_EQ(text("TextData"), "");
    EXPECT_TRUE(console().state().ScanActive);
}

TEST_F(ConsoleTest, AScanShowsTheFifteenLineReportAndMovesTheTrack) {
    click("CommandSingleScan");
    // Position 3 holds 253, which as a signed byte is 253 - 256 = -3, while the 3 at position 4
    // stays 3. The report prints the raw bytes; the track adds the signed ones.
    reply(scanRecord({{2, 128}, {3, 253}, {4, 3}}));
    EXPECT_EQ(text("TextData"), kEdgeCaseReport);
    EXPECT_EQ(console().track().PosX(), -3);
    EXPECT_EQ(console().track().PosY(), 3);
    EXPECT_TRUE(console().state().ScanActive) << "without details a single scan leaves ScanActive";
    EXPECT_EQ(text("LabelXY"), "X = 000000   Y = 000000") << "the graph is hidden: no plot";
}

TEST_F(ConsoleTest, ScanDetailsFillTheBitPanelsAndEndASingleScan) {
    click("CheckDetail");
    EXPECT_FALSE(control("FrameMotion")->isHidden());
    EXPECT_FALSE(control("FrameControl")->isHidden());
    click("CommandSingleScan");
    // 0x81 has bits 0 and 7 set, and 0x10 has bit 4 set; each of the eight labels in a panel has
    // to match its own bit.
    reply(scanRecord({{2, 0x81}, {8, 0x10}}));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(text(QStringLiteral("LabelBitMotion_%1").arg(i).toLatin1()),
                  (i == 0 || i == 7) ? "1" : "0")
            << i;
        EXPECT_EQ(text(QStringLiteral("LabelBitControl_%1").arg(i).toLatin1()), i == 4 ? "1" : "0")
            << i;
    }
    // With the details shown, the one reply ends a single scan; without them the flag stays set,
    // as the test before this one checks.
    EXPECT_FALSE(console().state().ScanActive);

    // During continuous scanning ScanActive stays, and every record is shown.
    click("CommandScanOn");
    for (int n = 1; n <= 3; ++n) {
        reply(scanRecord({{3, 1}}));
        EXPECT_TRUE(console().state().ScanActive);
    }
    EXPECT_EQ(console().track().PosX(), 3);

    // Unchecked: the panels hide and keep their last values.
    click("CheckDetail");
    EXPECT_TRUE(control("FrameMotion")->isHidden());
    // 0xFF would turn the label for bit 1 to 1. It must keep the 0 from the last record shown
    // while the box was ticked.
    reply(scanRecord({{2, 0xFF}}));
    EXPECT_EQ(text("LabelBitMotion_1"), "0");
}

TEST_F(ConsoleTest, RecordsThatComeTogetherAreEachShown) {
    click("CommandScanOn");
    QByteArray three;
    for (int n = 1; n <= 3; ++n)
        three += scanRecord({{3, 1}, {4, 0xFF}});
    // Forty-five bytes arrive in one piece. The wait is for the position, not for the time label
    // that reply() watches, because that label may be filled as soon as the first record is
    // handled, while X reaches 3 only when the third has been added. 0xFF is -1, so Y ends at -3.
    comm->feed(three);
    ASSERT_TRUE(waitFor([&] { return console().track().PosX() == 3; }));
    EXPECT_EQ(console().track().PosY(), -3);
}

TEST_F(ConsoleTest, WithTheGraphShownEveryScanIsPlotted) {
    click("CheckTrack");
    EXPECT_FALSE(control("PictureBoard")->isHidden());
    click("CommandSingleScan");
    // The largest and the smallest signed byte: 0x7F adds 127 and 0x80 adds -128. The minus sign
    // stands in front of the six digits.
    reply(scanRecord({{3, 0x7F}, {4, 0x80}}));
    EXPECT_EQ(text("LabelXY"), "X = 000127   Y = -000128");
}

TEST_F(ConsoleTest, AToggleWritesTheFlippedConfigurationAndScansOnce) {
    click("CheckDetail");
    comm->written.clear();
    click("CommandChangeControl_4");
    EXPECT_EQ(text("LabelBitControl_4"), "1");
    // The sixth byte is the new configuration, 0x10 for bit 4 alone; the second toggle sends the
    // same bytes with 0x00 there. The label has changed already although no reply was fed.
    EXPECT_EQ(comm->written,
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x10, 0x30, 0x35, 0x30, 0x32, 0x34}));
    // The Configuration register's number as the report prints it, not the 0x10 that was written.
    EXPECT_EQ(text("TextReg"), "10");
    EXPECT_EQ(text("TextBuff"), "");
    EXPECT_TRUE(console().state().ScanActive);

    comm->written.clear();
    click("CommandChangeControl_4");
    EXPECT_EQ(text("LabelBitControl_4"), "0");
    EXPECT_EQ(comm->written,
              bytes({0x30, 0x35, 0x30, 0x32, 0xCA, 0x00, 0x30, 0x35, 0x30, 0x32, 0x34}));
}

TEST_F(ConsoleTest, AToggleDuringContinuousScanningStopsItAndIsAnsweredByOneScan) {
    click("CheckDetail");
    click("CommandScanOn");
    EXPECT_EQ(control<QPushButton>("CommandScanOn")->palette().color(QPalette::Button),
              QColor(255, 0, 0));
    click("CommandChangeControl_0");
    EXPECT_FALSE(console().state().ScanContinuous);
    EXPECT_EQ(control<QPushButton>("CommandScanOn")->palette().color(QPalette::Button),
              console().state().NormalBackColor);
    reply(scanRecord({{8, 0x01}}));
    EXPECT_FALSE(console().state().ScanActive) << "the one scan has been answered";
    EXPECT_EQ(text("LabelBitControl_0"), "1");
}

TEST_F(ConsoleTest, ClosingStopsTheEncoderStreamBeforeContinuousScanning) {
    click("CommandScanOn");
    // Emptied after the scan has started, so the comparison sees the bytes sent by closing alone.
    // Equality fixes their order and rules out any further byte.
    comm->written.clear();
    window->close();
    EXPECT_EQ(comm->written, bytes({0x30, 0x32, 0x30, 0x35}));
}

TEST_F(ConsoleTest, ClosingWithThePortClosedSendsNothing) {
    comm->setIsopen(false);
    window->close();
    EXPECT_TRUE(comm->written.isEmpty());
}

TEST_F(ConsoleTest, TheEncoderPollShowsCompletedLinesNewestFirst) {
    click("CommandEcodeOn");
    comm->feed("A\nB\nC");
    // Two lines are complete and go in newest first; C has no line end yet and waits in LineCarry.
    // The lines are collected by a poll, hence the longer limit.
    ASSERT_TRUE(waitFor([&] { return text("TextData") == "B\nA\n"; }, 2000));
    EXPECT_EQ(console().LineCarry(), "C");
    // A scan report replaces the lines; a later run puts its lines in front.
    click("CommandSingleScan");
    reply(scanRecord({}));
    EXPECT_TRUE(text("TextData").startsWith("Product_ID"));
    click("CommandEcodeOn");
    // The carried C outlives the scan and the new start: D and its line end complete it to CD,
    // which is put in front of the report.
    comm->feed("D\n");
    ASSERT_TRUE(waitFor([&] { return text("TextData").startsWith("CD\nProduct_ID"); }, 2000));
}

TEST_F(ConsoleTest, TheBufferDiagnosticsCountAndDiscardWaitingBytes) {
    comm->feed("12345");
    settle(10);
    click("CommandIbuffCount");
    EXPECT_EQ(text("TextBuffer"), "5");
    click("CommandSingleScan");
    comm->setOncommreceivethreshold(0); // hold the bytes back from the dispatcher
    comm->feed("abc");
    settle(10);
    QTest::mouseDClick(control("TextBuffer"), Qt::LeftButton);
    EXPECT_EQ(text("TextBuffer"), "");
    EXPECT_EQ(comm->inputcount(), 0);
    EXPECT_TRUE(console().state().ScanActive) << "the flags stay as they were";
}
