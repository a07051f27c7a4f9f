// A whole session against the board simulator, as an engineer would run it:
// choose Comm1, scan, look at the bits, toggle one, follow the track, fetch
// frames, read the encoder lines; with the board reached directly and through
// ser2net. Saves a screenshot of the window (direct line) when
// VELTRANE_SCREENSHOT names a file.
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"

#include <QCheckBox>
#include <QProcess>
#include <QRegularExpression>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// The value a report line shows for a register, or -1.
int reported(const QString& report, const QString& name) {
    for (const QString& line : report.split("\r\n"))
        if (line.startsWith(name + ' '))
            return line.mid(30).toInt();
    return -1;
}

class Session : public ::testing::TestWithParam<LineKind> {};

} // namespace

TEST_P(Session, AgainstTheSimulatedBoard) {
    BoardSim board({"--seed", "7"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    EXPECT_TRUE(console.control("FrameControls")->isEnabled());

    // One scan: a plausible report.
    console.click("CommandSingleScan");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").startsWith("Product_ID"); }));
    const QString report = console.text("TextData");
    EXPECT_EQ(report.count("\r\n"), 15);
    EXPECT_GT(reported(report, "SQUAL"), 0);
    EXPECT_GT(reported(report, "Average_Pixel"), 0);

    // Read a register by its address.
    console.setText("TextReg", "0");
    console.click("CommandReadReg");
    ASSERT_TRUE(waitFor([&] { return !console.text("TextBuff").isEmpty(); }));
    EXPECT_EQ(console.text("TextBuff").toInt(), reported(report, "Product_ID"));

    // Details, then a toggle of the resolution bit, confirmed by the board.
    console.click("CheckDetail");
    console.click("CommandSingleScan");
    ASSERT_TRUE(waitFor([&] { return !console.console().state().ScanActive; }));
    ASSERT_EQ(console.text("LabelBitControl_4"), "0");
    console.click("CommandChangeControl_4");
    EXPECT_EQ(console.text("LabelBitControl_4"), "1");
    // The scan that confirms the write may wait for the write's answer.
    ASSERT_TRUE(waitFor([&] {
        return !console.console().operations().busy() && !console.console().state().ScanActive;
    }));
    EXPECT_EQ(console.text("LabelBitControl_4"), "1") << "the board took the new resolution";
    EXPECT_EQ(console.text("LabelBitMotion_0"), "1") << "Motion shows the resolution too";

    // The encoder's lines, newest first.
    console.click("CommandEcodeOn");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").count("ENC ") >= 3; }));
    const QStringList lines = console.text("TextData").split("\r\n", Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_GT(lines[0].mid(4, 6).toInt(), lines[1].mid(4, 6).toInt()) << "newest first";
    console.click("CommandEcodeOff");

    // Continuous scanning with the track shown, at 5 counts a pixel.
    console.click("CheckTrack");
    console.setText("TextScaleImmage", "5");
    console.click("CommandResetBoard");
    console.click("CommandScanOn");
    ASSERT_TRUE(waitFor([&] { return console.text("LabelXY") != "X = 000000   Y = 000000"; }));
    settle(1500);
    console.click("CommandScanOff");

    // Frames, repeated every 200 ms.
    console.click("CommandFrame");
    ASSERT_TRUE(waitFor([&] { return console.text("LabelNumFrame") == "1"; }));
    console.click("CommandScanFrameOn");
    ASSERT_TRUE(waitFor([&] { return console.text("LabelNumFrame").toInt() >= 6; }));
    const QImage picture = console.screenPicture("PictureTest");
    int greys = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            greys += picture.pixelColor(x, y).red() > 0 ? 1 : 0;
    EXPECT_GT(greys, 64 * 64 / 2) << "the frame shows the surface";

    // Leave it scanning with the graph and the bits, as in the screenshot.
    // (A frame request ends continuous scanning, so the frames stop first.)
    console.click("CommandScanFrameOff");
    console.click("CommandScanOn");
    settle(2500);
    if (const QString path = qEnvironmentVariable("VELTRANE_SCREENSHOT");
        !path.isEmpty() && !line.isRemote()) {
        settle(100);
        EXPECT_TRUE(console.window->screen()->grabWindow(console.window->winId()).save(path));
    }
    console.window->close();
}

INSTANTIATE_TEST_SUITE_P(Lines, Session, everyLine(), LineParamName());

TEST(Executable, StartsShowsItsWindowAndEndsOnSigterm) {
    BoardSim board;
    ASSERT_FALSE(board.device().isEmpty());
    QProcess consoleProcess;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRANE_COMM1", board.device());
    consoleProcess.setProcessEnvironment(env);
    consoleProcess.setProcessChannelMode(QProcess::ForwardedChannels);
    consoleProcess.start(VELTRANE_CONSOLE_EXE, QStringList());
    ASSERT_TRUE(consoleProcess.waitForStarted());

    const bool shown = waitFor(
        [] {
            QProcess xwininfo;
            xwininfo.start("xwininfo", {"-name", "Veltrane v1.1"});
            xwininfo.waitForFinished(2000);
            return xwininfo.exitCode() == 0 &&
                   QString::fromLocal8Bit(xwininfo.readAllStandardOutput()).contains("Width: 630");
        },
        15000);
    EXPECT_TRUE(shown);
    consoleProcess.terminate();
    ASSERT_TRUE(consoleProcess.waitForFinished(10000));
    EXPECT_EQ(consoleProcess.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(consoleProcess.exitCode(), 0);
}
