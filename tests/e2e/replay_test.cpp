// A console session against the simulated board, recorded from the window,
// then replayed by the board of the recording into a fresh console doing
// the same clicks: the same values, the same single report, the same frame
// to the pixel; every record and line of the streams one of the
// recording's, in order; and no divergence. A console that sends one other
// byte is told where. The real window on a real X server, the real serial
// control, the real programs.
#include "tests/e2e/consolewindow.h"
#include "tests/support/boardsim.h"
#include "tests/support/capturefile.h"
#include "tests/window/ui/windowmenus.h"
#include "ui/sessionrecording.h"
#include "wire/exchange.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// The board of a recording, as a program of its own: its exit status and
// what it said on standard error are what the test looks at.
class ReplayBoard {
public:
    explicit ReplayBoard(const QStringList& args) {
        process_.start(QStringLiteral(VELTRANE_BOARD_EXE), args);
        process_.waitForStarted();
        waitFor([&] { return process_.canReadLine() || process_.state() != QProcess::Running; });
        device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~ReplayBoard() {
        process_.kill();
        process_.waitForFinished();
    }
    QString device() const { return device_; }
    // Its exit status once it has ended by itself (its client closed the line).
    int waitExit() {
        waitFor([&] { return process_.state() == QProcess::NotRunning; }, 10000);
        return process_.state() == QProcess::NotRunning &&
                       process_.exitStatus() == QProcess::NormalExit
                   ? process_.exitCode()
                   : -1;
    }
    std::string errors() { return process_.readAllStandardError().toStdString(); }

private:
    QProcess process_;
    QString device_;
};

// What one session showed.
struct Shown {
    QString value;       // TextBuff after the read
    QString report;      // TextData after the single scan
    QImage frame;        // PictureTest after the frame, as the screen shows it
    QStringList reports; // each report continuous scanning showed, as it came
    QStringList lines;   // each encoder line shown, oldest first
};

// How long each stream stays on.
struct Pace {
    int scanningMs;
    int encoderMs;
    QString writeAddress = QStringLiteral("10");
};

// Runs for `ms`, keeping each new text of the data panel (not the one it
// showed before).
QStringList watchPanel(ConsoleWindow& console, int ms) {
    QStringList seen{console.text("TextData")};
    waitFor(
        [&] {
            if (const QString shown = console.text("TextData"); seen.back() != shown)
                seen << shown;
            return false;
        },
        ms);
    seen.removeFirst();
    return seen;
}

// The same clicks each time: read, write, single scan, continuous scanning
// with the track, a frame, the encoder's lines, then the window closed.
Shown runSession(ConsoleWindow& console, const Pace& pace) {
    Shown shown;
    EXPECT_TRUE(console.choose(0));
    ConsoleWindow& c = console;
    const auto idle = [&] { return !c.console().operations().busy(); };

    c.setText("TextReg", "0");
    c.click("CommandReadReg");
    EXPECT_TRUE(waitFor([&] { return !c.text("TextBuff").isEmpty(); }));
    shown.value = c.text("TextBuff");

    c.setText("TextReg", pace.writeAddress);
    c.setText("TextBuff", "5");
    c.click("CommandWriteReg");
    EXPECT_TRUE(waitFor(idle));

    c.click("CommandSingleScan");
    EXPECT_TRUE(waitFor([&] { return c.text("TextData").startsWith("Product_ID") && idle(); }));
    shown.report = c.text("TextData");

    c.click("CheckTrack");
    c.click("CommandScanOn");
    shown.reports = watchPanel(c, pace.scanningMs);
    c.click("CommandScanOff");
    c.click("CheckTrack");

    c.click("CommandFrame");
    EXPECT_TRUE(waitFor([&] { return c.text("LabelNumFrame") == "1"; }));
    shown.frame = c.screenPicture("PictureTest");

    c.click("CommandEcodeOn");
    settle(pace.encoderMs);
    c.click("CommandEcodeOff");
    EXPECT_TRUE(waitFor(idle));
    // Newest first on the panel, in front of the last report.
    for (const QString& line : c.text("TextData").split('\n', Qt::SkipEmptyParts))
        if (line.startsWith(QLatin1String("ENC ")))
            shown.lines.prepend(line.trimmed());

    c.window->close();
    return shown;
}

// The reports and lines the recording's streams hold, in order.
struct Streams {
    QStringList records; // each record, as the bytes of its report
    QStringList lines;
};

Streams streamsOf(const capture::Capture& recording) {
    Streams s;
    for (const capture::Exchange& x : capture::exchanges(recording)) {
        const QByteArray reply(reinterpret_cast<const char*>(x.reply.data()),
                               qsizetype(x.reply.size()));
        if (x.command.ask == capture::Ask::StartScan)
            for (qsizetype at = 0; at + 15 <= reply.size(); at += 15)
                s.records << QString::fromLatin1(reply.mid(at, 15).toHex());
        if (x.command.ask == capture::Ask::StartEncoder)
            for (const QByteArray& line : reply.split('\n'))
                if (!line.trimmed().isEmpty())
                    s.lines << QString::fromLatin1(line.trimmed());
    }
    return s;
}

// Where each shown item is in `recorded`: every one must be there, and
// each after the one before.
void expectInOrder(const QStringList& shown, const QStringList& recorded, const char* what) {
    qsizetype from = 0;
    for (const QString& item : shown) {
        const qsizetype at = recorded.indexOf(item, from);
        ASSERT_GE(at, 0) << what
                         << " not in the recording, or out of order: " << item.toStdString();
        from = at + 1;
    }
}

// The records a console showed, as their bytes: the window shows each as
// its report, whose fifteen values are the bytes.
QStringList recordsOf(const QStringList& reports) {
    QStringList records;
    for (const QString& report : reports) {
        QByteArray bytes;
        for (const QString& line : report.split("\r\n", Qt::SkipEmptyParts))
            bytes += char(line.mid(30).toInt());
        if (bytes.size() == 15)
            records << QString::fromLatin1(bytes.toHex());
    }
    return records;
}

// The user starts recording from the data panel's menu, into `file`.
void recordFromMenu(ConsoleWindow& console, const QString& file) {
    console.window->saveMenus().setChooseFile(
        [file](QWidget*, const QString&, const QString&, const QString&,
               std::function<void(const QString&)> chosen) { chosen(file); });
    rightClick(console.control<DataPanel>("TextData")->viewport());
    choose(shownMenu(), SessionRecording::kRecordSession);
    EXPECT_TRUE(console.window->recording().recording());
}

} // namespace

