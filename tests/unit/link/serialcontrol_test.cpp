// The serial control's contract, checked on the in-memory line: what the
// console relies on (events counted on our own buffer, reads that take at
// most inputlength, discards, the bound, a closed port) holds whatever
// device is behind it.
#include "link/memorycomm.h"
#include "tests/support/wait.h"

#include <QSignalSpy>
#include <QTimer>
#include <gtest/gtest.h>

using veltrane::CommInput;
using veltrane::InputMode;
using veltrane::MemoryComm;
using veltrane::OpenFailure;
using veltrane::OpenResult;
using veltrane::test::settle;
using veltrane::test::waitFor;

namespace {

// Gives 15 consecutive byte values from first up, so record(0), record(15) and record(30) have no
// byte in common and a shifted, merged or swapped record cannot compare equal.
QByteArray record(char first) {
    QByteArray r(15, '\0');
    for (int i = 0; i < 15; ++i)
        r[i] = static_cast<char>(first + i);
    return r;
}

// A control set up as the console sets it up for scan records: 15 bytes
// whole, an event each.
void armForRecords(MemoryComm& comm) {
    comm.setInputlength(15);
    comm.setOncommreceivethreshold(15);
    comm.setInputmode(InputMode::Binary);
}

// Collects what each PortEvent handler reads, as the dispatcher would.
struct Reader {
    MemoryComm& comm;
    QList<QByteArray> reads;
    QList<int> codes;
    explicit Reader(MemoryComm& c) : comm(c) {
        // The connection ends with comm, not with the Reader whose address the lambda holds, so no
        // event may be raised once the reader is gone. The tests declare the reader after its line
        // for that reason.
        QObject::connect(&comm, &MemoryComm::PortEvent, &comm, [this] {
            // The code is noted for every event, but input is taken only for kEvReceive, so a test
            // can tell an event that was heard from one that led to a read.
            codes << comm.eventcode();
            if (comm.eventcode() == MemoryComm::kEvReceive)
                reads << comm.input().bytes;
        });
    }
};

// Each test starts with a port opened on the default settings alone. If that open fails, the fatal
// assertion in SetUp keeps the test body from running.
class SerialControlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(comm.setIsopen(true).ok()); }
    // With length and threshold both n, each receive event finds at least n bytes and its read
    // takes exactly n. The length is set first because setting the threshold can itself lead to an
    // event, whose read then depends on the length.
    void armFor(int n) {
        comm.setInputlength(n);
        comm.setOncommreceivethreshold(n);
        comm.setInputmode(InputMode::Binary);
    }
    MemoryComm comm;
};

} // namespace

// Opened as it starts, nothing set up: the console's line on Comm1; bytes
// that arrive raise no event and wait, NUL bytes kept, up to the input
// buffer's 32000; one read takes everything waiting, as text.
TEST(SerialControlSettings, OpenedAsItStartsItRunsTheLineAndReadsEverythingAsTextWithoutEvents) {
    MemoryComm comm;
    QSignalSpy events(&comm, &MemoryComm::PortEvent);
    EXPECT_FALSE(comm.isopen());
    EXPECT_EQ(comm.commport(), 1);
    ASSERT_TRUE(comm.setIsopen(true).ok());
    EXPECT_EQ(comm.lastLine.baud, 57600);
    EXPECT_EQ(comm.lastLine.dataBits, 8);
    EXPECT_EQ(comm.lastLine.parity, veltrane::Parity::None);
    EXPECT_EQ(comm.lastLine.stopBits, veltrane::StopBits::One);

    const QByteArray line("ENC 1\0X\n", 9);
    comm.feed(line);
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() == line.size(); }));
    const CommInput read = comm.input();
    EXPECT_EQ(read.mode, InputMode::Text);
    EXPECT_EQ(read.bytes, line);
    EXPECT_EQ(comm.inputcount(), 0);

    QByteArray lines;
    for (int i = 0; i < 4000; ++i)
        lines += "ENC line\n"; // 36000 bytes
    comm.feed(lines);
    ASSERT_TRUE(waitFor([&] { return comm.inputcount() > 0; }));
    settle(20);
    EXPECT_LE(comm.inputcount(), 32000);
    EXPECT_GT(comm.inputcount(), 32000 - 9);
    EXPECT_EQ(events.count(), 0);
}

