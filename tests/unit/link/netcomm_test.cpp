// The serial control over a real pseudo-terminal: QSerialPort, the kernel's
// tty layer and our buffer together.
#include "link/netcomm.h"
#include "tests/support/ptypeer.h"
#include "tests/support/wait.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include <unistd.h>

using namespace veltrane;
using veltrane::test::PtyPeer;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

class NetCommOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(peer.isValid());
        comm.setBuffersize(2048);
        ASSERT_TRUE(comm.setSettings("57600,N,8,1"));
    }
    void open() {
        const OpenResult result = comm.setIsopen(true);
        ASSERT_TRUE(result.ok()) << result.reason.toStdString();
        EXPECT_EQ(result.device, peer.device());
    }
    void armFor(int n) {
        comm.setInputlength(n);
        comm.setOncommreceivethreshold(n);
        comm.setInputmode(InputMode::Binary);
    }
    // Waits until the kernel has the bytes for the console's end.
    void waitUntilWaiting(int n) {
        ASSERT_TRUE(waitFor([&] { return comm.inputcount() >= n; }))
            << "have " << comm.inputcount();
    }

    PtyPeer peer;
    NETComm comm{[this](int port) -> std::optional<QString> {
        if (port == 1)
            return peer.device();
        if (port == 2)
            return QStringLiteral("/dev/veltrane-no-such-device");
        return std::nullopt;
    }};
};

// Record r of a stream: its bytes differ from those of its neighbours.
QByteArray numbered(int r) {
    QByteArray bytes(15, '\0');
    for (int i = 0; i < 15; ++i)
        bytes[i] = static_cast<char>(r * 15 + i);
    return bytes;
}

} // namespace

TEST_F(NetCommOverPty, BytesWrittenByTheConsoleArriveInOrder) {
    open();
    for (char c : QByteArray("\x30\x35\x30\x32\x8a"))
        comm.setOutput(QByteArray(1, c));
    EXPECT_EQ(peer.readExactly(5), QByteArray("\x30\x35\x30\x32\x8a"));
}

TEST_F(NetCommOverPty, TwoRecordsSentTogetherGiveTwoEvents) {
    open();
    armFor(15);
    QList<QByteArray> reads;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { reads << comm.input().bytes; });
    QByteArray two;
    for (int i = 0; i < 30; ++i)
        two.append(static_cast<char>(i));
    peer.write(two);
    ASSERT_TRUE(waitFor([&] { return reads.size() == 2; }));
    EXPECT_EQ(reads[0], two.left(15));
    EXPECT_EQ(reads[1], two.mid(15));
    settle(50);
    EXPECT_EQ(reads.size(), 2);
}

// A board scanning continuously sends a record every 2.6 ms. However the
// line cuts them, and however many one read of the port brings, each record
// gives one event, in order, and none is lost.
TEST_F(NetCommOverPty, RecordsThatKeepComingGiveOneEventEachInOrder) {
    struct Case {
        const char* name;
        int chunk;   // bytes a write of the board's end
        int pauseMs; // between writes
    };
    const Case cases[] = {
        {"whole records, one at a time", 15, 2}, {"a byte at a time", 1, 0},
        {"cut inside every record", 7, 1},       {"cut one past every record", 16, 1},
        {"two records less a byte", 29, 3},      {"ten records at once", 150, 20},
    };
    open();
    armFor(15);
    QList<QByteArray> reads;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { reads << comm.input().bytes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reads.clear();
        QByteArray stream;
        for (int r = 0; r < 40; ++r)
            stream += numbered(r);
        for (qsizetype at = 0; at < stream.size(); at += c.chunk) {
            peer.write(stream.mid(at, c.chunk));
            settle(c.pauseMs);
        }
        ASSERT_TRUE(waitFor([&] { return reads.size() >= 40; }))
            << reads.size() << " of 40 records";
        settle(50);
        ASSERT_EQ(reads.size(), 40);
        for (int r = 0; r < 40; ++r)
            EXPECT_EQ(reads[r], stream.mid(r * 15, 15)) << "record " << r;
    }
}

