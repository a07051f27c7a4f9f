// A replay of a recorded session against the board simulator, in process:
// the recording made by the command-line tool's own session, sent again to
// a board like the recorded one and to boards that answer otherwise.
#include "cli/replayrun.h"
#include "cli/session.h"
#include "link/netcomm.h"
#include "link/sessionrecorder.h"
#include "tests/support/boardsim.h"
#include "tests/support/capturefile.h"
#include "tests/support/wait.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

using namespace veltrane;
using namespace veltrane::cli;
using veltrane::test::BoardSim;
using veltrane::test::waitFor;

namespace {

// The longest wait for a session or a replay to finish, well above the 5000 ms timeout that
// invocation() sets.
constexpr int kRunMs = 20000;

PortName pathPort(const QString& device) {
    return PortName{PortName::Kind::Path, 0, device};
}

// Whatever port number is asked for, the resolver gives this device. It holds its own copy of the
// path, so it may outlive the argument.
std::unique_ptr<NETComm> commOn(const QString& device) {
    return std::make_unique<NETComm>([device](int) { return std::optional<QString>(device); });
}

// A file to take a run's standard output.
struct Output {
    QTemporaryFile file;
    int fd = -1;
    Output() {
        // The temporary file has a name only once it is open, so this must come before the
        // descriptor is made from that name.
        file.open();
        fd = ::open(file.fileName().toLocal8Bit().constData(), O_WRONLY | O_TRUNC);
    }
    ~Output() {
        if (fd >= 0)
            ::close(fd);
    }
    // Opened anew by name, so reading starts at the first byte and leaves the offset of the run's
    // descriptor alone.
    QByteArray text() {
        QFile f(file.fileName());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
};

// Records one run of the tool's session against `board`.
capture::Capture recordSession(const Invocation& inv, BoardSim& board, const QString& path) {
    auto comm = commOn(board.device());
    // The recorder is attached and started before the session, so that the session's first bytes
    // are in the recording.
    SessionRecorder recorder(*comm, QStringLiteral("veltrane-cli"), QStringLiteral("1.1.0"));
    recorder.setEntryName([] { return QStringLiteral("-"); });
    EXPECT_FALSE(recorder.start(path));
    Output out;
    Session session(inv, *comm, out.fd, STDERR_FILENO);
    // The spy must exist before start(), or a run that ends at once would go unseen and the wait
    // would time out.
    QSignalSpy finished(&session, &Session::finished);
    session.start();
    EXPECT_TRUE(waitFor([&] { return !finished.isEmpty(); }, kRunMs));
    // value() rather than at(): after a timeout the spy is empty, and this then gives a default
    // instead of reading out of range.
    EXPECT_EQ(finished.value(0).value(0).toInt(), status::kDone);
    // Stopped before the file is read back, as complete() is checked on what was written.
    recorder.stop();
    const capture::Capture recording = veltrane::test::readCapture(path);
    EXPECT_TRUE(recording.complete());
    return recording;
}

struct Outcome {
    int status = -1;
    QByteArray out;
};

Outcome replay(const capture::Capture& recording, BoardSim& board, const RegisterSet& registers) {
    auto comm = commOn(board.device());
    Output out;
    // Declared after comm and out, the run is destroyed before them, so its port and its
    // descriptor stay valid for as long as it lives.
    ReplayRun run(recording, {pathPort(board.device()), 1000, 1.0, registers}, *comm, out.fd,
                  STDERR_FILENO);
    QSignalSpy finished(&run, &ReplayRun::finished);
    run.start();
    EXPECT_TRUE(waitFor([&] { return !finished.isEmpty(); }, kRunMs));
    return {finished.value(0).value(0).toInt(), out.text()};
}

Invocation invocation(Command command, const QString& device) {
    Invocation inv;
    inv.command = command;
    inv.port = pathPort(device);
    inv.timeoutMs = 5000;
    return inv;
}

} // namespace

TEST(ReplayRun, ABoardThatAnswersAsTheRecordedOneShowsNoDifference) {
    QTemporaryDir dir;
    BoardSim recorded({"--seed", "7"});
    ASSERT_FALSE(recorded.device().isEmpty());
    Invocation inv = invocation(Command::Scan, recorded.device());
    // A continuous scan makes the recording hold a stream, which is why the difference looked for
    // below is one in "scan on, record 1".
    inv.count = 5;
    inv.continuous = true;
    const capture::Capture recording = recordSession(inv, recorded, dir.filePath("scan.capture"));
    ASSERT_FALSE(recording.events.empty());

    // Another board of the same kind: motion and pixels may differ, the
    // product and revision do not.
    BoardSim board({"--seed", "8"});
    ASSERT_FALSE(board.device().isEmpty());
    const Outcome same = replay(recording, board, *registersNamed("Product_ID,Revision_ID"));
    EXPECT_EQ(same.status, status::kDone) << same.out.constData();
    EXPECT_TRUE(same.out.isEmpty()) << same.out.constData();

    // Its surface is another: named, the motion and the pixels differ.
    BoardSim again({"--seed", "8"});
    // A fresh simulator with the same seed as the one before, so only the registers named change
    // between the two replays. The list must be a valid one, since the optional is dereferenced
    // unchecked.
    const Outcome other = replay(recording, again, *registersNamed("SQUAL,Delta_X"));
    EXPECT_EQ(other.status, status::kReplayDiffered);
    EXPECT_TRUE(other.out.contains("s scan on, record 1: ")) << other.out.constData();
}

TEST(ReplayRun, ABoardThatAnswersOtherwiseIsShownRequestByRequest) {
    QTemporaryDir dir;
    struct Row {
        const char* what;
        Command command;
        QStringList otherBoard;
        const char* line; // a piece of the one line expected
    };
    const Row rows[] = {
        {"frames cut short",
         Command::Frame,
         {"--short-frames", "100"},
         "frame: 100 bytes, recorded 256"},
        {"writes answered", Command::Write, {"--ack-writes"}, "write 10 5: 1 bytes, recorded 0"},
        {"a board that never answers", Command::Read, {"--silent"}, "read 10: 0 bytes, recorded 1"},
    };
    for (const Row& row : rows) {
        BoardSim recorded;
        ASSERT_FALSE(recorded.device().isEmpty());
        Invocation inv = invocation(row.command, recorded.device());
        // Set for every row, though the frame's expected line shows neither and the read's only
        // the address.
        inv.address = 10;
        inv.value = 5;
        // The row's text is also the file name, which keeps the recordings apart in the one
        // directory.
        const capture::Capture recording =
            recordSession(inv, recorded, dir.filePath(QString::fromLatin1(row.what)));
        BoardSim other(row.otherBoard);
        ASSERT_FALSE(other.device().isEmpty());
        const Outcome outcome = replay(recording, other, *registersNamed("all"));
        EXPECT_EQ(outcome.status, status::kReplayDiffered) << row.what;
        // Without trimmed() the last newline would add an empty piece to the count. Empty output
        // still splits into one piece, and then the check of the text below fails.
        const QList<QByteArray> lines = outcome.out.trimmed().split('\n');
        ASSERT_EQ(lines.size(), 1) << row.what << ": " << outcome.out.constData();
        // Only a piece is compared, as the line starts with the time at which the request was
        // recorded, and that changes from run to run.
        EXPECT_TRUE(lines[0].contains(row.line)) << row.what << ": " << lines[0].constData();
    }
}
