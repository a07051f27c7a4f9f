// Recording with veltrane-cli and playing the recording back, with the real
// programs: --record, the board of the recording, and replay.
#include "tests/sim/boardprocess.h"
#include "tests/support/boardsim.h"
#include "tests/support/capturefile.h"
#include "tests/support/wait.h"
#include "wire/capture.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// A limit against hanging, not an expected duration: it bounds the start of a run, its end and the
// exit of the replaying board, and reaching it fails the test.
constexpr int kFinishMs = 20000;

// A code of -1 stands for a run that did not start, did not end in time or crashed. In the first
// two cases the output stays empty as well.
struct CliRun {
    int code = -1;
    QByteArray out;
    QString err;
};

// One run of veltrane-cli to its end, with no CommN of this machine reachable.
CliRun cli(const QStringList& args) {
    QProcess process;
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.remove("VELTRANE_PORT");
    for (int n = 1; n <= 8; ++n)
        e.insert(QStringLiteral("VELTRANE_COMM%1").arg(n),
                 QStringLiteral("/nonexistent/veltrane-comm%1").arg(n));
    process.setProcessEnvironment(e);
    process.start(QStringLiteral(VELTRANE_CLI_EXE), args);
    CliRun run;
    if (!process.waitForStarted(kFinishMs) ||
        !waitFor([&] { return process.state() == QProcess::NotRunning; }, kFinishMs)) {
        // The killed process is waited for, so that the QProcess is not destroyed while its child
        // is still running.
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

} // namespace

// A recording of `scan --count 5` is a board that gives the same run again,
// byte for byte, and sees nothing it did not expect.
TEST(CliRecording, AScanRecordedReplaysIntoTheSameOutput) {
    QTemporaryDir dir;
    const QString file = dir.filePath("scan.capture");
    BoardSim board;
    ASSERT_FALSE(board.device().isEmpty());
    const CliRun recorded =
        cli({"--port", board.device(), "--record", file, "scan", "--count", "5"});
    ASSERT_EQ(recorded.code, 0) << recorded.err.toStdString();
    // The default text report is used because it carries no time. CSV rows start with one, so two
    // runs could not be compared byte for byte.
    EXPECT_EQ(recorded.out.count("Product_ID"), 5);

    const capture::Capture c = readCapture(file);
    EXPECT_TRUE(c.complete());
    EXPECT_EQ(c.header.program, "veltrane-cli");
    ASSERT_FALSE(c.header.port) << "recorded from the open on";
    ASSERT_FALSE(c.events.empty());
    EXPECT_EQ(c.events.front().kind, capture::Kind::Open);
    EXPECT_EQ(c.events.front().port, (capture::Port{"-", board.device().toStdString()}));

    BoardProcess replayed({"--replay", file.toStdString(), "--stats"});
    ASSERT_FALSE(replayed.device().empty());
    // Same command, but the device is now the board that plays the recording. Its path differs
    // from the recorded one, which must not matter.
    const CliRun again =
        cli({"--port", QString::fromStdString(replayed.device()), "scan", "--count", "5"});
    EXPECT_EQ(again.code, 0) << again.err.toStdString();
    EXPECT_EQ(again.out, recorded.out);
    // The board of the recording sends what the recorded board sent: the
    // five records, and whatever of the stream came before the stop reached
    // the board.
    std::size_t boardSent = 0;
    for (const capture::Event& e : c.events)
        if (e.kind == capture::Kind::FromBoard)
            boardSent += e.bytes.size();
    // Five records of 15 bytes are 75; the stream may run on a little until the stop arrives, so
    // more is allowed.
    EXPECT_GE(boardSent, 75u);
    // The board's exit comes first, because its statistics are searched for only once it has
    // ended.
    EXPECT_EQ(replayed.waitExit(kFinishMs), 0);
    // The space before the 0 keeps "10 divergences" from matching.
    EXPECT_NE(
        replayed.errors().find(" 0 divergences, " + std::to_string(boardSent) + " bytes sent"),
        std::string::npos)
        << replayed.errors();
}

// The run must give up before it prints a value, and the message must carry the system's own
// reason.
TEST(CliRecording, AFileThatCannotBeWrittenStopsTheRunBeforeItStarts) {
    BoardSim board;
    ASSERT_FALSE(board.device().isEmpty());
    const CliRun run =
        cli({"--port", board.device(), "--record", "/nonexistent/dir/s.capture", "read", "0"});
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_EQ(run.err, QStringLiteral("veltrane-cli: cannot record to /nonexistent/dir/s.capture: "
                                      "No such file or directory\n"));
    EXPECT_FALSE(QFile::exists(QStringLiteral("/nonexistent/dir/s.capture")));
}

TEST(CliRecording, ReplayComparesABoardWithTheRecordingAndSaysSoInItsStatus) {
    QTemporaryDir dir;
    const QString file = dir.filePath("frame.capture");
    {
        // This board lives only for the recording; the comparisons below each start their own.
        BoardSim board;
        ASSERT_FALSE(board.device().isEmpty());
        ASSERT_EQ(cli({"--port", board.device(), "--record", file, "frame"}).code, 0);
    }
    struct Row {
        QStringList board;
        int code;
        QByteArray out; // a piece of what it prints
    };
    // An identical board gives status 0 and prints nothing. One that cuts frames to 100 bytes
    // gives 8 and a line with both lengths, of which only the end is compared.
    const Row rows[] = {
        {{}, 0, {}},
        {{"--short-frames", "100"}, 8, "s frame: 100 bytes, recorded 256\n"},
    };
    for (const Row& row : rows) {
        BoardSim board(row.board);
        ASSERT_FALSE(board.device().isEmpty());
        const CliRun run = cli({"--port", board.device(), "replay", file, "--compare", "all"});
        EXPECT_EQ(run.code, row.code)
            << row.board.join(' ').toStdString() << ": " << run.err.toStdString();
        // The empty case needs its own check, since any output ends with an empty text.
        if (row.out.isEmpty())
            EXPECT_TRUE(run.out.isEmpty()) << run.out.constData();
        else
            EXPECT_TRUE(run.out.endsWith(row.out)) << run.out.constData();
    }

    QFile bad(dir.filePath("bad.capture"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("veltrane-capture 7\n");
    bad.close();
    // The port does not exist either, yet the status is 9 and the message is about the recording,
    // so the file is read before the port is tried. The number after the file's name is the line
    // in it.
    const CliRun unreadable = cli({"--port", "/nonexistent/board", "replay", bad.fileName()});
    EXPECT_EQ(unreadable.code, 9);
    EXPECT_TRUE(unreadable.err.contains(
        QStringLiteral("bad.capture:1: a recording of version '7'; this program reads version 1")))
        << unreadable.err.toStdString();
}