// While records keep coming, the port is read once a frame rather than at
// every wake-up; the records of one read still come one event each, each
// with when it came off the line: back to back, the last one when read.
TEST_F(NetCommOverPty, WhileRecordsKeepComingThePortIsReadOnceAFrame) {
    comm.setReadFrame(std::chrono::milliseconds(100));
    open();
    armFor(15);
    QList<QByteArray> reads;
    QList<LineClock::time_point> times;
    QList<LineClock::time_point> handled;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] {
        const CommInput in = comm.input();
        reads << in.bytes;
        times << in.receivedAt;
        handled << LineClock::now();
    });
    const int wakeUps = comm.readWakeUps();
    for (int r = 0; r < 60; ++r) {
        peer.write(numbered(r));
        settle(3);
    }
    ASSERT_TRUE(waitFor([&] { return reads.size() >= 60; })) << reads.size() << " of 60";
    for (int r = 0; r < 60; ++r)
        EXPECT_EQ(reads[r], numbered(r)) << "record " << r;
    EXPECT_GT(comm.pacedReads(), 0);
    EXPECT_LT(comm.readWakeUps() - wakeUps, 20) << "woken for nearly every record";
    for (int r = 1; r < 60; ++r) {
        EXPECT_GT(times[r], times[r - 1]) << "record " << r << " came with the one before";
        EXPECT_LE(times[r], handled[r]) << "record " << r;
    }

    // The stream stops and the encoder's mode polls: between polls the
    // bytes wait in the kernel again, without waking the console.
    comm.setInputmode(InputMode::Text);
    comm.setInputlength(0);
    comm.setOncommreceivethreshold(0);
    comm.input();
    const int polling = comm.readWakeUps();
    peer.write("LINE 1\r\n");
    waitUntilWaiting(8);
    EXPECT_EQ(comm.readWakeUps(), polling);
    EXPECT_EQ(comm.input().bytes, "LINE 1\r\n");
}

// A reply after the line has been quiet for a frame is read as it comes,
// not at the next frame: a single request keeps its latency, also right
// after a stream.
TEST_F(NetCommOverPty, AReplyAfterAQuietFrameIsReadAsItComes) {
    comm.setReadFrame(std::chrono::milliseconds(150));
    open();
    armFor(15);
    QList<QByteArray> reads;
    int pacedAtEvent = -1;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] {
        reads << comm.input().bytes;
        pacedAtEvent = comm.pacedReads();
    });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "on a line just opened" : "after a stream");
        if (round == 1) {
            reads.clear();
            for (int r = 0; r < 20; ++r) {
                peer.write(QByteArray(15, 'r'));
                settle(3);
            }
            ASSERT_TRUE(waitFor([&] { return reads.size() == 20; }));
            ASSERT_GT(comm.pacedReads(), 0) << "the stream was read once a frame";
            // A read that finds nothing ends reading once a frame.
            const int paced = comm.pacedReads();
            ASSERT_TRUE(waitFor([&] { return comm.pacedReads() > paced; }));
            settle(200);
            reads.clear();
        }
        const int paced = comm.pacedReads();
        peer.write(QByteArray(15, 'q'));
        ASSERT_TRUE(waitFor([&] { return reads.size() == 1; }));
        EXPECT_EQ(reads[0], QByteArray(15, 'q'));
        EXPECT_EQ(pacedAtEvent, paced) << "the reply waited for a frame";
    }
}

// A board that hangs up in the middle of a stream, while the port is read
// once a frame, is noticed all the same, once.
TEST_F(NetCommOverPty, APeerThatHangsUpWhileRecordsKeepComingIsNoticed) {
    comm.setReadFrame(std::chrono::milliseconds(50));
    open();
    armFor(15);
    int records = 0;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] {
        comm.input();
        ++records;
    });
    QSignalSpy lost(&comm, &NETComm::portLost);
    for (int r = 0; r < 30; ++r) {
        peer.write(QByteArray(15, 'h'));
        settle(3);
    }
    ASSERT_GT(comm.pacedReads(), 0);
    peer.hangUp();
    ASSERT_TRUE(waitFor([&] { return !lost.isEmpty(); }, 2000));
    settle(200);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(comm.isopen());
    EXPECT_GT(records, 0);
}

