// The serial control on remote ports served by a real ser2net on loopback:
// each port's line is a pseudo-terminal whose other end is a scripted peer
// or the board simulator. Over rfc2217:// the connector starts at 9600 baud,
// so only the client's negotiation can set 57600; tcp:// has a connector of
// its own at 57600n81. What holds for a local device must hold here.
#include "link/netcomm.h"
#include "tests/support/boardsim.h"
#include "tests/support/ptypeer.h"
#include "tests/support/ser2netserver.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <termios.h>
#include <unistd.h>

using namespace veltrane;
using veltrane::test::BoardSim;
using veltrane::test::bytes;
using veltrane::test::PtyPeer;
using veltrane::test::Ser2netServer;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

constexpr char kScanOnce = 0x34;
constexpr char kFrame = 0x37;
const QByteArray kScanOn = bytes({0x31, 0x36});
const QByteArray kScanOff = bytes({0x30, 0x35});
constexpr int kRecordSize = 15;
constexpr int kFrameSize = 256;

enum class Scheme { Rfc2217, Tcp };

const char* schemeName(Scheme s) {
    return s == Scheme::Rfc2217 ? "rfc2217" : "tcp";
}

QByteArray allByteValues() {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    return all;
}

// Replies with every awkward byte in them: IAC, CR, NUL, LF.
QByteArray scanReply() {
    return bytes(
        {0x56, 0x11, 0xFF, 0x0D, 0x00, 0xFF, 0xFF, 0x0A, 0x0D, 0x0A, 0x00, 0xFE, 0xFD, 0xE0, 0x2E});
}
QByteArray frameReply() {
    QByteArray frame = allByteValues();
    std::reverse(frame.begin(), frame.end());
    return frame;
}

// Serves `device` on a remote port of the given kind.
std::uint16_t serve(Ser2netServer& server, Scheme scheme, const QString& device) {
    return scheme == Scheme::Rfc2217 ? server.addRfc2217(device, QStringLiteral("9600n81"))
                                     : server.addRaw(device, QStringLiteral("57600n81"));
}

// A control on one device string, opened as the console opens it.
struct Control {
    explicit Control(QString device) : device_(std::move(device)) {
        comm.setBuffersize(2048);
        comm.setSettings(QStringLiteral("57600,N,8,1"));
    }
    // Opens and waits for the outcome, pending or not.
    OpenResult open() {
        QSignalSpy finished(&comm, &SerialControl::openFinished);
        OpenResult result = comm.setIsopen(true);
        if (!result.pending)
            return result;
        // Nothing is sent while the port opens.
        comm.setOutput("x");
        if (!waitFor([&] { return !finished.isEmpty(); }, 5000))
            return {OpenFailure::Other, device_, QStringLiteral("no outcome")};
        settle(20);
        EXPECT_EQ(finished.size(), 1);
        return finished.first().at(0).value<OpenResult>();
    }
    void armFor(int n) {
        comm.setInputlength(n);
        comm.setOncommreceivethreshold(n);
        comm.setInputmode(InputMode::Binary);
    }
    // A board operation: flush, arm for the reply, send the command.
    void request(char command, int replySize) {
        comm.setInputlength(0);
        comm.input();
        comm.setInputcount(0);
        armFor(replySize);
        comm.setOutput(QByteArray(1, command));
    }

    QString device_;
    NETComm comm{[this](int) { return std::optional<QString>(device_); }};
};

// The reads that the receive events of one request give, the board's end
// played by `peer`.
QList<QByteArray> exchange(Control& control, PtyPeer& peer, char command, const QByteArray& reply) {
    QList<QByteArray> reads;
    const auto connection =
        QObject::connect(&control.comm, &SerialControl::PortEvent, &control.comm,
                         [&] { reads << control.comm.input().bytes; });
    control.request(command, static_cast<int>(reply.size()));
    EXPECT_EQ(peer.readExactly(1), QByteArray(1, command));
    peer.write(reply);
    EXPECT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    settle(50);
    QObject::disconnect(connection);
    return reads;
}

class OverSer2net : public ::testing::TestWithParam<Scheme> {
protected:
    void SetUp() override {
        ASSERT_FALSE(Ser2netServer::program().isEmpty())
            << "ser2net is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(peer.isValid());
        port = serve(server, GetParam(), peer.device());
        ASSERT_NE(port, 0);
        ASSERT_TRUE(server.start());
        remote.device_ = Ser2netServer::url(schemeName(GetParam()), port);
    }
    void open() {
        const OpenResult result = remote.open();
        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        ASSERT_TRUE(remote.comm.isopen());
    }

