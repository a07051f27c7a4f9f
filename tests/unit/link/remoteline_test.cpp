// The serial control on a port whose device is a URL, against a scripted
// server on loopback: how the open goes (pending, then one outcome), what
// goes over the connection and in which order, flushes, escapes, failures
// with their reasons, and a connection that drops.
#include "link/netcomm.h"
#include "tests/support/ser2netserver.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QHostAddress>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// The telnet bytes are ints so that they can stand in one initializer list with option numbers and
// plain values; bytes() turns each into a single byte.
constexpr int IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WILL = 0xFB, SB = 0xFA, SE = 0xF0;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, COMPORT = 44;

// The closing DO COMPORT is the server's request for the serial option. The client agrees to it
// with WILL COMPORT before it sends any line setting, so a script that leaves it out gets no
// further than option talk.
const QByteArray kGreeting =
    bytes({IAC,  WILL, SGA, IAC,    DO,  SGA,  IAC,    WILL, ECHO, IAC,    DONT,
           ECHO, IAC,  DO,  BINARY, IAC, WILL, BINARY, IAC,  DO,   COMPORT});
// Command 12 with value 1 is the purge. A server answers a COM-PORT command under its code plus
// 100, hence 112 in the reply below.
const QByteArray kPurgeRequest = bytes({IAC, SB, COMPORT, 12, 1, IAC, SE});
const QByteArray kPurgeReply = bytes({IAC, SB, COMPORT, 112, 1, IAC, SE});

// Values go in as given, without doubling 0xFF, so a value passed here must not contain that byte.
QByteArray reply(int code, std::initializer_list<int> value) {
    return bytes({IAC, SB, COMPORT, code}) + bytes(value) + bytes({IAC, SE});
}

// ser2net's answers to 57600 8N1, in the order it sends them: the purge's
// first, then the settings'.
QByteArray settingsReplies(int baudHigh = 0xE1) {
    // The baud rate travels as four bytes, highest first: 0, 0, 0xE1, 0 is 0x0000E100 = 57600. The
    // two 105 answers belong to the control requests 1 and 14. The client also sends control 12,
    // which has no answer in this list, and an open has to succeed without one.
    return reply(101, {0, 0, baudHigh, 0}) + reply(102, {8}) + reply(103, {1}) + reply(104, {1}) +
           reply(105, {1}) + reply(105, {14});
}

// One client at a time on a loopback port; the test plays the server.
class ScriptedServer {
public:
    // The scripted server listens from construction on, so a test can ask for its url() at once.
    // Bytes move only while the event loop turns, which waitFor() and settle() see to.
    explicit ScriptedServer(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost)) {
        // Port 0 lets the system pick a free port, so tests that run side by side don't collide.
        // The result is kept because an address, such as the IPv6 loopback, may not exist on the
        // machine.
        listening_ = server_.listen(address, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // A later connection takes the place of the earlier one here, so send() and hangUp()
            // act on the newest client.
            client_ = server_.nextPendingConnection();
            // The script's own handlers see what came before it is taken.
            if (onConnect)
                onConnect(*client_);
            // Qt calls slots in the order they were connected. A readyRead handler that onConnect
            // adds therefore runs before this one empties the socket, and it must peek rather than
            // read, or the bytes never reach `got`.
            QObject::connect(client_, &QTcpSocket::readyRead,
                             [this] { got += client_->readAll(); });
        });
    }
    bool isListening() const { return listening_; }
    QString url(const char* scheme) const {
        const QHostAddress address = server_.serverAddress();
        const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                                 ? u'[' + address.toString() + u']'
                                 : address.toString();
        return QStringLiteral("%1://%2:%3")
            .arg(QLatin1String(scheme), host)
            .arg(server_.serverPort());
    }
    bool waitForClient() {
        return waitFor([&] { return !client_.isNull(); });
    }
    // The needle may lie anywhere in what has arrived since `got` was last cleared. A test that
    // waits for the same bytes twice has to clear `got` in between, or the second wait ends at
    // once on the old ones.
    bool waitForBytes(const QByteArray& needle) {
        return waitFor([&] { return got.contains(needle); });
    }
    // There must be a client by now, as the pointer is not checked. Tests first wait for bytes
    // from the client or for the open's outcome.
    void send(const QByteArray& bytes) {
        client_->write(bytes);
        // Hands the bytes to the system now instead of at the next turn of the event loop.
        client_->flush();
    }
    // Qt sends what is still waiting to be written before it closes the connection.
    void hangUp() { client_->disconnectFromHost(); }

    // Runs once for each connection, so it has to be set before the client connects.
    std::function<void(QTcpSocket&)> onConnect;
    // Holds the bytes as they came over the connection, telnet commands and doubled 0xFF included.
    QByteArray got;