TEST(ReplayedBoard, AFreshConsoleDoingTheSameClicksShowsWhatTheRecordedOneShowed) {
    QTemporaryDir dir;
    const QString file = dir.filePath("session.capture");

    Shown recorded;
    {
        BoardSim board({"--seed", "7"});
        ASSERT_FALSE(board.device().isEmpty());
        ConsoleWindow console{{board.device()}};
        // Started before the port is chosen: from the open on.
        recordFromMenu(console, file);
        recorded = runSession(console, {3000, 800});
    }
    const capture::Capture recording = readCapture(file);
    ASSERT_TRUE(recording.complete()) << "the window's close ended it";
    const Streams streams = streamsOf(recording);
    ASSERT_GE(streams.records.size(), 40);
    ASSERT_GE(streams.lines.size(), 8);

    ReplayBoard board({"--replay", file, "--stats"});
    ASSERT_FALSE(board.device().isEmpty());
    Shown replayed;
    {
        ConsoleWindow console{{board.device()}};
        // The streams kept on for less than they were recorded: what the
        // recorded board sent for longer than the console waits for the
        // line to go quiet must not come.
        replayed = runSession(console, {500, 300});
    }
    EXPECT_EQ(board.waitExit(), 0);
    const std::string said = board.errors();
    EXPECT_EQ(said.find("divergence at"), std::string::npos) << said;
    EXPECT_NE(said.find(" 0 divergences,"), std::string::npos) << said;
    // The streams ended at the console's stops: the board sent less than
    // the recorded one did.
    std::size_t recordedBytes = 0;
    for (const capture::Event& e : recording.events)
        if (e.kind == capture::Kind::FromBoard)
            recordedBytes += e.bytes.size();
    const std::size_t sentAt = said.find(" divergences, ");
    ASSERT_NE(sentAt, std::string::npos) << said;
    const std::size_t sent = std::stoul(said.substr(sentAt + 14));
    EXPECT_LT(sent, recordedBytes - 15 * 20) << said;

    EXPECT_EQ(replayed.value, recorded.value);
    EXPECT_EQ(replayed.report, recorded.report);
    EXPECT_FALSE(replayed.report.isEmpty());
    EXPECT_EQ(replayed.frame, recorded.frame) << "the same frame to the pixel";
    EXPECT_FALSE(replayed.frame.isNull());

    const QStringList shownRecords = recordsOf(replayed.reports);
    EXPECT_GE(shownRecords.size(), 3);
    expectInOrder(shownRecords, streams.records, "a record");
    expectInOrder(recordsOf(recorded.reports), streams.records, "a recorded record");
    EXPECT_GE(replayed.lines.size(), 2);
    expectInOrder(replayed.lines, streams.lines, "an encoder line");
}

TEST(ReplayedBoard, AConsoleThatSendsOneOtherByteIsToldWhere) {
    QTemporaryDir dir;
    const QString file = dir.filePath("session.capture");
    {
        BoardSim board({"--seed", "7"});
        ASSERT_FALSE(board.device().isEmpty());
        ConsoleWindow console{{board.device()}};
        recordFromMenu(console, file);
        runSession(console, {300, 200});
    }
    const capture::Capture recording = readCapture(file);
    // Where the write's address byte went in the recording.
    std::size_t offset = 0;
    bool found = false;
    for (const capture::Event& e : recording.events) {
        if (e.kind != capture::Kind::ToBoard)
            continue;
        for (const std::uint8_t b : e.bytes) {
            if (b == 0xCA && !found) {
                found = true;
                break;
            }
            ++offset;
        }
        if (found)
            break;
    }
    ASSERT_TRUE(found) << "the write of register 10";

    ReplayBoard board({"--replay", file});
    ASSERT_FALSE(board.device().isEmpty());
    {
        ConsoleWindow console{{board.device()}};
        runSession(console, {150, 100, QStringLiteral("11")});
    }
    EXPECT_EQ(board.waitExit(), 3);
    const std::string said = board.errors();
    EXPECT_NE(said.find(" s: client byte " + std::to_string(offset) + ": expected ca, got cb\n"),
              std::string::npos)
        << said;
}
