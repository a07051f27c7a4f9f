// Whether a serial line is down, from what poll() says of it and whether its
// device is still there.
#include "link/serialline.h"
#include "tests/support/ptypeer.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace veltrane;
using veltrane::test::PtyPeer;

// The cases run from flags that leave the line up to flags that take it down. Waiting bytes do not
// outweigh POLLHUP, and a missing device outranks both: the last case has POLLHUP set and still
// gives the removal as its reason.
TEST(LineDownReason, OnlyAHangUpAFailureOrAVanishedDeviceTakeTheLineDown) {
    struct Case {
        const char* what;
        // Filled by position: whether poll() itself failed, its revents, then whether the device
        // is still there.
        LineProbe probe;
        std::optional<QString> expected;
    };
    const QString hungUp = QStringLiteral("the line hung up");
    const QString removed = QStringLiteral("the device was removed");
    const Case cases[] = {
        {"quiet", {false, 0, true}, std::nullopt},
        {"bytes waiting", {false, POLLIN, true}, std::nullopt},
        {"urgent bytes", {false, POLLIN | POLLPRI, true}, std::nullopt},
        {"hung up", {false, POLLHUP, true}, hungUp},
        {"hung up with bytes still waiting", {false, POLLIN | POLLHUP, true}, hungUp},
        {"failed", {false, POLLERR, true}, hungUp},
        {"descriptor no longer valid", {false, POLLNVAL, true}, hungUp},
        {"poll itself failed", {true, 0, true}, hungUp},
        {"device removed, line still quiet", {false, 0, false}, removed},
        {"device removed and hung up", {false, POLLIN | POLLHUP, false}, removed},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lineDownReason(c.probe), c.expected) << c.what;
}

TEST(ProbeLine, SeesAPseudoTerminalUpThenHungUp) {
    PtyPeer peer;
    ASSERT_TRUE(peer.isValid());
    // Without O_NOCTTY the pseudo-terminal could become the controlling terminal of the test
    // process, and its hang-up would then send SIGHUP.
    const int fd = ::open(QFile::encodeName(peer.device()).constData(), O_RDWR | O_NOCTTY);
    ASSERT_GE(fd, 0);

    EXPECT_EQ(lineDownReason(probeLine(fd, peer.device())), std::nullopt);
    // The sleep gives the byte 20 ms to cross before the probe looks for POLLIN.
    peer.write("x");
    ::usleep(20000);
    const LineProbe waiting = probeLine(fd, peer.device());
    EXPECT_TRUE(waiting.revents & POLLIN);
    EXPECT_EQ(lineDownReason(waiting), std::nullopt) << "bytes waiting are no hang-up";

    // The pseudo-terminal's node goes with its board end; poll() alone
    // tells of the hang-up too.
    peer.hangUp();
    const LineProbe hungUp = probeLine(fd, peer.device());
    EXPECT_TRUE(hungUp.revents & POLLHUP);
    EXPECT_TRUE(lineDownReason(hungUp).has_value());
    // Claims the device is still there, so the reason can come from revents alone.
    EXPECT_EQ(lineDownReason({hungUp.pollFailed, hungUp.revents, true}),
              QStringLiteral("the line hung up"));
    EXPECT_EQ(lineDownReason(probeLine(fd, "/nonexistent/veltrane-comm1")),
              QStringLiteral("the device was removed"));
    ::close(fd);
    // poll() skips a negative descriptor, and the node went with the hang-up, so the check asks
    // for some reason and leaves open which.
    EXPECT_TRUE(lineDownReason(probeLine(-1, peer.device())).has_value()) << "no descriptor";
}
