// veltrane-cli on the chain a lab really has: a board that an earlier
// session left streaming, behind a USB adapter that hands its bytes on every
// 16 ms, reached directly or through ser2net; a host that stops reading for
// a while. Every value printed must be the board's answer to the request,
// and what could not be kept must be said.
#include "imaging/frameexport.h"
#include "tests/support/boardline.h"
#include "tests/support/boardsim.h"
#include "tests/support/cliprocess.h"
#include "tests/support/relayedboard.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

using namespace veltrane;
using namespace veltrane::test;

namespace {

const QStringList kPatient{"--timeout", "5000"};
// The bytes that start the board's two streams, as a session before this
// one sent them.
const QByteArray kScanOn("\x31\x36");
const QByteArray kEncoderOn("\x31\x33");

// The board behind an adapter with the usual latency timer, on the far side
// of a relay that shows every byte it sent.
class LeftStreaming : public ::testing::TestWithParam<LineKind> {
protected:
    void SetUp() override {
        ASSERT_TRUE(chain.isValid());
        // A register with a known value: whatever streams, its read is 42.
        Cli write(on({"write", "16", "42"}));
        ASSERT_TRUE(write.finish());
        ASSERT_EQ(write.code(), 0) << write.err().toStdString();
    }

    QStringList on(const QStringList& args) const {
        return QStringList{"--port", chain.device()} + kPatient + args;
    }

    // The board streams, as a session left it: try `n` alternates records
    // and encoder lines, and the stream has been on long enough that the
    // adapter, the relay and a server hold some of it.
    void leaveStreaming(int n) {
        // The last run's stop, which may come late through a server, must
        // not stop the stream started here.
        ASSERT_TRUE(waitFor([&] { return relay.hostQuietFor(std::chrono::milliseconds(300)); }));
        const qint64 before = relay.fromBoard();
        relay.injectToBoard(n % 2 == 0 ? kScanOn : kEncoderOn);
        ASSERT_TRUE(waitFor([&] { return relay.fromBoard() - before >= 120; }));
    }

    RelayedBoard chain{GetParam(), 5};
    LineRelay& relay = chain.relay;
};

constexpr int kTries = 20;

// "time,Product_ID,..." and one row: the values of the record.
QList<int> csvValues(const QByteArray& out) {
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QList<int> values;
    if (lines.size() != 2)
        return values;
    const QList<QByteArray> cells = lines[1].split(',');
    for (qsizetype i = 1; i < cells.size(); ++i)
        values << cells[i].toInt();
    return values;
}

} // namespace

TEST_P(LeftStreaming, ARegisterReadIsTheRegistersValueEveryTime) {
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE(n % 2 == 0 ? "records streaming" : "encoder lines streaming");
        leaveStreaming(n);
        Cli read(on({"read", "16"}));
        ASSERT_TRUE(read.finish());
        EXPECT_EQ(read.code(), 0) << read.err().toStdString();
        EXPECT_EQ(read.out(), "42\n") << "try " << n;
    }
}

TEST_P(LeftStreaming, AScanIsTheRecordTheBoardSentForItEveryTime) {
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE(n % 2 == 0 ? "records streaming" : "encoder lines streaming");
        leaveStreaming(n);
        Cli scan(on({"scan", "--count", "1", "--format", "csv"}));
        ASSERT_TRUE(scan.finish());
        EXPECT_EQ(scan.code(), 0) << scan.err().toStdString();
        // The first record the board sent once it was asked.
        const QByteArray record = relay.boardSentAfter('\x36', 15);
        ASSERT_EQ(record.size(), 15);
        const QList<int> shown = csvValues(scan.out());
        EXPECT_EQ(shown, byteValues(record)) << "try " << n << ": " << scan.out().toStdString();
        EXPECT_EQ(shown.value(0), 86) << "Product_ID";
        EXPECT_EQ(shown.value(13), 42) << "Fram_Period_L";
    }
}

