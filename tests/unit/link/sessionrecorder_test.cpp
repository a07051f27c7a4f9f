// Recording a session: what the file holds after the serial control has
// passed bytes both ways, dropped some, closed, lost its port; and what
// happens when the file cannot be written.
#include "link/memorycomm.h"
#include "link/netcomm.h"
#include "link/sessionrecorder.h"
#include "tests/support/capturefile.h"
#include "tests/support/ptypeer.h"
#include "tests/support/wait.h"
#include "wire/capture.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::PtyPeer;
using veltrane::test::readCapture;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// A file that cannot be opened reads as empty, so a caller that polls for some content simply
// tries again.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each event as a short line: its kind, then its bytes as text or its words.
QStringList lines(const capture::Capture& c) {
    QStringList out;
    for (const capture::Event& e : c.events) {
        // Views the event's bytes without copying them. fromLatin1() below then turns each byte
        // into one character, so bytes above 0x7F keep their place in the text.
        const QByteArray bytes(reinterpret_cast<const char*>(e.bytes.data()),
                               qsizetype(e.bytes.size()));
        switch (e.kind) {
        case capture::Kind::Open:
            // The settings stand before the device, as in "open Comm2 57600,N,8,1 memory:2".
            out << QString::fromStdString("open " + e.port.entry + " " + e.settings + " " +
                                          e.port.device);
            break;
        case capture::Kind::Close:
            out << "close";
            break;
        case capture::Kind::Lost:
            out << QString::fromStdString("lost " + e.text);
            break;
        case capture::Kind::ToBoard:
            out << "to " + QString::fromLatin1(bytes);
            break;
        case capture::Kind::FromBoard:
            out << "from " + QString::fromLatin1(bytes);
            break;
        case capture::Kind::Dropped:
            out << QString::fromStdString("drop " + std::string(capture::dropName(e.reason)) +
                                          " ") +
                       QString::fromLatin1(bytes);
            break;
        case capture::Kind::End:
            out << "end";
            break;
        }
    }
    return out;
}

class SessionRecorderTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const char* name = "session.capture") const { return dir.filePath(name); }

    // The order of these members matters: the recorder is built on comm, so it has to come after
    // it. Destruction runs the other way round, so the recorder goes first and the folder with its
    // file last.
    QTemporaryDir dir;
    MemoryComm comm;
    SessionRecorder recorder{comm, QStringLiteral("veltrane"), QStringLiteral("1.1.0")};
};

} // namespace

// The port is open before the recording starts, so it stands in the header and the events begin
// with the first bytes, without an "open" line.
TEST_F(SessionRecorderTest, KeepsEveryByteBothWaysAndEveryDropWithItsReason) {
    comm.setCommport(3);
    // Room for 6 bytes is what makes the second of two unread replies overflow: "def" and "ghijk"
    // are 3 + 5 = 8. The older reply is dropped whole, not just the 2 bytes too many.
    comm.setInputbuffersize(6);
    ASSERT_TRUE(comm.setIsopen(true).ok());
    // start() gives back a reason when it fails, so an empty optional means the recording runs.
    ASSERT_FALSE(recorder.start(path()));
    EXPECT_TRUE(recorder.recording());

    comm.setOutput("05");
    comm.arriveNow("abc");
    comm.flushInput();
    comm.setInputmode(InputMode::Binary);
    comm.setInputlength(3);
    comm.arriveNow("def");
    comm.arriveNow("ghijk"); // 8 waiting for 6: the oldest reply gives way
    // Emptying the input through its count is recorded as "discard", which keeps it apart from the
    // "flush" of flushInput().
    comm.setInputcount(0);
    comm.arriveNow("pqr");
    EXPECT_EQ(comm.input().bytes, "pqr"); // handed over: no drop line
    // Makes the gap that the time check at the end measures.
    settle(60);
    // Bytes held in the device are not yet in the file. The flush brings them in first, so "from
    // lm" is written before "drop flush lm".
    comm.holdInDevice("lm");
    comm.flushInput(); // what the device holds comes in to be dropped
    comm.arriveNow("no");
    // "no" is still unread here, so closing records it as dropped before the "close" line itself.
    comm.setIsopen(false);
    recorder.stop();
    EXPECT_FALSE(recorder.recording());

    const capture::Capture c = readCapture(path());
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.header.program, "veltrane");
    EXPECT_EQ(c.header.version, "1.1.0");
    EXPECT_EQ(c.header.port, (capture::Port{"Comm3", "memory:3"}));
    EXPECT_EQ(c.header.settings, "57600,N,8,1") << "the settings without their blanks";
    EXPECT_EQ(lines(c),
              (QStringList{"to 05", "from abc", "drop flush abc", "from def", "from ghijk",
                           "drop overflow def", "drop discard ghijk", "from pqr", "from lm",
                           "drop flush lm", "from no", "drop close no", "close", "end"}));
    // The pause before "lm" shows in the times; no time goes back.
    ASSERT_EQ(c.events.size(), 14u);
    // Event 7 is "from pqr" and event 8 "from lm", with the 60 ms wait between them. Asking for
    // 50,000 microseconds leaves some slack for the timers.
    EXPECT_GE(c.events[8].micros - c.events[7].micros, 50'000);
}