TEST(SerialControlSettings, OpensWithTheParsedSettingsAndRefusesChangesWhileOpen) {
    MemoryComm comm;
    EXPECT_TRUE(comm.setCommport(3));
    comm.setBuffersize(2048);
    EXPECT_TRUE(comm.setSettings("57600,N,8,1"));
    ASSERT_TRUE(comm.setIsopen(true).ok());
    // lastLine holds what the device was opened with, so these checks show that the text was
    // parsed and also passed on: N became Parity::None and the last 1 became StopBits::One.
    EXPECT_EQ(comm.lastLine.baud, 57600);
    EXPECT_EQ(comm.lastLine.dataBits, 8);
    EXPECT_EQ(comm.lastLine.parity, veltrane::Parity::None);
    EXPECT_EQ(comm.lastLine.stopBits, veltrane::StopBits::One);

    // Both values would be accepted on a closed port; only the open state makes them fail, and the
    // port number must remain the 3 it was opened with.
    EXPECT_FALSE(comm.setCommport(4));
    EXPECT_FALSE(comm.setSettings("9600,E,7,2"));
    EXPECT_EQ(comm.commport(), 3);
    EXPECT_EQ(comm.buffersize(), 2048);
}

TEST(SerialControlSettings, RefusesPortNumbersOutsideOneToEightAndBadSettings) {
    MemoryComm comm;
    // 0 and 9 are the nearest numbers outside the range. A refused setting must also leave the
    // former one in force, which the last check reads back.
    EXPECT_FALSE(comm.setCommport(0));
    EXPECT_FALSE(comm.setCommport(9));
    EXPECT_FALSE(comm.setSettings("fast"));
    EXPECT_EQ(comm.settings(), "57600, N, 8, 1");
}

TEST(SerialControlSettings, AFailedOpenIsReportedAsAValueAndLeavesThePortClosed) {
    MemoryComm comm;
    // The refusal set here must come back in the return value with its own device name, so the
    // caller can tell the user which device failed and why.
    comm.refuseOpen = {OpenFailure::NotFound, "/dev/ttyUSB7", "No such file or directory"};
    const auto result = comm.setIsopen(true);
    EXPECT_FALSE(result.ok());
    EXPECT_EQ(result.failure, OpenFailure::NotFound);
    EXPECT_EQ(result.device, "/dev/ttyUSB7");
    EXPECT_FALSE(comm.isopen());
}

// A device that opens later (a port on another machine): between asking and
// the outcome the port is neither open nor closed.
TEST(SerialControlPendingOpen, WhilePendingNothingIsSentReadOrChanged) {
    MemoryComm comm;
    comm.openLater = true;
    QSignalSpy finished(&comm, &MemoryComm::openFinished);
    const auto result = comm.setIsopen(true);
    // ok() is already true while the open is pending, as nothing has failed yet. Callers must look
    // at pending or isopen() before they treat the port as usable.
    EXPECT_TRUE(result.ok());
    EXPECT_TRUE(result.pending);
    EXPECT_EQ(result.device, "memory:1");
    EXPECT_FALSE(comm.isopen());
    EXPECT_TRUE(comm.openPending());

    // Output given now is dropped, and bytes that arrive now are not counted. The settle gives the
    // event loop time to deliver them, so the zero below is not just a matter of checking too
    // soon.
    comm.setOutput("x");
    EXPECT_TRUE(comm.written.isEmpty());
    comm.feed("early");
    settle(20);
    EXPECT_EQ(comm.inputcount(), 0);
    EXPECT_TRUE(comm.input().isEmpty());
    EXPECT_FALSE(comm.setCommport(2));
    EXPECT_FALSE(comm.setSettings("9600,N,8,1"));
    EXPECT_TRUE(comm.setIsopen(true).pending) << "asking again changes nothing";
    // The second request reports the same pending state without asking the device again, hence one
    // open and still no outcome signal.
    EXPECT_EQ(comm.opens, 1);
    EXPECT_TRUE(finished.isEmpty());
}