TEST_F(NetCommOverPty, TextModeKeepsBytesFrom0x80To0xFF) {
    open();
    QByteArray high;
    for (int b = 0x80; b <= 0xff; ++b)
        high.append(static_cast<char>(b));
    peer.write(high);
    waitUntilWaiting(high.size());
    const QString text = comm.input().text();
    ASSERT_EQ(text.size(), high.size());
    for (int i = 0; i < text.size(); ++i)
        EXPECT_EQ(text.at(i).unicode(), 0x80 + i);
}

// The kernel's share is counted without being read: the count leaves it
// where it is, and a read takes it all.
TEST_F(NetCommOverPty, InputcountCountsWhatTheKernelHoldsWithoutTakingIt) {
    open();
    peer.write("abc");
    ::usleep(20000); // in the kernel, no event loop turn yet
    EXPECT_EQ(comm.inputcount(), 3);
    EXPECT_EQ(comm.inputcount(), 3);
    EXPECT_EQ(comm.input().bytes, "abc");
    EXPECT_EQ(comm.inputcount(), 0);
}

TEST_F(NetCommOverPty, InputcountCountsWaitingBytesAndZeroDiscardsThem) {
    open();
    peer.write("hello");
    waitUntilWaiting(5);
    EXPECT_EQ(comm.inputcount(), 5);
    comm.setInputcount(0);
    EXPECT_EQ(comm.inputcount(), 0);
    peer.write("!");
    waitUntilWaiting(1);
    EXPECT_EQ(comm.input().bytes, "!") << "only what came after the discard";
}

// A byte the kernel holds, not yet seen by Qt, must not survive a flush and
// be taken as part of the next reply.
TEST_F(NetCommOverPty, AFlushRightAfterArrivalLeavesNothingForTheNextReply) {
    open();
    peer.write("stale");
    ::usleep(20000); // in the kernel, no event loop turn yet
    comm.setInputlength(0);
    comm.input();
    armFor(1);
    QList<QByteArray> reads;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { reads << comm.input().bytes; });
    peer.write("\x2a");
    ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    EXPECT_EQ(reads.first(), "\x2a");
}

// The same, with the bytes split between the control's buffer, Qt's and the
// kernel's: a discard leaves none of them for the next reply.
TEST_F(NetCommOverPty, DiscardingDropsWhatTheControlQtAndTheKernelHold) {
    open();
    peer.write("in the control");
    waitUntilWaiting(14);
    settle(30); // delivered into the control's buffer
    peer.write("in the kernel");
    ::usleep(20000);
    ASSERT_EQ(comm.inputcount(), 27);
    comm.setInputcount(0);
    EXPECT_EQ(comm.inputcount(), 0);
    armFor(1);
    QList<QByteArray> reads;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { reads << comm.input().bytes; });
    peer.write("\x2a");
    ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    EXPECT_EQ(reads.first(), "\x2a");
}

TEST_F(NetCommOverPty, OpeningDiscardsWhatWasSentBefore) {
    peer.write("from before");
    ::usleep(20000);
    open();
    settle(30);
    EXPECT_EQ(comm.inputcount(), 0);
}

TEST_F(NetCommOverPty, AClosedPortGivesNothingAndDoesNotFail) {
    open();
    peer.write("abc");
    waitUntilWaiting(3);
    comm.setIsopen(false);
    EXPECT_FALSE(comm.isopen());
    EXPECT_EQ(comm.inputcount(), 0);
    EXPECT_TRUE(comm.input().isEmpty());
    comm.setInputcount(0);
    comm.setOutput("x");
    EXPECT_TRUE(peer.readFor(50).isEmpty());
}