// Starting needs no open port. Each later open writes its own line with port, settings and device,
// so one file can hold sessions on different ports, here Comm2 and then Comm5.
TEST_F(SessionRecorderTest, StartedWhileClosedItRecordsFromTheNextOpenAndGoesOnAfterAClose) {
    ASSERT_FALSE(recorder.start(path()));
    comm.setOutput("ignored"); // closed: nothing is sent, nothing recorded
    comm.setCommport(2);
    ASSERT_TRUE(comm.setSettings("57600,N,8,1"));
    ASSERT_TRUE(comm.setIsopen(true).ok());
    comm.setOutput("1");
    comm.setIsopen(false);
    comm.setCommport(5);
    ASSERT_TRUE(comm.setIsopen(true).ok());
    comm.setOutput("2");
    recorder.stop();

    const capture::Capture c = readCapture(path());
    EXPECT_FALSE(c.header.port.has_value()) << "no port was open at the start";
    EXPECT_EQ(c.header.settings, "57600,N,8,1");
    EXPECT_EQ(lines(c), (QStringList{"open Comm2 57600,N,8,1 memory:2", "to 1", "close",
                                     "open Comm5 57600,N,8,1 memory:5", "to 2", "end"}));
}

TEST_F(SessionRecorderTest, ALostPortEndsTheRecordingWithItsReasonAndComplete) {
    ASSERT_TRUE(comm.setIsopen(true).ok());
    // Both spies are attached before the start, so a signal sent at any time during the recording
    // is counted.
    QSignalSpy stopped(&recorder, &SessionRecorder::stopped);
    QSignalSpy failed(&recorder, &SessionRecorder::failed);
    ASSERT_FALSE(recorder.start(path()));
    comm.setOutput("34");
    comm.vanish(QStringLiteral("Input/output error"));
    // The loss is waited for with the event loop running, as the port need not be closed by the
    // time vanish() returns.
    ASSERT_TRUE(waitFor([&] { return !comm.isopen(); }));
    EXPECT_FALSE(recorder.recording());
    ASSERT_TRUE(waitFor([&] { return stopped.size() == 1; }));
    EXPECT_EQ(stopped.at(0).at(0).toString(), path());
    settle(20);
    // With no tap left on the control, the bytes of the session opened next have no way into the
    // recorder.
    EXPECT_EQ(comm.tap(), nullptr);

    // A later session is not part of it.
    ASSERT_TRUE(comm.setIsopen(true).ok());
    comm.setOutput("37");
    settle(20);
    EXPECT_EQ(stopped.size(), 1);
    EXPECT_TRUE(failed.isEmpty());

    const capture::Capture c = readCapture(path());
    EXPECT_TRUE(c.complete());
    // "lost" takes the place of "close", and the end line still follows, which is why the capture
    // counts as complete.
    EXPECT_EQ(lines(c), (QStringList{"to 34", "lost Input/output error", "end"}));
}

