// Choosing a port: success, failure with exactly one message, and a port
// that goes away while open, in the console core with the window in memory.
#include "tests/support/fakeviews.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::CoreRig;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// Plays the user at the port list, with the outcome of each opening set beforehand on the
// in-memory line. A test may make several choices in a row, as long as a failed one has its notice
// dismissed first.
class PortSelectionTest : public ::testing::Test {
protected:
    // The user picks entry `index`.
    void choose(int index) {
        // The index counts from 0 and the ports from 1, so entry 2 opens port 3. An index of -1
        // stands for no selection.
        r.w.ComboPort.current = index;
        r.ports.ComboPortClick();
    }
    // Exactly one notice is up, as the failure path shows it; dismisses it.
    void expectOneMessageAndDismiss(const QString& detailPart) {
        // Stops the helper before shown[0] is read from an empty list; the calling test itself
        // carries on.
        ASSERT_EQ(r.w.notice.shown.size(), 1);
        EXPECT_EQ(r.w.notice.shown[0].text, "Selected Comm Port Not Available");
        EXPECT_TRUE(r.w.notice.shown[0].detail.contains(detailPart))
            << r.w.notice.shown[0].detail.toStdString();
        EXPECT_EQ(r.w.ComboPort.current, -1) << "the selection is cleared before the message";
        EXPECT_FALSE(r.comm.isopen());
        EXPECT_FALSE(r.w.ComboPort.enabled && r.w.notice.shown.isEmpty());
        // The checks above have to run while the notice is still up, since dismissing it is what
        // enables the list and the panel again.
        r.w.notice.dismiss();
        EXPECT_TRUE(r.w.ComboPort.enabled);
        EXPECT_TRUE(r.w.FrameControls.enabled);
    }

    // With false the rig starts without an open port, so each test begins at the choice itself.
    CoreRig r{false};
};

} // namespace

TEST_F(PortSelectionTest, AFreePortOpensAt57600N81AndTheChoiceIsFinal) {
    choose(2);
    EXPECT_TRUE(r.comm.isopen());
    EXPECT_EQ(r.comm.commport(), 3);
    EXPECT_EQ(r.comm.buffersize(), 2048);
    EXPECT_EQ(r.comm.settings(), "57600,N,8,1");
    EXPECT_EQ(r.comm.lastLine, (LineSettings{57600, Parity::None, 8, StopBits::One}));
    // Both values are the resting state after opening: with a threshold of 0, bytes that come in
    // wait in the buffer and do not reach the dispatcher.
    EXPECT_EQ(r.comm.inputlength(), 0);
    EXPECT_EQ(r.comm.oncommreceivethreshold(), 0);
    EXPECT_EQ(r.comm.inputmode(), InputMode::Text) << "set-up leaves the input mode alone";
    EXPECT_FALSE(r.w.ComboPort.enabled);
    EXPECT_EQ(r.w.ComboPort.current, 2);
    EXPECT_TRUE(r.w.FrameControls.enabled);
    EXPECT_TRUE(r.w.notice.shown.isEmpty());
}

TEST_F(PortSelectionTest, AMissingPortShowsOneMessageAndALaterGoodChoiceWorks) {
    // The refusal stays in force for every later opening until it is replaced, which is why it is
    // reset before the good choice below.
    r.comm.refuseOpen = {OpenFailure::NotFound, "/dev/ttyUSB4", "No such file or directory"};
    choose(4);
    EXPECT_FALSE(r.w.FrameControls.enabled) << "enabled once the message is dismissed";
    expectOneMessageAndDismiss("/dev/ttyUSB4");
    EXPECT_EQ(r.w.ComboPort.current, -1);
    EXPECT_TRUE(r.w.FrameControls.enabled) << "the panel works without a port; nothing is sent";
    EXPECT_TRUE(r.w.notice.shown.isEmpty()) << "one message per failed choice";

    r.comm.refuseOpen = {};
    choose(0);
    EXPECT_TRUE(r.comm.isopen());
    EXPECT_EQ(r.comm.commport(), 1);
    EXPECT_FALSE(r.w.ComboPort.enabled);
}