// RTS is set low after every open. A pseudo-terminal has no modem lines, so
// there that call fails; the port works on and nothing is lost.
TEST_F(NetCommOverPty, AModemLineCallThatFailsOnAPtyEndsNothing) {
    QSignalSpy lost(&comm, &NETComm::portLost);
    for (int round = 0; round < 2; ++round) {
        open();
        EXPECT_FALSE(comm.rtsenable());
        comm.setOutput("q");
        EXPECT_EQ(peer.readExactly(1), "q");
        armFor(1);
        QList<QByteArray> reads;
        const auto connection = QObject::connect(&comm, &NETComm::PortEvent, &comm,
                                                 [&] { reads << comm.input().bytes; });
        peer.write("a");
        ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
        EXPECT_EQ(reads.first(), "a");
        QObject::disconnect(connection);
        comm.setIsopen(false);
    }
    EXPECT_TRUE(lost.isEmpty());
    EXPECT_EQ(comm.readerRecoveries(), 0);
}

TEST_F(NetCommOverPty, ReopeningAfterCloseWorks) {
    open();
    comm.setIsopen(false);
    open();
    comm.setOutput("z");
    EXPECT_EQ(peer.readExactly(1), "z");
}

TEST_F(NetCommOverPty, APeerThatHangsUpIsReportedOnceAndThePortCloses) {
    open();
    QSignalSpy lost(&comm, &NETComm::portLost);
    peer.hangUp();
    ASSERT_TRUE(waitFor([&] { return lost.size() >= 1; }));
    settle(200);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_FALSE(comm.isopen());
    comm.setOutput("x"); // must not fail
}

TEST_F(NetCommOverPty, OpenFailuresSayWhy) {
    ASSERT_TRUE(comm.setCommport(2));
    OpenResult missing = comm.setIsopen(true);
    EXPECT_EQ(missing.failure, OpenFailure::NotFound);
    EXPECT_EQ(missing.device, "/dev/veltrane-no-such-device");
    EXPECT_FALSE(missing.reason.isEmpty());
    EXPECT_FALSE(comm.isopen());

    ASSERT_TRUE(comm.setCommport(5));
    OpenResult none = comm.setIsopen(true);
    EXPECT_EQ(none.failure, OpenFailure::NoDevice);
    EXPECT_TRUE(none.device.isEmpty());
    EXPECT_FALSE(comm.isopen());
}

TEST_F(NetCommOverPty, ADeviceHeldByAnotherPortIsBusy) {
    open();
    NETComm other([this](int) { return std::optional<QString>(peer.device()); });
    const OpenResult result = other.setIsopen(true);
    EXPECT_EQ(result.failure, OpenFailure::Busy) << result.reason.toStdString();
    EXPECT_FALSE(other.isopen());
    EXPECT_TRUE(comm.isopen());
}

// Counting and flushing while bytes stream in: a flush can take bytes Qt
// was already woken for, and its empty read must not look like a lost line.
TEST_F(NetCommOverPty, CountingAndFlushingWhileBytesStreamInNeverLosesTheLine) {
    open();
    QSignalSpy lost(&comm, &NETComm::portLost);
    qint64 counted = 0;
    for (int round = 0; round < 500 && lost.isEmpty(); ++round) {
        // A handler that counts runs in the same turn of the event loop as
        // Qt's own notification of the bytes.
        QMetaObject::invokeMethod(
            &comm, [&] { counted += comm.inputcount(); }, Qt::QueuedConnection);
        peer.write(QByteArray(15, static_cast<char>(round)));
        ::usleep(300);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        comm.setInputcount(0);
    }
    settle(50);
    EXPECT_TRUE(lost.isEmpty()) << "lost: "
                                << (lost.isEmpty() ? ""
                                                   : lost.at(0).at(0).toString().toStdString());
    EXPECT_TRUE(comm.isopen());
    EXPECT_GT(counted, 0);

    // And Qt still reads: a reply raises its event.
    comm.setInputcount(0);
    armFor(2);
    QList<QByteArray> reads;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { reads << comm.input().bytes; });
    peer.write("ok");
    ASSERT_TRUE(waitFor([&] { return !reads.isEmpty(); }));
    EXPECT_EQ(reads.first(), "ok");
}