private:
    QTcpServer server_;
    bool listening_ = false;
    // The socket belongs to the QTcpServer that accepted it; the QPointer turns null if it is
    // deleted.
    QPointer<QTcpSocket> client_;
};

// Each test gets a new server and a new control that is set up but closed. A test scripts the
// server through onConnect, starts the open, plays the server's answers, and then reads the result
// from outcome() or the signal spies.
class RemotePort : public ::testing::Test {
protected:
    void SetUp() override {
        comm.setBuffersize(2048);
        // These are the settings that the open later sends to the server, so the byte lists in the
        // tests depend on them.
        ASSERT_TRUE(comm.setSettings("57600,N,8,1"));
        // Servers that never answer are given up on sooner than a user's.
        comm.setOpenTimeout(400);
    }
    // Starts opening `url`; the control must report it pending.
    void startOpen(const QString& address) {
        // Has to come before setIsopen(), because the control gets its device from `url` through
        // the lookup given to its constructor.
        url = address;
        const OpenResult result = comm.setIsopen(true);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        ASSERT_TRUE(result.pending);
        EXPECT_FALSE(comm.isopen());
        EXPECT_TRUE(comm.openPending());
    }
    // Waits up to five seconds for the first openFinished, then lets the event loop turn for
    // another 50 ms so that a second signal would be counted too. Call it once per open; a test
    // that opens again clears `finished` first.
    OpenResult outcome() {
        EXPECT_TRUE(waitFor([&] { return !finished.isEmpty(); }, 5000));
        settle(50);
        EXPECT_EQ(finished.size(), 1) << "one outcome per open";
        // With no signal there is nothing to take out of the spy. The checks above have already
        // failed by then, and the empty result only keeps the test from reading past the end.
        return finished.isEmpty() ? OpenResult{} : finished.first().at(0).value<OpenResult>();
    }
    // Plays ser2net through a whole open, as it answers one.
    void openOverTelnet() {
        server.onConnect = [](QTcpSocket& s) { s.write(kGreeting); };
        startOpen(server.url("rfc2217"));
        // The purge is the last thing the client sends while opening, so once it is here the whole
        // opening sequence has arrived.
        ASSERT_TRUE(server.waitForBytes(kPurgeRequest));
        server.send(kPurgeReply + settingsReplies());
        ASSERT_TRUE(outcome().ok());
        ASSERT_TRUE(comm.isopen());
        // Drops the opening sequence so that a test can compare `got` byte for byte with what it
        // sends itself.
        server.got.clear();
    }
    // The read length and the event threshold are the same, so an event comes when a whole reply
    // is there and input() takes exactly that reply.
    void armFor(int n) {
        comm.setInputlength(n);
        comm.setOncommreceivethreshold(n);
        comm.setInputmode(InputMode::Binary);
    }

    ScriptedServer server;
    QString url;
    // Whatever the port number, the lookup gives the current `url`, and it reads it at the time of
    // the open. `url` is declared above so that it outlives the control, and the spies below need
    // the control to exist.
    NETComm comm{[this](int) { return std::optional<QString>(url); }};
    QSignalSpy finished{&comm, &SerialControl::openFinished};
    QSignalSpy lost{&comm, &SerialControl::portLost};
};

} // namespace