TEST_F(SessionRecorderTest, ItsLinesReachTheFileWhileItRuns) {
    ASSERT_TRUE(comm.setIsopen(true).ok());
    ASSERT_FALSE(recorder.start(path()));
    comm.setOutput("37");
    // The file holds bytes as hex digits: 'x' is 0x78 and 'y' is 0x79, hence the "7879" waited for
    // below.
    comm.arriveNow("xy");
    // No stop: what a crash would leave is there once the flush is due.
    ASSERT_TRUE(waitFor([&] { return fileBytes(path()).endsWith(" from 7879\n"); }))
        << fileBytes(path()).constData();
    const capture::Capture c = readCapture(path());
    EXPECT_FALSE(c.complete()) << "still running: no end line yet";
    EXPECT_EQ(lines(c), (QStringList{"to 37", "from xy"}));
}

// The rows fail at different steps: the first two when the file is opened, the last when the
// header is written. In each case start() itself must report the reason and leave no tap behind,
// or the next row would begin with a recorder half attached.
TEST_F(SessionRecorderTest, AFileThatCannotBeOpenedGivesItsReasonAndNothingIsRecorded) {
    struct Row {
        QString path;
        const char* says;
    };
    const Row rows[] = {
        {dir.filePath("no/such/folder/x.capture"), "No such file or directory"},
        {dir.path(), "Is a directory"},
        // Opens, but the header cannot be written; the device stays.
        {QStringLiteral("/dev/full"), "No space left on device"},
    };
    ASSERT_TRUE(comm.setIsopen(true).ok());
    for (const Row& row : rows) {
        const std::optional<QString> reason = recorder.start(row.path);
        ASSERT_TRUE(reason.has_value()) << row.path.toStdString();
        EXPECT_TRUE(reason->contains(QLatin1String(row.says)))
            << row.path.toStdString() << ": " << reason->toStdString();
        EXPECT_FALSE(recorder.recording());
        EXPECT_EQ(comm.tap(), nullptr);
    }
    // A failed start must not create the missing folders, nor remove a path that was there before
    // it, such as a device node.
    EXPECT_FALSE(QFile::exists(rows[0].path));
    EXPECT_TRUE(QFile::exists(QStringLiteral("/dev/full")));
}

// A disk that fills up while the recording runs: the size limit of the
// process stands for it.
TEST_F(SessionRecorderTest, AWriteThatFailsEndsTheRecordingCutShortAndSaysSoOnce) {
    ASSERT_TRUE(comm.setIsopen(true).ok());
    QSignalSpy stopped(&recorder, &SessionRecorder::stopped);
    QSignalSpy failed(&recorder, &SessionRecorder::failed);
    ASSERT_FALSE(recorder.start(path()));

    const QByteArray record(15, 'r');
    {
        // The limit is the present size plus 4000 bytes, so the header is already written and the
        // failure falls among the events. The object lives in this block alone, and the checks
        // after it run once it is gone.
        const veltrane::test::FileSizeLimit full(fileBytes(path()).size() + 4000);
        ASSERT_TRUE(full.isSet());
        // Each record takes 30 hex digits besides its time and kind, so 4000 bytes are used up
        // after little more than 100 of them. The bound of 400 ends the loop should no failure be
        // noticed.
        for (int i = 0; i < 400 && recorder.recording(); ++i) {
            comm.arriveNow(record);
            // Runs the event loop between records, so that pending writes and their failure can be
            // handled.
            settle(2);
        }
        ASSERT_TRUE(waitFor([&] { return !failed.isEmpty(); }));
    }

    EXPECT_FALSE(recorder.recording());
    for (int i = 0; i < 20; ++i)
        comm.arriveNow(record);
    // Neither the bytes that arrive after the failure nor this stop may report anything more: one
    // failed signal and no stopped signal.
    recorder.stop();
    settle(20);
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(failed.at(0).at(0).toString(), path());
    EXPECT_TRUE(failed.at(0).at(1).toString().contains(QLatin1String("too large")))
        << failed.at(0).at(1).toString().toStdString();
    EXPECT_TRUE(stopped.isEmpty()) << "a recording cut short is not reported as finished";
    EXPECT_EQ(comm.tap(), nullptr);
    // The missing end line is how a reader tells that the recording was cut short.
    EXPECT_FALSE(readCapture(path()).complete());
}