// Qt 6.4 reports a read that finds nothing as an error chosen by whatever
// errno the thread left behind: EAGAIN, EIO or EBADF give a ResourceError,
// and Qt stops reading; anything else a ReadError. Such a read happens when
// the bytes Qt was woken for are gone by the time it reads: taken by another
// reader of the device, or by the console's own flush or read in a handler
// that ran earlier in the same turn of the event loop (queued calls come
// before the port's wake-up within a turn). The line is up all along, and
// must stay open and reading.
class ReadThatFindsNothing : public NetCommOverPty {
protected:
    // Bytes arrive; a queued handler takes them from the kernel's queue
    // before Qt, woken in the same turn, reads; it leaves `leftErrno`, as
    // the last call that failed before Qt's read would.
    void provoke(const std::function<void()>& take, int leftErrno) {
        // Bytes that come within a frame of the last are read at the next
        // frame, with Qt not listening; after a quiet frame Qt listens again.
        settle(int(3 * comm.readFrame().count()));
        peer.write("gone");
        ::usleep(20000); // in the kernel, no event loop turn yet
        QMetaObject::invokeMethod(
            &comm,
            [take, leftErrno] {
                take();
                errno = leftErrno;
            },
            Qt::QueuedConnection);
        QCoreApplication::processEvents();
    }
    // A reply still raises its event, and what the console writes goes out.
    void expectReading() {
        armFor(2);
        QList<QByteArray> reads;
        const auto connection = QObject::connect(&comm, &NETComm::PortEvent, &comm,
                                                 [&] { reads << comm.input().bytes; });
        peer.write("ok");
        EXPECT_TRUE(waitFor([&] { return !reads.isEmpty(); }, 2000)) << "Qt no longer reads";
        EXPECT_EQ(reads.value(0), "ok");
        QObject::disconnect(connection);
        comm.setOutput("w");
        EXPECT_EQ(peer.readExactly(1), "w");
    }
};

TEST_F(ReadThatFindsNothing, LeavesTheLineOpenAndReading) {
    struct Taker {
        const char* name;
        std::function<void()> take;
    };
    const Taker takers[] = {
        {"another reader of the device", [this] { peer.takeAtConsoleEnd(); }},
        {"the console's flush", [this] { comm.setInputcount(0); }},
        {"the console's read of all that waits",
         [this] {
             comm.setInputlength(0);
             comm.input();
         }},
    };
    struct Leftover {
        const char* name;
        int error;
        bool stopsQt; // Qt takes it for a ResourceError
    };
    const Leftover leftovers[] = {
        {"EAGAIN, as a read that found nothing leaves it", EAGAIN, true},
        {"EIO", EIO, true},
        {"ENOTTY, as a modem-line call on a pseudo-terminal leaves it", ENOTTY, false},
    };
    open();
    QSignalSpy lost(&comm, &NETComm::portLost);
    for (const Taker& taker : takers) {
        for (const Leftover& leftover : leftovers) {
            SCOPED_TRACE(std::string(taker.name) + ", errno " + leftover.name);
            const int errors = comm.spuriousErrors();
            const int recoveries = comm.readerRecoveries();
            provoke(taker.take, leftover.error);
            EXPECT_EQ(comm.spuriousErrors(), errors + 1) << "no empty read; the case shows nothing";
            EXPECT_EQ(comm.readerRecoveries(), recoveries + (leftover.stopsQt ? 1 : 0));
            expectReading();
            EXPECT_TRUE(comm.isopen());
        }
    }
    settle(50);
    EXPECT_TRUE(lost.isEmpty()) << lost.value(0).value(0).toString().toStdString();
}