TEST_F(RemotePort, OpensOnceTheServerHasTakenTheSettingsAndConfirmedTheFlush) {
    // STALE stands for bytes the server held from before. They follow the greeting directly and
    // must not turn up in the input at the end.
    server.onConnect = [](QTcpSocket& s) { s.write(kGreeting + "STALE"); };
    startOpen(server.url("rfc2217"));
    comm.setOutput("x"); // nothing goes out while the port opens
    ASSERT_TRUE(server.waitForBytes(kPurgeRequest));

    // The answers to the greeting, then the line set as a local port is
    // set, RTS low, and the opening flush.
    const QByteArray expected =
        bytes({IAC, DO, SGA, IAC, WILL, SGA, IAC, DONT, ECHO, IAC, WILL, BINARY, IAC, DO, BINARY,
               IAC, WILL, COMPORT}) +
        bytes({IAC, SB, COMPORT, 1, 0, 0, 0xE1, 0, IAC, SE}) +
        bytes({IAC, SB, COMPORT, 2, 8, IAC, SE}) + bytes({IAC, SB, COMPORT, 3, 1, IAC, SE}) +
        bytes({IAC, SB, COMPORT, 4, 1, IAC, SE}) + bytes({IAC, SB, COMPORT, 5, 1, IAC, SE}) +
        bytes({IAC, SB, COMPORT, 5, 14, IAC, SE}) + bytes({IAC, SB, COMPORT, 5, 12, IAC, SE}) +
        kPurgeRequest;
    // Compares everything received so far, so an extra, missing or misplaced command shows, and so
    // would the "x" written above. Hex makes a difference readable.
    EXPECT_EQ(server.got.toHex(' '), expected.toHex(' '));

    // Bytes still on their way come before the purge is confirmed.
    server.send("more stale" + kPurgeReply);
    // The purge alone is confirmed here; time passes so that an open which ended too early would
    // be seen.
    settle(100);
    EXPECT_TRUE(finished.isEmpty()) << "the settings are not confirmed yet";
    EXPECT_FALSE(comm.isopen());

    // "fresh" goes out in the same write as the last answer, so it may reach the client in one
    // read with it, and it still has to be kept as data.
    server.send(settingsReplies() + "fresh");
    const OpenResult result = outcome();
    EXPECT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(result.device, url);
    EXPECT_TRUE(comm.isopen());
    EXPECT_FALSE(comm.openPending());
    EXPECT_FALSE(server.got.contains('x'));

    // Only what came after the last setting was confirmed is board data.
    server.send("now");
    // Eight is the 5 bytes of "fresh" and the 3 of "now"; one leftover stale byte would make the
    // count wrong.
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() == 8; })) << comm.inputcount();
    EXPECT_EQ(comm.input().bytes, "freshnow");
}

TEST_F(RemotePort, AFlushBeforeARequestPurgesTheServerAheadOfTheCommand) {
    openOverTelnet();
    armFor(15);
    QList<QByteArray> reads;
    QObject::connect(&comm, &SerialControl::PortEvent, &comm, [&] { reads << comm.input().bytes; });

    // An operation: read everything, discard what is on its way, arm, send
    // the command, in one handler.
    comm.setInputlength(0);
    // An input length of 0 makes input() take everything that is there.
    comm.input();
    comm.setInputcount(0);
    armFor(15);
    comm.setOutput(bytes({0x34}));
    ASSERT_TRUE(server.waitForBytes(bytes({0x34})));
    // Exactly one purge, and ahead of the command. A purge sent after the command could throw away
    // the reply to it.
    EXPECT_EQ(server.got.toHex(' '), (kPurgeRequest + bytes({0x34})).toHex(' '));

    // A record that was on its way before the purge, then the reply.
    QByteArray record;
    // Runs from 0xF1 to 0xFF, so the last byte needs escaping: the 15 bytes travel as 16.
    for (int i = 0; i < 15; ++i)
        record.append(static_cast<char>(0xF1 + i));
    // The old bytes are as many as a record, 15, so they would set off an event of their own if
    // they were not dropped.
    server.send(QByteArray(15, 'o') + kPurgeReply);
    server.send(Rfc2217Codec::escape(record));
    ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    settle(50);
    // Only the reply may raise an event.
    ASSERT_EQ(reads.size(), 1);
    EXPECT_EQ(reads.first().toHex(' '), record.toHex(' '));
}

TEST_F(RemotePort, AReadWithoutARequestDoesNotPurgeButADiscardDoes) {
    openOverTelnet();
    // The encoder poll: a count and a read of everything, no write.
    comm.inputcount();
    comm.setInputlength(0);
    comm.input();
    // Ends the turn in which the read was made, so that the write below counts as a separate one.
    settle(20);
    comm.setOutput(bytes({0x30, 0x32})); // a later handler's write: no purge
    ASSERT_TRUE(server.waitForBytes(bytes({0x30, 0x32})));
    // Two bytes and nothing before them: the read on its own asked for no purge.
    EXPECT_EQ(server.got.toHex(' '), "30 32");

    // Setting inputcount to 0 discards: the server is asked to purge too.
    server.got.clear();
    comm.setInputcount(0);
    ASSERT_TRUE(server.waitForBytes(kPurgeRequest));
    // The confirmation is the border: "late" comes before it and is dropped, while "kept" comes
    // after it and makes up the 4 bytes counted below.
    server.send("late" + kPurgeReply + "kept");
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() == 4; }));
    EXPECT_EQ(comm.input().bytes, "kept");
}

