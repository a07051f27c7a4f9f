// Faults a bench engineer meets: a board that does not answer, cut frames,
// noise on the line, a line that hangs up in the middle of a reply, a device
// the user may not open, and text pasted where numbers belong. In each case
// the console keeps running, reads nothing past a block, and keeps what it
// can. Each runs with the board reached directly and through ser2net.
#include "link/netcomm.h"
#include "link/portmessages.h"
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"
#include "tests/support/ptypeer.h"
#include "tests/support/wirebytes.h"

#include <QClipboard>
#include <QProcess>

#include <unistd.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {
class Faults : public ::testing::TestWithParam<LineKind> {};
} // namespace

TEST_P(Faults, APendingFrameThatNeverComesIsGivenUpByTheNextClick) {
    PtyPeer peer;
    BoardLine line(GetParam(), {peer.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandScanFrameOn");
    EXPECT_EQ(peer.readExactly(5, 2000).toHex(' '),
              bytes({0x30, 0x35, 0x30, 0x32, 0x37}).toHex(' '));
    // No answer: the tick asks nothing more.
    EXPECT_TRUE(peer.readFor(600).isEmpty());
    EXPECT_TRUE(console.console().state().FramePending);

    // A register read is answered and reaches its own path, not the frame's.
    console.click("CommandScanFrameOff");
    console.setText("TextReg", "5");
    console.click("CommandReadReg");
    EXPECT_EQ(peer.readExactly(5).right(1), bytes({0x85}));
    peer.write(bytes({42}));
    ASSERT_TRUE(waitFor([&] { return console.text("TextBuff") == "42"; }));
    EXPECT_EQ(console.text("LabelNumFrame"), "");
}

TEST_P(Faults, ASilentBoardLeavesTheConsoleWorking) {
    BoardSim board({"--silent", "--no-pace"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    for (const char* button :
         {"CommandSingleScan", "CommandScanOn", "CommandFrame", "CommandEcodeOn", "CommandEcodeOff",
          "CommandReadReg", "CommandWriteReg"})
        console.click(button);
    settle(200);
    EXPECT_EQ(console.text("TextData"), "");
    EXPECT_EQ(console.text("LabelTimer"), "");
    EXPECT_TRUE(console.window->comm().isopen());
}

TEST_P(Faults, CutFramesAreNeverShownAndTheNextClickAsksAgain) {
    BoardSim board({"--short-frames", "100", "--no-pace"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandFrame");
    ASSERT_TRUE(waitFor([&] { return console.window->comm().inputcount() == 100; }));
    settle(100);
    EXPECT_EQ(console.text("LabelNumFrame"), "") << "100 bytes are no frame";
    EXPECT_TRUE(console.console().state().FramePending);
    const QImage before = console.control<PictureBox>("PictureTest")->image();

    // The next operation flushes the cut frame; its own reply is whole.
    console.click("CommandSingleScan");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").count("\r\n") == 15; }));
    EXPECT_FALSE(console.console().state().FramePending);
    EXPECT_EQ(console.control<PictureBox>("PictureTest")->image(), before);
}

TEST_P(Faults, NoiseBetweenRepliesNeverBreaksAReport) {
    BoardSim board({"--garbage", "0.5", "--seed", "3"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CheckDetail");
    console.click("CheckTrack");
    int reports = 0;
    QObject::connect(&console.window->comm(), &SerialControl::PortEvent, console.window.get(), [&] {
        const QString report = console.text("TextData");
        EXPECT_EQ(report.count("\r\n"), 15);
        ++reports;
    });
    console.click("CommandScanOn");
    ASSERT_TRUE(waitFor([&] { return reports >= 100; }, 10000));
    console.click("CommandScanOff");
    // A frame after the noise still arrives whole.
    console.click("CommandFrame");
    // Generous: on a loaded machine, through ser2net, the noise's records are
    // still being handled when the frame is asked for.
    ASSERT_TRUE(waitFor([&] { return console.text("LabelNumFrame") == "1"; }, 15000));
}

TEST_P(Faults, ALineThatHangsUpMidFrameIsReportedOnceAndNothingIsShown) {
    // The frame is the first reply: 100 bytes of it, then the line drops.
    BoardSim board({"--hangup-after", "100"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandFrame");
    const auto [said, detail] = console.dismissMessage();
    EXPECT_EQ(said, "Selected Comm Port Not Available");
    settle(300);
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
    EXPECT_EQ(console.text("LabelNumFrame"), "");
    EXPECT_FALSE(console.window->comm().isopen());
    EXPECT_TRUE(console.control("ComboPort")->isEnabled());
    console.click("CommandFrame"); // nothing to send to, nothing fails
}

TEST_P(Faults, ALineThatHangsUpMidEncoderLineKeepsTheLinesThatCame) {
    // Encoder lines are 32 bytes with their CR LF: two whole lines and part of a third.
    BoardSim board({"--hangup-after", "80", "--no-pace"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    console.click("CommandEcodeOn");
    ASSERT_TRUE(waitFor([&] { return console.text("TextData").count('\n') == 2; }, 5000));
    const auto [said, detail] = console.dismissMessage();
    EXPECT_EQ(said, "Selected Comm Port Not Available");
    const QStringList lines = console.text("TextData").split('\n');
    EXPECT_TRUE(lines[0].startsWith("ENC 000002")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith("ENC 000001")) << lines[1].toStdString();
    EXPECT_EQ(console.console().LineCarry().size(), 80 - 2 * 32) << "the unfinished line is kept";
}

// The console's user is not in the group that owns the device. As root every
// device opens, so the test runs itself again as nobody. Direct only: through
// ser2net the device is opened by the server, with its rights; the remote
// failures (refused, unknown host, a device the server cannot open) are the
// wire test's.
TEST(LocalFaults, ADeviceTheUserMayNotOpenSaysHowToGetPermission) {
    const QByteArray device = qgetenv("VELTRANE_TEST_FORBIDDEN_DEVICE");
    if (!device.isEmpty()) {
        NETComm comm([&](int) { return std::optional<QString>(QString::fromLocal8Bit(device)); });
        const OpenResult result = comm.setIsopen(true);
        EXPECT_EQ(result.failure, OpenFailure::PermissionDenied) << result.reason.toStdString();
        // A pseudo-terminal of root's, mode 0620: only root may open it, and
        // the advice must not be to become root.
        ASSERT_TRUE(result.access.has_value());
        EXPECT_EQ(adviseAccess(*result.access).remedy, AccessRemedy::OwnerOnly);
        const QString detail = portFailureDetail(1, result, {});
        EXPECT_TRUE(detail.contains("Only its owner, root, may open it")) << detail.toStdString();
        EXPECT_FALSE(detail.contains("-aG")) << detail.toStdString();
        return;
    }
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to create a device that another user may not open";

    PtyPeer peer; // its device belongs to root, mode 0620
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELTRANE_TEST_FORBIDDEN_DEVICE", peer.device());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start("setpriv",
                {"--reuid=65534", "--regid=65534", "--clear-groups",
                 QCoreApplication::applicationFilePath(),
                 "--gtest_filter=LocalFaults.ADeviceTheUserMayNotOpenSaysHowToGetPermission"});
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitCode(), 0);
}

TEST_P(Faults, PastedTextNeverOverflowsABoxAndIsRefusedWhereItIsNoNumber) {
    PtyPeer peer;
    BoardLine line(GetParam(), {peer.device()});
    ASSERT_TRUE(line.isValid());
    ConsoleWindow console{line.devices()};
    ASSERT_TRUE(console.choose(0));
    const QString megabyte(1 << 20, QLatin1Char('7'));
    const QString letters = QString(1 << 20, QLatin1Char('x'));

    for (const auto& [box, limit] :
         {std::pair{"TextReg", 3}, std::pair{"TextBuff", 3}, std::pair{"TextScaleImmage", 5}}) {
        auto* edit = console.control<QLineEdit>(box);
        edit->clear();
        QApplication::clipboard()->setText(megabyte);
        edit->paste();
        EXPECT_EQ(edit->text(), QString(limit, QLatin1Char('7'))) << box;
    }
    // "777" is no byte: refused, nothing sent.
    peer.read();
    console.click("CommandReadReg");
    EXPECT_TRUE(console.dismissMessage().first.contains("Address"));
    EXPECT_TRUE(peer.readFor(50).isEmpty());

    // Letters pasted into the scale box: Reset puts the divisor back.
    auto* scale = console.control<QLineEdit>("TextScaleImmage");
    scale->clear();
    QApplication::clipboard()->setText(letters);
    scale->paste();
    console.click("CommandResetBoard");
    EXPECT_EQ(scale->text(), "100");
    EXPECT_EQ(console.console().track().ScaleDiv(), 100);

    // The boxes the user cannot type into take no paste either.
    for (const char* name : {"TextBuffer", "TextData"}) {
        QWidget* box = console.control(name);
        box->setFocus();
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(console.text(name), "") << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, Faults, everyLine(), LineParamName());
