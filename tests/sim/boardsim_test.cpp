// The helper other tests use to run the simulator.

#include "tests/support/boardsim.h"

#include <gtest/gtest.h>

#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace veltrane::test {
namespace {

// One byte out and one back over the device, as plainly as possible.
int askRevision(const QString& device) {
    const int fd = ::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
    if (fd < 0)
        return -1;
    const unsigned char command = 0x81;
    int answer = -1;
    pollfd p{fd, POLLIN, 0};
    if (::write(fd, &command, 1) == 1 && ::poll(&p, 1, 3000) == 1) {
        unsigned char byte = 0;
        if (::read(fd, &byte, 1) == 1)
            answer = byte;
    }
    ::close(fd);
    return answer;
}

// The line as a peer holds it. Once the simulator has closed its end, the
// kernel reports a hang-up here; the device's path alone cannot show that,
// as another program's new pseudo-terminal may take the same name at once.
class HeldLine {
public:
    explicit HeldLine(const QString& device)
        : fd_(::open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK)) {}
    ~HeldLine() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    HeldLine(const HeldLine&) = delete;
    HeldLine& operator=(const HeldLine&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    bool hungUp() const {
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & POLLHUP) != 0;
    }

private:
    int fd_;
};

TEST(BoardSimHelper, StartsNamesTheDeviceAndStops) {
    QString device;
    {
        BoardSim sim({QStringLiteral("--no-pace")});
        ASSERT_TRUE(sim.isRunning());
        device = sim.device();
        ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
        HeldLine line(device);
        ASSERT_TRUE(line.isOpen());
        EXPECT_FALSE(line.hungUp());
        sim.stop();
        EXPECT_FALSE(sim.isRunning());
        EXPECT_TRUE(line.hungUp()) << "its pseudo-terminal is gone";
    }
    BoardSim second;
    ASSERT_TRUE(second.isRunning());
    EXPECT_EQ(askRevision(second.device()), 0x11);
}

TEST(BoardSimHelper, DestructionEndsTheSimulator) {
    std::optional<HeldLine> line;
    {
        BoardSim sim;
        ASSERT_FALSE(sim.device().isEmpty());
        line.emplace(sim.device());
        ASSERT_TRUE(line->isOpen());
    }
    EXPECT_TRUE(line->hungUp());
}

TEST(BoardSimHelper, AFailedStartNamesNoDevice) {
    BoardSim sim({QStringLiteral("--bogus")});
    EXPECT_TRUE(sim.device().isEmpty());
}

} // namespace
} // namespace veltrane::test