TEST_F(RemotePort, ByteFFIsEscapedOnTheConnectionAndArrivesOnce) {
    openOverTelnet();
    comm.setOutput(bytes({0xFF, 0x0D, 0x00}));
    ASSERT_TRUE(server.waitForBytes(bytes({0xFF, 0xFF, 0x0D, 0x00})));
    // Six bytes on the connection are four of data, since each pair of 0xFF is one byte. CR and
    // NUL pass unchanged.
    server.send(bytes({0xFF, 0xFF, 0x0D, 0x00, 0xFF, 0xFF}));
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() == 4; }));
    EXPECT_EQ(comm.input().bytes.toHex(' '), "ff 0d 00 ff");
}

TEST_F(RemotePort, ARawPortOpensAfterTheSettleAndPassesBytesAsTheyAre) {
    server.onConnect = [](QTcpSocket& s) { s.write("held from before"); };
    startOpen(server.url("tcp"));
    const OpenResult result = outcome();
    ASSERT_TRUE(result.ok()) << result.reason.toStdString();
    EXPECT_TRUE(comm.isopen());
    settle(20);
    EXPECT_EQ(comm.inputcount(), 0) << "the opening flush dropped what the server held";

    comm.setOutput(bytes({0xFF, 0x34}));
    ASSERT_TRUE(server.waitForBytes(bytes({0xFF, 0x34})));
    EXPECT_EQ(server.got.toHex(' '), "ff 34");
    // Over telnet a single 0xFF would start a command; on a raw port it is data like the 0x01
    // after it.
    server.send(bytes({0xFF, 0x01}));
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() == 2; }));
    EXPECT_EQ(comm.input().bytes.toHex(' '), "ff 01");
}

TEST_F(RemotePort, SettingsTheServerDidNotTakeFailTheOpen) {
    server.onConnect = [](QTcpSocket& s) { s.write(kGreeting); };
    startOpen(server.url("rfc2217"));
    ASSERT_TRUE(server.waitForBytes(kPurgeRequest));
    // Only the third byte of the baud answer differs from a good open, so nothing but the rate can
    // make this one fail.
    server.send(kPurgeReply + settingsReplies(0x25)); // 9600 baud
    const OpenResult result = outcome();
    EXPECT_EQ(result.failure, OpenFailure::BadSettings);
    EXPECT_EQ(result.reason, "the server did not take 57600 baud");
    EXPECT_FALSE(comm.isopen());
}

// Each case: what the server does once a client connects, the address's
// scheme, and the failure and reason the open must end with.
struct FailureCase {
    const char* name;
    const char* scheme;
    // Installed as the scripted server's onConnect, so it runs as soon as the client is connected.
    std::function<void(QTcpSocket&)> server;
    OpenFailure failure;
    // Compared as a whole with the control's reason, so a change of wording there has to be made
    // here too.
    const char* reason;
};

// The last two silent cases differ in one point. If no telnet was heard, the reason names the
// time-out and another client that may hold the port; after a WILL SGA the server is known to
// speak telnet, so the reason is the missing option.
TEST_F(RemotePort, FailuresBeforeTheLineOpensSayWhy) {
    const FailureCase cases[] = {
        {"a server that speaks no telnet", "rfc2217", [](QTcpSocket& s) { s.write("board bytes"); },
         OpenFailure::NotSerialServer, "the server does not offer RFC 2217"},
        {"a telnet server that refuses the option", "rfc2217",
         [](QTcpSocket& s) {
             s.write(bytes({IAC, WILL, SGA}));
             QObject::connect(&s, &QTcpSocket::readyRead, &s, [&s] {
                 // Peeks so that the bytes stay in the socket for the handler that fills `got`.
                 if (s.peek(1 << 16).contains(bytes({IAC, WILL, COMPORT})))
                     s.write(bytes({IAC, DONT, COMPORT}));
             });
         },
         OpenFailure::NotSerialServer, "the server does not offer RFC 2217"},
        {"a port another client holds", "rfc2217",
         [](QTcpSocket& s) {
             // The text follows the greeting as plain data, and the control has to find it there
             // to report Busy instead of a mere close.
             s.write(kGreeting + "Port already in use\r\n");
             s.disconnectFromHost();
         },
         OpenFailure::Busy, "in use"},
        {"a raw port another client holds", "tcp",
         [](QTcpSocket& s) {
             s.write("Port already in use\r\n");
             s.disconnectFromHost();
         },
         OpenFailure::Busy, "in use"},
        {"a server that cannot open its device", "rfc2217",
         [](QTcpSocket& s) {
             // The reason quotes this text without its line end.
             s.write(kGreeting + "Device open failure: Value or file not found\r\n");
             s.disconnectFromHost();
         },
         OpenFailure::Other,
         "the server closed the connection: \"Device open failure: Value or file not found\""},
        {"a server that closes without a word", "rfc2217",
         [](QTcpSocket& s) { s.disconnectFromHost(); }, OpenFailure::Other,
         "the server closed the connection"},
        {"a server that takes the connection and never answers", "rfc2217", [](QTcpSocket&) {},
         OpenFailure::NotSerialServer,
         "the server took the connection but did not set up the line within 400 ms; another "
         "client may hold the port"},
        {"a telnet server that never takes up the option", "rfc2217",
         [](QTcpSocket& s) {
             s.write(bytes({IAC, WILL, SGA}));
         },
         OpenFailure::NotSerialServer, "the server does not offer RFC 2217"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The server is new for each case, but the control is the same one throughout, so a failed
        // open must also leave it fit for the next.
        ScriptedServer scripted;
        scripted.onConnect = c.server;
        // outcome() expects exactly one signal, so those of the case before have to go.
        finished.clear();
        startOpen(scripted.url(c.scheme));
        const OpenResult result = outcome();
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.device, url);
        EXPECT_FALSE(comm.isopen());
        EXPECT_FALSE(comm.openPending());
    }
}

