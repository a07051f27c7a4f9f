// The helper other tests use to run the simulator.

#include "boardsim.h"

#include <QFile>
#include <gtest/gtest.h>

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

TEST(BoardSimHelper, StartsNamesTheDeviceAndStops) {
    QString device;
    {
        BoardSim sim({QStringLiteral("--no-pace")});
        ASSERT_TRUE(sim.isRunning());
        device = sim.device();
        ASSERT_TRUE(device.startsWith(QStringLiteral("/dev/"))) << device.toStdString();
        EXPECT_TRUE(QFile::exists(device));
        sim.stop();
        EXPECT_FALSE(sim.isRunning());
        EXPECT_FALSE(QFile::exists(device)) << "its pseudo-terminal is gone";
    }
    BoardSim second;
    ASSERT_TRUE(second.isRunning());
    EXPECT_EQ(askRevision(second.device()), 0x11);
}

TEST(BoardSimHelper, DestructionEndsTheSimulator) {
    QString device;
    {
        BoardSim sim;
        device = sim.device();
        ASSERT_FALSE(device.isEmpty());
    }
    EXPECT_FALSE(QFile::exists(device));
}

TEST(BoardSimHelper, AFailedStartNamesNoDevice) {
    BoardSim sim({QStringLiteral("--bogus")});
    EXPECT_TRUE(sim.device().isEmpty());
}

} // namespace
} // namespace veltrane::test