TEST_F(PortSelectionTest, NoSelectionIsAFailedChoice) {
    choose(-1);
    expectOneMessageAndDismiss("No port was chosen");
}

TEST_F(PortSelectionTest, TheMessageSaysWhatToMend) {
    struct Case {
        OpenResult refused;
        const char* mentions;
    };
    const Case cases[] = {
        {{OpenFailure::NoDevice, "", "No serial device for Comm6"}, "none is present"},
        {{OpenFailure::PermissionDenied, "/dev/ttyUSB0", "Permission denied"}, "/dev/ttyUSB0"},
        {{OpenFailure::Busy, "/dev/ttyUSB0", "Device or resource busy"},
         "held open by another program"},
    };
    // All cases run on one window, so each pass also shows that a dismissed failure leaves nothing
    // behind: a leftover notice would make the next count 2.
    for (const Case& c : cases) {
        r.comm.refuseOpen = c.refused;
        choose(5);
        expectOneMessageAndDismiss(c.mentions);
    }
}

TEST_F(PortSelectionTest, APortLostWhileOpenIsReportedOnceAndTheListIsUsableAgain) {
    choose(0);
    ASSERT_TRUE(r.comm.isopen());
    // The loss is reported 500 times over to show that repeated errors from one lost port still
    // lead to a single notice.
    for (int i = 0; i < 500; ++i)
        r.comm.vanish("Input/output error");
    ASSERT_TRUE(waitFor([&] { return !r.w.notice.shown.isEmpty(); }));
    // Gives a second notice time to appear before the count is taken. The same pause after the
    // dismissal catches one that comes late.
    settle(20);
    expectOneMessageAndDismiss("went away");
    settle(20);
    EXPECT_TRUE(r.w.notice.shown.isEmpty());

    // Every operation now sends nothing, and nothing fails.
    r.comm.written.clear();
    r.ops().CommandSingleScanClick();
    r.ops().CommandFrameClick();
    EXPECT_TRUE(r.comm.written.isEmpty());

    choose(1);
    EXPECT_TRUE(r.comm.isopen());
    EXPECT_EQ(r.comm.commport(), 2);
}

// A reply awaited on a lost port can never come: every mode ends, no button
// stays red, and the next choice starts from a quiet console.
TEST_F(PortSelectionTest, APortLostWhileOpenLeavesAQuietConsole) {
    choose(0);
    r.ops().CommandScanFrameOnClick();
    r.ops().CommandFrameClick();
    r.ops().CommandEcodeOnClick();
    r.ops().CommandScanOnClick();
    ASSERT_TRUE(r.idle());
    ASSERT_TRUE(r.w.CommandScanOn.red());
    ASSERT_TRUE(r.console.TimerFrame().isActive());
    // Set by hand so that the check below does not depend on whether the clicks above left a frame
    // pending.
    r.state().FramePending = true;
    ASSERT_TRUE(r.state().ScanActive);
    // Drops the bytes of the start-up clicks, so anything found after the loss was sent because of
    // it.
    r.comm.written.clear();

    r.comm.vanish("Input/output error");
    ASSERT_TRUE(waitFor([&] { return !r.w.notice.shown.isEmpty(); }));

    EXPECT_TRUE(r.comm.written.isEmpty()) << "nothing is sent to a lost port";
    EXPECT_FALSE(r.state().ScanContinuous);
    EXPECT_FALSE(r.state().ScanActive);
    EXPECT_FALSE(r.state().FramePending);
    EXPECT_FALSE(r.console.TimerUpdComm().isActive());
    EXPECT_FALSE(r.console.TimerFrame().isActive());
    EXPECT_FALSE(r.w.CommandScanOn.red());
    EXPECT_FALSE(r.w.CommandEcodeOn.red());
    EXPECT_FALSE(r.w.CommandScanFrameOn.red());
    EXPECT_EQ(r.w.CommandScanOn.colour, test::kNormalButton);
    expectOneMessageAndDismiss("went away");
}