TEST(SerialControlPendingOpen, TheOutcomeComesOnceAndSetsIsopen) {
    struct Case {
        const char* name;
        OpenResult outcome;
        bool open;
    };
    const Case cases[] = {
        {"success", {OpenFailure::None, "memory:1", {}}, true},
        {"failure",
         {OpenFailure::Unreachable, "rfc2217://labhost:3001", "connection refused"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryComm comm;
        comm.openLater = true;
        QSignalSpy finished(&comm, &MemoryComm::openFinished);
        ASSERT_TRUE(comm.setIsopen(true).pending);
        comm.completeOpen(c.outcome);
        comm.completeOpen(c.outcome); // a device that reports twice is heard once
        ASSERT_EQ(finished.size(), 1);
        // The spy keeps signal arguments as QVariant, so the result has to be taken out by type.
        // Its pending flag must be false, since this is the final outcome.
        const auto got = finished.first().at(0).value<OpenResult>();
        EXPECT_EQ(got.failure, c.outcome.failure);
        EXPECT_EQ(got.reason, c.outcome.reason);
        EXPECT_FALSE(got.pending);
        EXPECT_EQ(comm.isopen(), c.open);
        EXPECT_FALSE(comm.openPending());
        // A write shows the real state behind isopen(): after success the x reaches the line,
        // after failure nothing does.
        comm.setOutput("x");
        EXPECT_EQ(comm.written, c.open ? "x" : "");
    }
}

TEST(SerialControlPendingOpen, ClosingWhilePendingCancelsWithoutAnOutcome) {
    MemoryComm comm;
    comm.openLater = true;
    QSignalSpy finished(&comm, &MemoryComm::openFinished);
    ASSERT_TRUE(comm.setIsopen(true).pending);
    comm.setIsopen(false);
    EXPECT_FALSE(comm.openPending());
    EXPECT_TRUE(comm.setCommport(2)) << "closed again";
    // The device answers after the cancel. Were this late success taken, a port that the user had
    // closed would open by itself.
    comm.completeOpen({OpenFailure::None, "memory:1", {}});
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_FALSE(comm.isopen());
}

TEST_F(SerialControlTest, TwoRecordsInOneDeliveryGiveTwoEvents) {
    Reader reader(comm);
    armFor(15);
    // One delivery brings 30 bytes against a threshold of 15. The first read leaves 15, which
    // reaches the threshold again, so a second event must follow although no new bytes arrive.
    comm.feed(record(0) + record(15));
    ASSERT_TRUE(waitFor([&] { return reader.reads.size() == 2; }));
    EXPECT_EQ(reader.reads[0], record(0));
    EXPECT_EQ(reader.reads[1], record(15));
    // Leaves time for a wrong third event to show up before the count is checked again.
    settle(20);
    EXPECT_EQ(reader.reads.size(), 2);
    EXPECT_EQ(comm.inputcount(), 0);
}

// However the line splits the bytes, the same records come out, one per event.
TEST_F(SerialControlTest, RecordsSplitAtEveryPointGiveTheSameEvents) {
    const QByteArray stream = record(0) + record(15) + record(30);
    for (int cut = 1; cut < stream.size(); ++cut) {
        MemoryComm line;
        ASSERT_TRUE(line.setIsopen(true).ok());
        armForRecords(line);
        Reader reader(line);
        line.feed(stream.left(cut));
        settle(2);
        line.feed(stream.mid(cut));
        ASSERT_TRUE(waitFor([&] { return reader.reads.size() == 3; })) << "cut at " << cut;
        EXPECT_EQ(reader.reads, (QList<QByteArray>{record(0), record(15), record(30)}))
            << "cut at " << cut;
    }
}

// The records one read brings are handed on in one go, one handler after
// the other, each to its end; what a handler does decides what the rest of
// them give.
TEST(SerialControlDelivery, WhatAHandlerDoesDecidesWhatTheRestOfAReadGives) {
    QList<QByteArray> singleBytes;
    for (const char b : record(15) + record(30))
        singleBytes << QByteArray(1, b);
    struct Case {
        const char* name;
        std::function<void(MemoryComm&)> first; // in the first handler, after its read
        QList<QByteArray> after;                // what the next handlers read
    };
    const Case cases[] = {
        {"nothing", [](MemoryComm&) {}, {record(15), record(30)}},
        {"armed for single bytes",
         [](MemoryComm& c) {
             c.setInputlength(1);
             c.setOncommreceivethreshold(1);
         },
         singleBytes},
        {"a longer reply awaited",
         [](MemoryComm& c) {
             c.setInputlength(30);
             c.setOncommreceivethreshold(30);
         },
         {record(15) + record(30)}},
        {"no events wanted", [](MemoryComm& c) { c.setOncommreceivethreshold(0); }, {}},
        {"a discard", [](MemoryComm& c) { c.setInputcount(0); }, {}},
        {"a flush before a request", [](MemoryComm& c) { c.flushInput(); }, {}},
        {"a wait for quiet",
         [](MemoryComm& c) {
             c.settle(std::chrono::milliseconds(5), std::chrono::milliseconds(100), [](bool) {});
         },
         {}},
        {"the port closed", [](MemoryComm& c) { c.setIsopen(false); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryComm comm;
        ASSERT_TRUE(comm.setIsopen(true).ok());
        armForRecords(comm);
        QList<QByteArray> reads;
        int depth = 0;
        int deepest = 0;
        QObject::connect(&comm, &MemoryComm::PortEvent, &comm, [&] {
            deepest = std::max(deepest, ++depth);
            reads << comm.input().bytes;
            if (reads.size() == 1)
                c.first(comm);
            --depth;
        });
        comm.arriveNow(record(0) + record(15) + record(30));
        EXPECT_TRUE(reads.isEmpty()) << "never from inside the device's hand-over";
        settle(30);
        ASSERT_FALSE(reads.isEmpty());
        EXPECT_EQ(reads.first(), record(0));
        EXPECT_EQ(reads.mid(1), c.after);
        EXPECT_EQ(deepest, 1);
    }
}

// A handler's own read or count can move bytes the device holds into the
// control; their event comes after that handler, never inside it.
TEST_F(SerialControlTest, BytesHandedOverInsideAHandlerComeAsTheNextEvent) {
    armFor(15);
    QList<QByteArray> reads;
    int depth = 0;
    int deepest = 0;
    QObject::connect(&comm, &MemoryComm::PortEvent, &comm, [&] {
        deepest = std::max(deepest, ++depth);
        reads << comm.input().bytes;
        comm.inputcount(); // this device counts by taking what it holds
        --depth;
    });
    comm.holdInDevice(record(15) + record(30));
    comm.arriveNow(record(0));
    ASSERT_TRUE(waitFor([&] { return reads.size() == 3; }));
    EXPECT_EQ(reads, (QList<QByteArray>{record(0), record(15), record(30)}));
    EXPECT_EQ(deepest, 1);
}

// Records that came together cost one turn of the event loop, not one each;
// a backlog of many still lets other work in between.
TEST_F(SerialControlTest, AReadsRecordsAreHandledInOneTurnAndABacklogLetsOthersIn) {
    struct Case {
        const char* name;
        int records;
        bool allBeforeOthers;
    };
    const Case cases[] = {
        {"a frame's worth", 10, true},
        {"a long backlog", 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryComm line;
        ASSERT_TRUE(line.setIsopen(true).ok());
        armForRecords(line);
        QList<QByteArray> reads;
        qsizetype readsWhenOthersRan = -1;
        QObject::connect(&line, &MemoryComm::PortEvent, &line, [&] {
            reads << line.input().bytes;
            if (reads.size() == 1)
                QMetaObject::invokeMethod(
                    &line, [&] { readsWhenOthersRan = reads.size(); }, Qt::QueuedConnection);
        });
        QByteArray backlog;
        for (int r = 0; r < c.records; ++r)
            backlog += record(char(r));
        line.arriveNow(backlog);
        ASSERT_TRUE(waitFor([&] { return reads.size() == c.records; }));
        for (int r = 0; r < c.records; ++r)
            ASSERT_EQ(reads[r], record(char(r))) << "record " << r;
        ASSERT_GE(readsWhenOthersRan, 1);
        if (c.allBeforeOthers)
            EXPECT_EQ(readsWhenOthersRan, c.records);
        else
            EXPECT_LT(readsWhenOthersRan, c.records);
    }
}

TEST_F(SerialControlTest, NoEventBeforeTheThresholdIsReachedNorWithThresholdZero) {
    Reader reader(comm);
    armFor(15);
    // 14 bytes are one short of the threshold. They stay in the buffer, so together with the 40
    // sent later the count is 54.
    comm.feed(record(0).left(14));
    settle(20);
    EXPECT_TRUE(reader.reads.isEmpty());
    comm.setOncommreceivethreshold(0);
    comm.feed(QByteArray(40, 'x'));
    settle(20);
    EXPECT_TRUE(reader.reads.isEmpty());
    EXPECT_EQ(comm.inputcount(), 54);
}

TEST_F(SerialControlTest, ArmingForBytesThatAlreadyWaitRaisesTheEvent) {
    Reader reader(comm);
    // All 256 bytes are in before the threshold is set and no further delivery follows, so the
    // arming itself must notice them or the reader would wait forever.
    comm.feed(QByteArray(256, '\x11'));
    settle(10);
    armFor(256);
    ASSERT_TRUE(waitFor([&] { return reader.reads.size() == 1; }));
    EXPECT_EQ(reader.reads[0].size(), 256);
}

TEST_F(SerialControlTest, BinaryReadTakesAtMostInputlengthAndLeavesTheRest) {
    comm.feed("abcdef");
    settle(10);
    comm.setInputmode(InputMode::Binary);
    comm.setInputlength(4);
    CommInput first = comm.input();
    EXPECT_EQ(first.mode, InputMode::Binary);
    EXPECT_EQ(first.bytes, "abcd");
    EXPECT_EQ(comm.inputcount(), 2);
    // Length 0 lifts the limit of 4, so this read takes the two bytes left. The read after it
    // finds nothing and gives empty bytes.
    comm.setInputlength(0);
    EXPECT_EQ(comm.input().bytes, "ef");
    EXPECT_EQ(comm.input().bytes, "");
}

TEST_F(SerialControlTest, TextModeKeepsEveryByteOneCharacterEach) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(static_cast<char>(b));
    comm.feed(all);
    settle(10);
    const CommInput in = comm.input();
    ASSERT_EQ(in.mode, InputMode::Text);
    // Each byte must become the character with the same code, 0 to 255. A zero byte must not end
    // the text, and decoding as UTF-8 would fail from 128 up, where single bytes are not valid
    // characters.
    const QString text = in.text();
    ASSERT_EQ(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text.at(b).unicode(), b);
}

TEST_F(SerialControlTest, WaitingIncludesWhatTheDeviceHoldsAndAFlushDiscardsIt) {
    comm.feed("12");
    settle(10);
    comm.holdInDevice("345");
    // Two bytes in our buffer and three in the device count as five. The read below must put the
    // device's bytes behind ours, or the order of arrival would be lost.
    EXPECT_EQ(comm.inputcount(), 5);
    comm.holdInDevice("6");
    comm.setInputlength(0);
    EXPECT_EQ(comm.input().bytes, "123456");
    EXPECT_EQ(comm.inputcount(), 0);
}

TEST_F(SerialControlTest, SettingInputcountToZeroDiscardsOursAndTheDevicesBytes) {
    comm.feed("stale");
    settle(10);
    comm.holdInDevice("more");
    // Clearing only our own buffer would leave "more" in the device, and it would turn up in the
    // next count or read.
    comm.setInputcount(0);
    EXPECT_EQ(comm.inputcount(), 0);
    comm.setInputlength(0);
    EXPECT_TRUE(comm.input().isEmpty());
}

// A full buffer gives way at its oldest end, in whole replies of the armed
// length (whole lines in text mode): what is kept starts where a reply
// starts, and the newest bytes are the ones kept.
struct OverflowCase {
    const char* name;
    InputMode mode;
    int length; // the read length armed for
    QList<QByteArray> chunks;
    QByteArray kept;
    std::uint64_t droppedBytes;
    std::uint64_t droppedReplies;
};

class SerialControlOverflow : public ::testing::TestWithParam<OverflowCase> {};

QByteArray records(char first, int count, int length) {
    QByteArray bytes;
    for (int r = 0; r < count; ++r)
        bytes += QByteArray(length, static_cast<char>(first + r));
    return bytes;
}

TEST_P(SerialControlOverflow, GivesWayInWholeRepliesKeepingTheNewest) {
    const OverflowCase& c = GetParam();
    MemoryComm comm;
    comm.setInputbuffersize(100);
    ASSERT_TRUE(comm.setIsopen(true).ok());
    comm.setInputmode(c.mode);
    comm.setInputlength(c.length);
    QSignalSpy reported(&comm, &MemoryComm::inputDropped);
    for (const QByteArray& chunk : c.chunks)
        comm.arriveNow(chunk);
    comm.setInputlength(0);
    EXPECT_EQ(comm.input().bytes, c.kept);
    EXPECT_EQ(comm.droppedBytes(), c.droppedBytes);
    EXPECT_EQ(comm.droppedReplies(), c.droppedReplies);
    if (c.droppedBytes == 0) {
        settle(10);
        EXPECT_TRUE(reported.isEmpty());
        return;
    }
    // Told once, from the event loop, for everything that gave way.
    EXPECT_TRUE(reported.isEmpty());
    ASSERT_TRUE(waitFor([&] { return reported.size() == 1; }));
    EXPECT_EQ(reported.at(0).at(0).toLongLong(), qint64(c.droppedBytes));
    EXPECT_EQ(reported.at(0).at(1).toLongLong(), qint64(c.droppedReplies));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SerialControlOverflow,
    ::testing::Values(
        OverflowCase{"FitsExactly",
                     InputMode::Binary,
                     15,
                     {records('a', 6, 15), QByteArray(10, 'x')},
                     records('a', 6, 15) + QByteArray(10, 'x'),
                     0,
                     0},
        // 105 bytes of records into 100: the first record goes, not the last five bytes.
        OverflowCase{"OneRecordGivesWay",
                     InputMode::Binary,
                     15,
                     {records('a', 6, 15), records('g', 1, 15)},
                     records('b', 6, 15),
                     15,
                     1},
        // A record cut by the bound would shift every later record: never.
        OverflowCase{
            "AlignmentKeptAcrossChunks",
            InputMode::Binary,
            15,
            {records('a', 5, 15) + QByteArray(7, 'f'), QByteArray(8, 'f') + records('g', 2, 15)},
            records('c', 6, 15),
            30,
            2},
        OverflowCase{"OneChunkLargerThanTheBuffer",
                     InputMode::Binary,
                     15,
                     {records('a', 20, 15)},
                     records('o', 6, 15),
                     210,
                     14},
        OverflowCase{"Frames",
                     InputMode::Binary,
                     40,
                     {records('a', 2, 40), records('c', 1, 40)},
                     records('b', 2, 40),
                     40,
                     1},
        OverflowCase{"SingleBytes",
                     InputMode::Binary,
                     1,
                     {QByteArray(90, 'a'), QByteArray(20, 'b')},
                     QByteArray(80, 'a') + QByteArray(20, 'b'),
                     10,
                     10},
        OverflowCase{
            "TextGivesWayInWholeLines",
            InputMode::Text,
            0,
            {QByteArray(29, 'a') + '\n' + QByteArray(29, 'b') + '\n' + QByteArray(29, 'c') + '\n',
             QByteArray(29, 'd') + '\n'},
            QByteArray(29, 'b') + '\n' + QByteArray(29, 'c') + '\n' + QByteArray(29, 'd') + '\n',
            30,
            1},
        OverflowCase{"TextWithoutALineFeedGivesWayByTheByte",
                     InputMode::Text,
                     0,
                     {QByteArray(90, 'a'), QByteArray(20, 'b')},
                     QByteArray(80, 'a') + QByteArray(20, 'b'),
                     10,
                     0}),
    [](const ::testing::TestParamInfo<OverflowCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(SerialControlTest, AClosedPortGivesNothingAndWritesNothing) {
    comm.feed("late");
    settle(10);
    comm.setIsopen(false);
    EXPECT_EQ(comm.inputcount(), 0);
    EXPECT_TRUE(comm.input().isEmpty());
    // On a closed port, discarding and writing must simply do nothing; the open port's four
    // waiting bytes are already gone from the count.
    comm.setInputcount(0);
    comm.setOutput("x");
    EXPECT_TRUE(comm.written.isEmpty());
}

TEST_F(SerialControlTest, OpeningDiscardsBytesFromBefore) {
    comm.setIsopen(false);
    // These bytes reach the device while the port is closed. Opening has to clear them, or an old
    // reply would be read as the answer to the first new request.
    comm.holdInDevice("old reply");
    ASSERT_TRUE(comm.setIsopen(true).ok());
    EXPECT_EQ(comm.inputcount(), 0);
}

TEST_F(SerialControlTest, OutputGoesOutInTheOrderWritten) {
    for (char c : QByteArray("\x30\x35\x30\x32\x34"))
        comm.setOutput(QByteArray(1, c));
    EXPECT_EQ(comm.written, QByteArray("\x30\x35\x30\x32\x34"));
}

TEST_F(SerialControlTest, ALostDeviceIsReportedOnceAndThePortClosed) {
    QSignalSpy lost(&comm, &MemoryComm::portLost);
    // All thousand reports come before the event loop runs, so they must merge into one signal and
    // one close. The port still counts as open right after the loop.
    for (int i = 0; i < 1000; ++i)
        comm.vanish("Input/output error");
    EXPECT_TRUE(comm.isopen()) << "closing waits for the event loop";
    ASSERT_TRUE(waitFor([&] { return lost.size() == 1; }));
    settle(20);
    EXPECT_EQ(lost.size(), 1);
    EXPECT_EQ(lost.at(0).at(0).toString(), "Input/output error");
    EXPECT_FALSE(comm.isopen());
    comm.setOutput("x");
    EXPECT_TRUE(comm.written.isEmpty());
}

TEST_F(SerialControlTest, EventsWithOtherCodesReachTheHandlerWithTheirCode) {
    Reader reader(comm);
    // Nothing waits between this call and the checks, so the handler has to run, and see the code,
    // before raise returns.
    comm.raise(1006);
    EXPECT_EQ(reader.codes, QList<int>{1006});
    EXPECT_TRUE(reader.reads.isEmpty());
}

namespace {

// Everything the tap is told, one line each, in order.
struct TapLog : veltrane::LineTap {
    QStringList lines;
    QList<veltrane::LineClock::time_point> times;
    static QString reason(veltrane::DropReason why) {
        switch (why) {
        case veltrane::DropReason::Flush:
            return "flush";
        case veltrane::DropReason::Overflow:
            return "overflow";
        case veltrane::DropReason::Discard:
            return "discard";
        case veltrane::DropReason::Stale:
            return "stale";
        case veltrane::DropReason::Close:
            return "close";
        }
        return {};
    }
    void note(veltrane::LineClock::time_point at, const QString& line) {
        lines << line;
        times << at;
    }
    void opened(veltrane::LineClock::time_point at, const QString& device,
                const QString& settings) override {
        note(at, "open " + device + " " + settings);
    }
    void closed(veltrane::LineClock::time_point at, const QString& lost) override {
        note(at, lost.isEmpty() ? QString("closed") : "lost " + lost);
    }
    void sent(veltrane::LineClock::time_point at, QByteArrayView bytes) override {
        note(at, "out " + bytes.toByteArray());
    }
    void received(veltrane::LineClock::time_point at, QByteArrayView bytes) override {
        note(at, "in " + bytes.toByteArray());
    }
    void dropped(veltrane::LineClock::time_point at, QByteArrayView bytes,
                 veltrane::DropReason why) override {
        note(at, "drop " + reason(why) + " " + bytes.toByteArray());
    }
};

} // namespace

// The tap sees every byte as it passes: sent, received as it came off the
// line, and dropped with the reason, whoever drops it.
TEST(SerialControlTap, SeesEveryByteSentReceivedAndDroppedWithItsReason) {
    MemoryComm comm;
    comm.setInputbuffersize(6);
    TapLog log;
    comm.setTap(&log);
    ASSERT_TRUE(comm.setIsopen(true).ok());
    comm.setOutput("05");
    comm.arriveNow("abc");
    comm.flushInput();
    comm.setInputmode(InputMode::Binary);
    comm.setInputlength(3);
    comm.arriveNow("def");
    comm.arriveNow("ghijk"); // 8 waiting for 6: the oldest reply gives way
    comm.setInputcount(0);
    comm.holdInDevice("lm");
    comm.flushInput(); // what the device holds comes in to be dropped
    comm.arriveNow("no");
    comm.setIsopen(false);
    EXPECT_EQ(log.lines,
              (QStringList{"open memory:1 57600, N, 8, 1", "out 05", "in abc", "drop flush abc",
                           "in def", "in ghijk", "drop overflow def", "drop discard ghijk", "in lm",
                           "drop flush lm", "in no", "drop close no", "closed"}));
    for (qsizetype i = 1; i < log.times.size(); ++i)
        EXPECT_LE(log.times[i - 1], log.times[i]) << "in the order they passed";
}

TEST_F(SerialControlTest, AReadCarriesWhenItsLastByteCameOffTheLine) {
    armFor(15);
    const auto before = veltrane::LineClock::now();
    comm.arriveNow(record('a').left(10));
    settle(20);
    const auto between = veltrane::LineClock::now();
    comm.arriveNow(record('a').mid(10) + record('p').left(3));
    const auto after = veltrane::LineClock::now();
    const CommInput first = comm.input();
    EXPECT_EQ(first.bytes, record('a'));
    EXPECT_GE(first.receivedAt, between) << "the record was whole only with the second chunk";
    EXPECT_LE(first.receivedAt, after);
    EXPECT_GE(comm.lastReceivedAt(), between);
    EXPECT_GE(between, before);
    // A backlog read later keeps the times its bytes came at.
    settle(20);
    comm.arriveNow(record('p').mid(3));
    const CommInput second = comm.input();
    EXPECT_EQ(second.bytes, record('p'));
    EXPECT_GT(second.receivedAt, first.receivedAt);
}

// A device that reads a backlog some time after its bytes came tells how
// far apart they came: each record then carries its own time, back to back
// up to the read, and none earlier than a record that came before it.
TEST_F(SerialControlTest, RecordsOfABacklogCarryTimesBackToBackUpToTheRead) {
    using std::chrono::milliseconds;
    armFor(15);
    QList<CommInput> reads;
    QObject::connect(&comm, &MemoryComm::PortEvent, &comm, [&] { reads << comm.input(); });
    comm.arriveNow(record('a'));
    settle(30);
    const auto beforeBacklog = veltrane::LineClock::now();
    comm.arriveNow(record('b') + record('c'), milliseconds(1));
    // Three records within a millisecond of the last: spread back at 1 ms a
    // byte they would reach before the records before them.
    comm.arriveNow(record('d') + record('e') + record('f'), milliseconds(1));
    const auto afterBacklog = veltrane::LineClock::now();
    ASSERT_TRUE(waitFor([&] { return reads.size() == 6; }));
    EXPECT_EQ(reads[0].bytes, record('a'));
    EXPECT_LT(reads[0].receivedAt, beforeBacklog);
    EXPECT_EQ(reads[2].bytes, record('c'));
    EXPECT_GE(reads[2].receivedAt, beforeBacklog);
    EXPECT_LE(reads[2].receivedAt, afterBacklog);
    EXPECT_EQ(reads[1].receivedAt, reads[2].receivedAt - milliseconds(15))
        << "a record's 15 bytes take 15 ms at 1 ms a byte";
    for (int r = 3; r < 6; ++r)
        EXPECT_GE(reads[r].receivedAt, reads[r - 1].receivedAt) << "record " << r;
    EXPECT_LE(reads[5].receivedAt, afterBacklog);
}

// After a stop the board may still be sending; the wait drops whatever comes
// until the line has been quiet, raises no event meanwhile, and then goes on.
TEST_F(SerialControlTest, SettlingDropsWhatComesUntilTheLineIsQuiet) {
    using std::chrono::milliseconds;
    TapLog log;
    comm.setTap(&log);
    Reader reader(comm);
    armFor(3);
    comm.arriveNow("ol"); // waiting from before the stop
    std::optional<bool> outcome;
    comm.settle(milliseconds(40), milliseconds(3000), [&](bool quiet) { outcome = quiet; });
    EXPECT_TRUE(comm.settling());
    for (int i = 0; i < 5; ++i) {
        comm.feed("xyz"); // a whole reply's worth, and still no event
        settle(10);
    }
    EXPECT_FALSE(outcome) << "bytes kept coming";
    EXPECT_TRUE(comm.input().isEmpty());
    EXPECT_EQ(comm.inputcount(), 0);
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(comm.settling());
    EXPECT_TRUE(reader.reads.isEmpty());
    EXPECT_EQ(comm.staleBytes(), 2u + 15u);
    EXPECT_TRUE(log.lines.contains("drop stale ol"));
    EXPECT_EQ(log.lines.count("drop stale xyz"), 5);
    // The next reply is the board's answer to what follows.
    comm.feed("new");
    ASSERT_TRUE(waitFor([&] { return reader.reads.size() == 1; }));
    EXPECT_EQ(reader.reads.at(0), "new");
}

TEST_F(SerialControlTest, BytesTheDeviceStillHoldsAreNoQuiet) {
    using std::chrono::milliseconds;
    std::optional<bool> outcome;
    comm.settle(milliseconds(20), milliseconds(3000), [&](bool quiet) { outcome = quiet; });
    // Held without a wake-up, as a kernel holds bytes for a process that
    // has not been scheduled: the check at the end of the wait finds them.
    comm.holdInDevice("late");
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(comm.staleBytes(), 4u);
    EXPECT_EQ(comm.heldBytes(), 0);
}

TEST_F(SerialControlTest, ALineThatNeverGoesQuietEndsTheWaitAtTheLimit) {
    using std::chrono::milliseconds;
    std::optional<bool> outcome;
    QTimer chatter;
    QObject::connect(&chatter, &QTimer::timeout, [&] { comm.feed("."); });
    chatter.start(5);
    comm.settle(milliseconds(50), milliseconds(200), [&](bool quiet) { outcome = quiet; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    EXPECT_FALSE(*outcome);
    EXPECT_FALSE(comm.settling());
}

TEST_F(SerialControlTest, ClosingEndsAWaitAtTheNextTurn) {
    using std::chrono::milliseconds;
    std::optional<bool> outcome;
    comm.settle(milliseconds(1000), milliseconds(5000), [&](bool quiet) { outcome = quiet; });
    comm.setIsopen(false);
    EXPECT_FALSE(outcome) << "never from inside the close";
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }, 500));
    EXPECT_FALSE(comm.settling());
    // And a wait that is forgotten runs nothing.
    ASSERT_TRUE(comm.setIsopen(true).ok());
    bool ran = false;
    comm.settle(milliseconds(5), milliseconds(100), [&](bool) { ran = true; });
    comm.cancelSettle();
    ASSERT_TRUE(waitFor([&] { return !comm.settling(); }));
    EXPECT_FALSE(ran);
}