// Over a real pseudo-terminal the recording holds what crossed the line,
// both ways, in order; a hang-up ends it complete.
TEST(SessionRecorderOverPty, HoldsWhatCrossedTheLineAndEndsOnAHangUp) {
    // The control's port lookup captures peer by reference, so peer is declared first and outlives
    // it.
    PtyPeer peer;
    ASSERT_TRUE(peer.isValid());
    QTemporaryDir dir;
    // Whatever Comm number is asked for, the lookup gives the pseudo-terminal's device.
    NETComm comm([&peer](int) { return std::optional<QString>(peer.device()); });
    comm.setCommport(4);
    // Nothing is read until all 512 bytes have been sent, so the buffer has to hold them all
    // without overflowing.
    comm.setBuffersize(2048);
    ASSERT_TRUE(comm.setSettings("57600,N,8,1"));
    SessionRecorder recorder(comm, QStringLiteral("veltrane"), QStringLiteral("1.1.0"));
    const QString file = dir.filePath("pty.capture");
    // Started before the open, so the port appears as the first event and the header has none.
    ASSERT_FALSE(recorder.start(file));
    ASSERT_TRUE(comm.setIsopen(true).ok());

    QByteArray fromBoard;
    // As 7 and 256 share no factor, 512 steps go through every byte value twice, among them NUL,
    // CR, LF and the control characters a terminal might otherwise alter.
    for (int i = 0; i < 512; ++i)
        fromBoard += char(i * 7);
    QByteArray toBoard;
    for (int i = 0; i < 8; ++i) {
        // The bytes 0x80 to 0x87 all have the top bit set, which a line that is not 8-bit clean
        // would lose.
        const QByteArray out(1, char(0x80 + i));
        comm.setOutput(out);
        toBoard += out;
        peer.write(fromBoard.mid(i * 64, 64));
        settle(5);
    }
    EXPECT_EQ(peer.readExactly(toBoard.size()), toBoard);
    QByteArray read;
    // One read may return just part of the bytes, so they are gathered until the full count is
    // there.
    ASSERT_TRUE(waitFor([&] {
        read += comm.input().bytes;
        return read.size() >= fromBoard.size();
    }));
    EXPECT_EQ(read, fromBoard);
    QSignalSpy stopped(&recorder, &SessionRecorder::stopped);
    peer.hangUp();
    ASSERT_TRUE(waitFor([&] { return stopped.size() == 1; }));

    const capture::Capture c = readCapture(file);
    EXPECT_TRUE(c.complete());
    EXPECT_FALSE(c.header.port.has_value());
    ASSERT_FALSE(c.events.empty());
    EXPECT_EQ(c.events[0].kind, capture::Kind::Open);
    EXPECT_EQ(c.events[0].port, (capture::Port{"Comm4", peer.device().toStdString()}));
    // How the bytes are split into events depends on timing, so each direction is joined before it
    // is compared.
    QByteArray sent, received;
    for (const capture::Event& e : c.events) {
        const QByteArray bytes(reinterpret_cast<const char*>(e.bytes.data()),
                               qsizetype(e.bytes.size()));
        if (e.kind == capture::Kind::ToBoard)
            sent += bytes;
        else if (e.kind == capture::Kind::FromBoard)
            received += bytes;
    }
    EXPECT_EQ(sent, toBoard);
    EXPECT_EQ(received, fromBoard);
    // Guards the index below: size() is unsigned, and size() - 2 would wrap round on a shorter
    // list.
    ASSERT_GE(c.events.size(), 3u);
    EXPECT_EQ(c.events[c.events.size() - 2].kind, capture::Kind::Lost);
}