    PtyPeer peer;
    Ser2netServer server;
    std::uint16_t port = 0;
    Control remote{QString()};
};

} // namespace

TEST_P(OverSer2net, OpensTheLineAt57600EightDataBitsNoParityOneStopBit) {
    open();
    // The opening never let a byte through.
    EXPECT_TRUE(peer.readFor(100).isEmpty());
    const termios line = peer.lineSettings();
    EXPECT_EQ(cfgetospeed(&line), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetispeed(&line), static_cast<speed_t>(B57600));
    EXPECT_EQ(line.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(line.c_cflag & PARENB, 0u);
    EXPECT_EQ(line.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(line.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ(line.c_iflag & (IXON | IXOFF), 0u);
}

TEST_P(OverSer2net, EveryByteValueRoundTripsBothWays) {
    open();
    const QByteArray all = allByteValues();
    // One byte per write, as the console sends commands, and all at once.
    for (const char c : all)
        remote.comm.setOutput(QByteArray(1, c));
    remote.comm.setOutput(all);
    EXPECT_EQ(peer.readExactly(512).toHex(' '), (all + all).toHex(' '));

    remote.armFor(512);
    QList<QByteArray> reads;
    QObject::connect(&remote.comm, &SerialControl::PortEvent, &remote.comm,
                     [&] { reads << remote.comm.input().bytes; });
    peer.write(all + all);
    ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    EXPECT_EQ(reads.first().toHex(' '), (all + all).toHex(' '));
}

TEST_P(OverSer2net, AScanAndAFrameArriveWholeAsOverALocalLine) {
    PtyPeer directPeer;
    ASSERT_TRUE(directPeer.isValid());
    Control direct(directPeer.device());
    ASSERT_TRUE(direct.open().ok());
    open();
    for (const auto& [command, reply] :
         {std::pair{kScanOnce, scanReply()}, std::pair{kFrame, frameReply()}}) {
        SCOPED_TRACE(static_cast<int>(command));
        const QList<QByteArray> overPty = exchange(direct, directPeer, command, reply);
        const QList<QByteArray> overNetwork = exchange(remote, peer, command, reply);
        ASSERT_EQ(overPty, QList<QByteArray>{reply});
        EXPECT_EQ(overNetwork, overPty);
    }
}

TEST_P(OverSer2net, AFlushDropsWhatTheBoardSentBefore) {
    open();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Bytes nobody asked for reach this machine (ser2net forwards them
        // at once; the wait is generous) but not the control: no turn of the
        // event loop lets Qt see them before the request.
        peer.write(QByteArray(40, 'n'));
        ::usleep(200000);
        const QList<QByteArray> reads = exchange(remote, peer, kScanOnce, scanReply());
        EXPECT_EQ(reads, QList<QByteArray>{scanReply()});
    }
}

TEST_P(OverSer2net, ASecondClientIsToldThePortIsInUse) {
    open();
    Control second(remote.device_);
    const OpenResult result = second.open();
    EXPECT_EQ(result.failure, OpenFailure::Busy);
    EXPECT_EQ(result.reason, "in use");
    EXPECT_FALSE(second.comm.isopen());

    // The first client keeps its line, and the text was never board data.
    EXPECT_EQ(remote.comm.inputcount(), 0);
    EXPECT_EQ(exchange(remote, peer, kScanOnce, scanReply()), QList<QByteArray>{scanReply()});
}

TEST_P(OverSer2net, ClosingFreesThePortForTheNextOpen) {
    open();
    remote.comm.setIsopen(false);
    Control next(remote.device_);
    // ser2net takes a moment to see the connection end.
    OpenResult result;
    ASSERT_TRUE(waitFor([&] {
        result = next.open();
        if (!result.ok())
            next.comm.setIsopen(false);
        return result.ok();
    }));
    EXPECT_EQ(exchange(next, peer, kScanOnce, scanReply()), QList<QByteArray>{scanReply()});
}

// The simulator scans back to back through ser2net; ser2net goes away in the
// middle of it.
TEST_P(OverSer2net, StoppingSer2netWhileScanningIsOneLostPort) {
    BoardSim board({QStringLiteral("--scan-interval"), QStringLiteral("0")});
    ASSERT_FALSE(board.device().isEmpty());
    Ser2netServer boardServer;
    const std::uint16_t boardPort = serve(boardServer, GetParam(), board.device());
    ASSERT_TRUE(boardServer.start());
    Control scanning(Ser2netServer::url(schemeName(GetParam()), boardPort));
    ASSERT_TRUE(scanning.open().ok());

    QSignalSpy lost(&scanning.comm, &SerialControl::portLost);
    int records = 0;
    int whole = 0;
    QObject::connect(&scanning.comm, &SerialControl::PortEvent, &scanning.comm, [&] {
        const QByteArray record = scanning.comm.input().bytes;
        ++records;
        // Product and revision open every record; a record cut or shifted
        // shows here.
        if (record.size() == kRecordSize && record.startsWith(bytes({0x56, 0x11})))
            ++whole;
    });
    scanning.comm.setInputlength(0);
    scanning.comm.input();
    scanning.armFor(kRecordSize);
    scanning.comm.setOutput(kScanOn);
    ASSERT_TRUE(waitFor([&] { return records >= 100; }, 10000)) << records;

    boardServer.stop();
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }));
    settle(300);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(scanning.comm.isopen());
    EXPECT_EQ(whole, records) << "every record whole and in step";
    scanning.comm.setOutput(kScanOff); // must not fail
}