TEST_P(LeftStreaming, AFrameIsTheFrameTheBoardSentForItEveryTime) {
    for (int n = 0; n < kTries; ++n) {
        SCOPED_TRACE(n % 2 == 0 ? "records streaming" : "encoder lines streaming");
        leaveStreaming(n);
        Cli frame(on({"frame"}));
        ASSERT_TRUE(frame.finish());
        EXPECT_EQ(frame.code(), 0) << frame.err().toStdString();
        settle(50); // the board's last bytes are its frame: nothing streams now
        const QByteArray sent = relay.boardSentLast(kFrameBytes);
        ASSERT_EQ(sent.size(), kFrameBytes);
        FrameBlock block{};
        std::copy_n(reinterpret_cast<const std::uint8_t*>(sent.constData()), kFrameBytes,
                    block.begin());
        EXPECT_EQ(frame.out(), frameGreyText(block)) << "try " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(Lines, LeftStreaming,
                         ::testing::Values(LineKind::Direct, LineKind::Rfc2217), LineParamName());

namespace {

// The rows of a --follow CSV log, each one record's values.
QList<QList<int>> csvRows(const QByteArray& out) {
    QList<QList<int>> rows;
    const QList<QByteArray> lines = out.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].split(',');
        if (cells.size() != 16)
            continue; // the last line, still being written
        QList<int> values;
        for (qsizetype c = 1; c < cells.size(); ++c)
            values << cells[c].toInt();
        rows << values;
    }
    return rows;
}

// Every row starts where a record starts: the two identity registers hold
// the board's constants, and the frame period what it was set to.
void expectWholeRecords(const QList<QList<int>>& rows, int framePeriodL) {
    ASSERT_FALSE(rows.isEmpty());
    int cut = 0;
    for (const QList<int>& row : rows)
        if (row.value(0) != 86 || row.value(1) != rows.front().value(1) ||
            row.value(13) != framePeriodL)
            ++cut;
    EXPECT_EQ(cut, 0) << "of " << rows.size() << " rows";
}

} // namespace