TEST_F(RemotePort, UnreachableHostsSayWhy) {
    // The first address names a loopback port where nothing listens, so the system refuses the
    // connection. The second uses the top-level name "invalid", which is reserved and never
    // resolves.
    const struct {
        QString url;
        const char* reason;
    } cases[] = {
        {QStringLiteral("rfc2217://127.0.0.1:%1").arg(test::unusedLoopbackPort()),
         "connection refused"},
        {QStringLiteral("rfc2217://veltrane-no-such-host.invalid:3001"), "no such host"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        finished.clear();
        startOpen(c.url);
        const OpenResult result = outcome();
        EXPECT_EQ(result.failure, OpenFailure::Unreachable);
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_FALSE(comm.isopen());
    }
}

TEST_F(RemotePort, AnIpv6AddressInBracketsIsReached) {
    ScriptedServer v6{QHostAddress(QHostAddress::LocalHostIPv6)};
    if (!v6.isListening())
        GTEST_SKIP() << "this machine has no IPv6 loopback";
    startOpen(v6.url("tcp"));
    // The 12 characters up to the port, whose number changes from run to run.
    ASSERT_EQ(url.left(12), "tcp://[::1]:");
    EXPECT_TRUE(outcome().ok());
    comm.setOutput("6");
    EXPECT_TRUE(v6.waitForBytes("6"));
}

TEST_F(RemotePort, AMalformedAddressFailsAtOnce) {
    // A host without a port. startOpen() can't be used here, as it demands a pending open.
    url = QStringLiteral("rfc2217://labhost");
    const OpenResult result = comm.setIsopen(true);
    EXPECT_EQ(result.failure, OpenFailure::BadAddress);
    EXPECT_FALSE(result.pending);
    EXPECT_EQ(result.device, url);
    EXPECT_FALSE(comm.isopen());
    EXPECT_FALSE(comm.openPending());
    // The failure was returned by the call itself, so no openFinished may follow it.
    settle(50);
    EXPECT_TRUE(finished.isEmpty());
}

TEST_F(RemotePort, ClosingWhileOpeningEndsItWithoutAnOutcome) {
    server.onConnect = [](QTcpSocket& s) { s.write(kGreeting); };
    startOpen(server.url("rfc2217"));
    ASSERT_TRUE(server.waitForBytes(kPurgeRequest));
    EXPECT_FALSE(comm.setCommport(2)) << "the port is not closed while it opens";
    comm.setIsopen(false);
    EXPECT_FALSE(comm.openPending());
    // These answers would have completed the open. Coming after the close, they must neither raise
    // the signal nor open the port.
    server.send(kPurgeReply + settingsReplies());
    settle(200);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(comm.isopen());

    // And it opens again.
    ScriptedServer again;
    again.onConnect = [](QTcpSocket& s) { s.write(kGreeting); };
    startOpen(again.url("rfc2217"));
    ASSERT_TRUE(again.waitForBytes(kPurgeRequest));
    again.send(kPurgeReply + settingsReplies());
    EXPECT_TRUE(outcome().ok());
}

TEST_F(RemotePort, AConnectionThatDropsWhileOpenIsOneLostPort) {
    openOverTelnet();
    armFor(1);
    server.hangUp();
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }));
    // Leaves time for a second portLost, which the count below would show.
    settle(200);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(comm.isopen());
    comm.setOutput("x"); // must not fail
    // The one signal is from openOverTelnet().
    EXPECT_EQ(finished.size(), 1) << "a loss is not an open's outcome";
}