INSTANTIATE_TEST_SUITE_P(Schemes, OverSer2net, ::testing::Values(Scheme::Rfc2217, Scheme::Tcp),
                         [](const auto& info) { return std::string(schemeName(info.param)); });

// Operations one after another against the simulator, each flushing first:
// every reply arrives whole and in step, none is lost to a purge.
TEST(Ser2netWithTheSimulator, EveryOperationGetsItsOwnReply) {
    ASSERT_FALSE(Ser2netServer::program().isEmpty());
    BoardSim board;
    ASSERT_FALSE(board.device().isEmpty());
    Ser2netServer server;
    const std::uint16_t port = server.addRfc2217(board.device());
    ASSERT_TRUE(server.start());
    Control control(Ser2netServer::url("rfc2217", port));
    ASSERT_TRUE(control.open().ok());

    QList<QByteArray> reads;
    QObject::connect(&control.comm, &SerialControl::PortEvent, &control.comm,
                     [&] { reads << control.comm.input().bytes; });
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        struct Op {
            char command;
            int size;
        };
        for (const Op op : {Op{kScanOnce, kRecordSize}, Op{static_cast<char>(0x80), 1},
                            Op{kFrame, kFrameSize}, Op{static_cast<char>(0x81), 1}}) {
            reads.clear();
            control.request(op.command, op.size);
            ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); })) << int(op.command);
            ASSERT_EQ(reads.first().size(), op.size);
            if (op.command == kScanOnce) {
                EXPECT_TRUE(reads.first().startsWith(bytes({0x56, 0x11})));
            } else if (op.size == 1) {
                EXPECT_EQ(reads.first(),
                          op.command == static_cast<char>(0x80) ? bytes({0x56}) : bytes({0x11}));
            }
        }
    }
}

TEST(Ser2netRefusals, APlainTelnetPortDoesNotOfferRfc2217) {
    ASSERT_FALSE(Ser2netServer::program().isEmpty());
    PtyPeer peer;
    Ser2netServer server;
    const std::uint16_t port = server.addTelnet(peer.device());
    ASSERT_TRUE(server.start());
    Control control(Ser2netServer::url("rfc2217", port));
    const OpenResult result = control.open();
    EXPECT_EQ(result.failure, OpenFailure::NotSerialServer);
    EXPECT_EQ(result.reason, "the server does not offer RFC 2217");
    EXPECT_FALSE(control.comm.isopen());
    EXPECT_TRUE(peer.readFor(100).isEmpty()) << "nothing reached the line";
}

TEST(Ser2netRefusals, ADeviceTheServerCannotOpenIsNamedInTheReason) {
    ASSERT_FALSE(Ser2netServer::program().isEmpty());
    Ser2netServer server;
    const std::uint16_t port = server.addRfc2217(QStringLiteral("/dev/veltrane-no-such-device"));
    ASSERT_TRUE(server.start());
    Control control(Ser2netServer::url("rfc2217", port));
    const OpenResult result = control.open();
    EXPECT_EQ(result.failure, OpenFailure::Other);
    EXPECT_TRUE(result.reason.startsWith("the server closed the connection: \"Device open failure"))
        << result.reason.toStdString();
}