// A port on another machine opens without blocking: the list waits,
// disabled, for the outcome, and nothing is sent until the port is open.
TEST_F(PortSelectionTest, ARemotePortFinishesTheChoiceWhenItsOutcomeComes) {
    // The opening now stays pending until completeOpen() delivers its result, which lets the test
    // look at the window in between.
    r.comm.openLater = true;
    choose(0);
    EXPECT_TRUE(r.comm.openPending());
    EXPECT_FALSE(r.w.ComboPort.enabled);
    EXPECT_FALSE(r.w.FrameControls.enabled) << "the panel waits for the outcome too";
    r.ops().CommandSingleScanClick();
    EXPECT_TRUE(r.comm.written.isEmpty());

    r.comm.completeOpen({OpenFailure::None, "rfc2217://labhost:3001", {}});
    EXPECT_TRUE(r.comm.isopen());
    EXPECT_FALSE(r.w.ComboPort.enabled);
    EXPECT_TRUE(r.w.FrameControls.enabled);
    EXPECT_EQ(r.comm.inputlength(), 0);
    EXPECT_EQ(r.comm.oncommreceivethreshold(), 0);
    EXPECT_TRUE(r.w.notice.shown.isEmpty());
}

TEST_F(PortSelectionTest, ARemotePortThatFailsShowsOneMessageWithTheReason) {
    r.comm.openLater = true;
    choose(2);
    r.comm.completeOpen({OpenFailure::Unreachable, "rfc2217://labhost:3001", "connection refused"});
    // Checked here as well as in the helper, because the next line already reads shown[0].
    // Together they make sure the notice names both the port and the reason.
    ASSERT_EQ(r.w.notice.shown.size(), 1);
    EXPECT_TRUE(r.w.notice.shown[0].detail.contains("rfc2217://labhost:3001"));
    expectOneMessageAndDismiss("connection refused");

    r.comm.openLater = false;
    choose(2);
    EXPECT_TRUE(r.comm.isopen());
}

TEST_F(PortSelectionTest, TheBufferDiagnosticsWorkBeforeAnyPortIsChosen) {
    r.ports.CommandIbuffCountClick();
    EXPECT_EQ(r.w.TextBuffer.value, "0");
    r.ports.TextBufferDblClick();
    EXPECT_EQ(r.w.TextBuffer.value, "");
}

TEST_F(PortSelectionTest, TheWaitingCountIsShownAndADoubleClickDiscardsIt) {
    choose(0);
    // 40000 bytes are fed and 32000 are counted, so the rest is not kept. The 2048 that
    // buffersize() reports after opening is not the limit here.
    r.comm.feed(QByteArray(40000, 'x'));
    settle(20);
    r.ports.CommandIbuffCountClick();
    EXPECT_EQ(r.w.TextBuffer.value, "32000") << "the count is the bounded buffer's";
    r.ports.TextBufferDblClick();
    EXPECT_EQ(r.w.TextBuffer.value, "");
    EXPECT_EQ(r.comm.inputcount(), 0);
}

TEST_F(PortSelectionTest, EachEntrysTooltipNamesItsDevice) {
    // A second PortSelection on the same controls, built with its own source of the port map so
    // that the result does not depend on the devices of the machine running the test.
    PortSelection ports{
        r.comm, PortSelection::Controls{r.w.ComboPort, r.w.FrameControls, r.w.TextBuffer},
        r.w.notice, [] {
            return PortMap(
                [](const QString& name) {
                    // Just one name is answered, and the device list is empty, so the second entry
                    // alone has a device. Its tooltip has index 1.
                    return name == "VELTRANE_COMM2" ? QStringLiteral("/tmp/board") : QString();
                },
                QStringList());
        }};
    ports.refreshDevices();
    EXPECT_EQ(r.w.ComboPort.toolTips[1], "/tmp/board");
    EXPECT_EQ(r.w.ComboPort.toolTips[0], "no device present");
}