// A host stopped behind a network port gets everything at once when it goes
// on: far more than the input buffer holds. The oldest whole records give
// way; every row written is a whole record; the loss is said and ends the
// run with its own status.
TEST(StalledHost, AFullBufferLosesWholeRecordsSaysSoAndEndsWithSeven) {
    BoardSim board({"--persist", "--scan-interval", "0", "--no-pace", "--seed", "4"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(LineKind::Tcp, {board.device()});
    ASSERT_TRUE(line.isValid());
    {
        Cli write({"--port", line.device(), "write", "16", "0x2A"});
        ASSERT_TRUE(write.finish());
        ASSERT_EQ(write.code(), 0);
    }
    Cli scan({"--port", line.device(), "scan", "--follow", "--format", "csv"});
    ASSERT_TRUE(waitFor([&] { return scan.out().count('\n') > 20; }))
        << scan.err().toStdString() << scan.out().toStdString();
    scan.signal(SIGSTOP);
    settle(3000);
    scan.signal(SIGCONT);
    ASSERT_TRUE(waitFor([&] { return scan.err().contains("lost"); }, 10000))
        << scan.err().toStdString();
    settle(300);
    scan.signal(SIGINT);
    ASSERT_TRUE(scan.finish());
    EXPECT_EQ(scan.code(), 7) << scan.err().toStdString();
    EXPECT_TRUE(QRegularExpression("scan: lost \\d+ scan records \\(\\d+ bytes\\): the input "
                                   "buffer was full")
                    .match(scan.err())
                    .hasMatch())
        << scan.err().toStdString();
    expectWholeRecords(csvRows(scan.out()), 42);
}

// A line that waits for its reader (a pseudo-terminal, a TCP connection with
// room) loses nothing while the program is stopped; the wait for the next
// record counts from the last byte that came, so a program that was stopped
// takes what waited rather than time out.
class StoppedAndContinued : public ::testing::TestWithParam<LineKind> {};

TEST_P(StoppedAndContinued, FollowSurvivesAThreeSecondStopWithNoLoss) {
    BoardSim board({"--seed", "8"});
    ASSERT_FALSE(board.device().isEmpty());
    BoardLine line(GetParam(), {board.device()});
    ASSERT_TRUE(line.isValid());
    Cli scan({"--port", line.device(), "--timeout", "1000", "scan", "--follow", "--format", "csv"});
    ASSERT_TRUE(waitFor([&] { return scan.out().count('\n') > 5; }));
    scan.signal(SIGSTOP);
    settle(3000);
    scan.signal(SIGCONT);
    const qsizetype before = scan.out().count('\n');
    ASSERT_TRUE(waitFor([&] { return scan.out().count('\n') > before + 300; }, 10000))
        << scan.err().toStdString();
    scan.signal(SIGINT);
    ASSERT_TRUE(scan.finish());
    EXPECT_EQ(scan.code(), 0) << scan.err().toStdString();
    EXPECT_EQ(scan.err(), "");
    const QList<QList<int>> rows = csvRows(scan.out());
    ASSERT_FALSE(rows.isEmpty());
    expectWholeRecords(rows, rows.front().value(13));
}

INSTANTIATE_TEST_SUITE_P(Lines, StoppedAndContinued,
                         ::testing::Values(LineKind::Direct, LineKind::Tcp), LineParamName());

// A board scanning back to back sends a record every 2.6 ms, and the CLI
// reads a few dozen milliseconds' worth at once: each CSV row still carries
// when its record came off the line, not when the read was handled, so the
// rows stand a record's time on the wire apart rather than in bunches.
TEST(FollowedScan, EachRowCarriesWhenItsRecordCame) {
    BoardSim board({"--scan-interval", "0", "--seed", "3"});
    ASSERT_FALSE(board.device().isEmpty());
    Cli scan({"--port", board.device(), "scan", "--follow", "--format", "csv"});
    ASSERT_TRUE(waitFor([&] { return scan.out().count('\n') > 150; })) << scan.err().toStdString();
    scan.signal(SIGINT);
    ASSERT_TRUE(scan.finish());
    QList<double> times;
    const QList<QByteArray> lines = scan.out().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        if (lines[i].count(',') == 15)
            times << lines[i].left(lines[i].indexOf(',')).toDouble();
    ASSERT_GT(times.size(), 150);
    int apart = 0; // at least 2 ms apart, as written to the millisecond
    for (qsizetype i = 1; i < times.size(); ++i) {
        ASSERT_GE(times[i], times[i - 1]) << "row " << i;
        if (times[i] - times[i - 1] >= 0.0019)
            ++apart;
    }
    EXPECT_GE(apart, (times.size() - 1) * 3 / 4) << "of " << times.size() - 1 << " gaps";
}

// A UART that overruns on the far side loses bytes the console never sees:
// only the board can count them.
TEST(StalledHost, AnOverrunOnTheBoardsSideIsCountedThere) {
    BoardSim board({"--overrun", "--stats", "--scan-interval", "0", "--seed", "2"}, true);
    ASSERT_FALSE(board.device().isEmpty());
    Cli scan({"--port", board.device(), "scan", "--follow", "--format", "csv"});
    ASSERT_TRUE(waitFor([&] { return scan.out().count('\n') > 5; }));
    scan.signal(SIGSTOP);
    settle(4000);
    scan.signal(SIGCONT);
    settle(300);
    scan.signal(SIGINT);
    ASSERT_TRUE(scan.finish());
    board.stop();
    const QRegularExpressionMatch lost =
        QRegularExpression("; (\\d+) bytes lost").match(board.errors());
    ASSERT_TRUE(lost.hasMatch()) << board.errors().toStdString();
    EXPECT_GT(lost.captured(1).toLongLong(), 0) << board.errors().toStdString();
}