// Where Qt cannot be asked to read again, the port is closed and opened
// again: same device, same settings, the control's buffer kept.
TEST_F(ReadThatFindsNothing, OtherwiseThePortIsReopenedKeepingTheControlsBuffer) {
    int asked = 0;
    comm.setReaderRestart([&](QSerialPort&) {
        ++asked;
        return false;
    });
    open();
    QSignalSpy lost(&comm, &NETComm::portLost);
    peer.write("kept");
    waitUntilWaiting(4);
    settle(30); // in the control's buffer now
    provoke([this] { peer.takeAtConsoleEnd(); }, EAGAIN);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(comm.readerRecoveries(), 1);
    EXPECT_TRUE(comm.isopen());
    EXPECT_EQ(comm.settings(), "57600,N,8,1");
    comm.setInputlength(4);
    EXPECT_EQ(comm.input().bytes, "kept");
    expectReading();
    EXPECT_TRUE(lost.isEmpty());
}

// Between two polls of the encoder's mode, the bytes that come wait in the
// kernel: Qt is not even woken for them. The next poll takes them all.
TEST_F(NetCommOverPty, BetweenPollsBytesWaitWithoutWakingTheConsole) {
    open();
    comm.setInputmode(InputMode::Text);
    comm.setInputlength(0);
    comm.setOncommreceivethreshold(0);
    EXPECT_EQ(comm.input().bytes, "") << "the first poll";
    for (int poll = 0; poll < 4; ++poll) {
        SCOPED_TRACE(testing::Message() << "poll " << poll);
        const int wakeUps = comm.readWakeUps();
        const QByteArray line = "LINE " + QByteArray::number(poll) + "\r\n";
        peer.write(line);
        waitUntilWaiting(int(line.size())); // the event loop runs meanwhile
        EXPECT_EQ(comm.readWakeUps(), wakeUps);
        EXPECT_EQ(comm.input().bytes, line);
    }
}

// In the encoder's mode nobody wants data events: a poll counts and reads
// every 50 ms, and between polls the bytes wait in the kernel rather than
// waking the console for each few. Everything still arrives, in order; a
// reply armed for afterwards raises its event; a hang-up is still reported.
TEST_F(NetCommOverPty, PollingWithoutEventsReadsEverythingAndStillHearsTheLine) {
    open();
    comm.setInputmode(InputMode::Text);
    comm.setInputlength(0);
    comm.setOncommreceivethreshold(0);
    QSignalSpy events(&comm, &NETComm::PortEvent);

    QByteArray sent;
    QByteArray read;
    for (int chunk = 0; chunk < 60; ++chunk) {
        const QByteArray bytes = QByteArray::number(chunk).rightJustified(4, '0') + "\r\n";
        peer.write(bytes);
        sent += bytes;
        settle(5);
        if (chunk % 8 == 7 && comm.inputcount() > 0)
            read += comm.input().bytes;
    }
    ASSERT_TRUE(waitFor([&] {
        if (comm.inputcount() > 0)
            read += comm.input().bytes;
        return read.size() >= sent.size();
    }));
    EXPECT_EQ(read, sent);
    EXPECT_TRUE(events.isEmpty());

    // Arming for a reply right after a poll: the reply raises its event.
    armFor(2);
    QList<QByteArray> replies;
    QObject::connect(&comm, &NETComm::PortEvent, &comm, [&] { replies << comm.input().bytes; });
    peer.write("ok");
    ASSERT_TRUE(waitFor([&] { return !replies.isEmpty(); }, 1000));
    EXPECT_EQ(replies.first(), "ok");

    // Polling again, then the board hangs up between two polls.
    comm.setInputmode(InputMode::Text);
    comm.setInputlength(0);
    comm.setOncommreceivethreshold(0);
    peer.write("x");
    settle(20);
    EXPECT_EQ(comm.input().bytes, "x");
    QSignalSpy lost(&comm, &NETComm::portLost);
    peer.write("yz");
    settle(20);
    peer.hangUp();
    EXPECT_TRUE(waitFor([&] { return !lost.isEmpty(); }, 2000));
    EXPECT_FALSE(comm.isopen());
}
