// A board that outlives its sessions behind a real ser2net, which opens the
// device for each client and closes it when the client goes.

#include "tests/sim/boardprocess.h"
#include "tests/support/ser2netserver.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace veltrane::test {
namespace {

using namespace std::chrono_literals;

// A client of ser2net's raw TCP port: the board's bytes as they are.
RawPeer connectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return RawPeer::adopt(-1);
    }
    return RawPeer::adopt(fd);
}

TEST(BoardBehindSer2net, TwoSessionsInARowFindTheStreamLeftOn) {
    ASSERT_FALSE(Ser2netServer::program().isEmpty()) << "ser2net is not installed";
    BoardProcess board({"--persist", "--stats"});
    ASSERT_FALSE(board.device().empty());
    Ser2netServer server;
    const std::uint16_t port =
        server.addRaw(QString::fromStdString(board.device()), QStringLiteral("57600n81"));
    ASSERT_TRUE(server.start());

    {
        RawPeer client = connectTo(port);
        ASSERT_TRUE(client.isOpen());
        client.write(text("16")); // continuous scanning, left on
        const Bytes got = client.readExactly(15 * 5);
        ASSERT_GE(got.size(), 15u * 5);
        EXPECT_NE(recordsStart(got), std::string::npos);
    }
    // ser2net closes the device when its client goes.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(board.running()) << "the board outlives the first session";
    {
        RawPeer client = connectTo(port);
        ASSERT_TRUE(client.isOpen());
        const Bytes got = client.readExactly(15 * 10);
        ASSERT_GE(got.size(), 15u * 10) << "the device opened again, and the stream still on";
        EXPECT_NE(recordsStart(got), std::string::npos);
        client.write(text("05"));
        client.readFor(300);
        client.write(bytes({0x81}));
        EXPECT_EQ(client.readExactly(1), bytes({kRevisionId}));
    }
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(board.running());
    EXPECT_TRUE(server.isRunning());
    server.stop();
    board.signal(SIGTERM);
    EXPECT_EQ(board.waitExit(3000), 0);
    const std::string errors = board.errors();
    const auto at = errors.find("; ");
    ASSERT_NE(at, std::string::npos) << errors;
    EXPECT_NE(errors.substr(at), "; 0 bytes lost\n")
        << "records went out while ser2net held no device between the sessions";
}

} // namespace
} // namespace veltrane::test
