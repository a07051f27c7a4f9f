// veltrane-cli run as a script runs it: the real program in its own
// process, its standard output and exit status, against a scripted peer at
// the board's end of a pseudo-terminal (exact bytes on the wire, replies cut
// and timed at will) and against the board simulator.
#include "sim/sensor.h"
#include "tests/support/boardsim.h"
#include "tests/support/cliprocess.h"
#include "tests/support/goldens.h"
#include "tests/support/ptypeer.h"
#include "tests/support/ser2netserver.h"
#include "tests/support/wait.h"
#include "tests/support/wirebytes.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// The program's own wait for a reply, where the board answers.
const QStringList kPatient{"--timeout", "10000"};

// Each test starts the program on the peer's device, reads the request off the wire, writes the
// reply by hand, and then checks exit status, output and the silence afterwards. The order
// matters: a request flushes what has already arrived, so a reply goes out only once the command
// byte has been seen. The peer is new for each test, but the cases looped inside one test share
// it, so a case has to read every byte its run sent or the next case starts with the leftovers.
class CliOnPty : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(peer.isValid()); }
    // Sets only the port. A test that expects a reply adds kPatient itself, and one that wants the
    // wait to run out gives its own short timeout.
    QStringList on(const QStringList& args) { return QStringList{"--port", peer.device()} + args; }
    // The next `count` bytes the program puts on the wire.
    QByteArray wire(int count) { return peer.readExactly(count, kFinishMs); }

    PtyPeer peer;
};

// Single commands send these four bytes before their own, so even a one-byte read is five bytes on
// the wire. The continuous modes send them too, followed by 0x31 and the byte that turns their
// stream on.
const QByteArray kQuietAll = bytes({0x30, 0x35, 0x30, 0x32}); // Scan SPI Off, Encoder Off
// What a continuous scan sends when it ends: the stop of its own stream alone, not the four bytes
// of kQuietAll. The encoder mode likewise ends with kEncoderOff alone.
const QByteArray kScanOff = bytes({0x30, 0x35});
const QByteArray kEncoderOff = bytes({0x30, 0x32});

// The record of the report's edge case: bytes 2, 3 and 4 are 128, 253 and 3.
QByteArray edgeRecord() {
    // Each pair is a byte's index and its value; the other bytes of the fifteen come out as 0. 128
    // and 253 lie above 127, so a reader that took bytes as signed would print 253 as -3.
    return scanRecord({{2, 128}, {3, 253}, {4, 3}});
}

// A frame whose byte n is n with bits 6 and 7 set on every other byte.
QByteArray countingFrame() {
    QByteArray f(256, '\0');
    // Odd bytes carry the top bit as well, so the tests notice a program that does not cut a level
    // down to its low six bits. Byte 65 is 0x81: 65 & 0x3F is 1, plus 0x80, and the level expected
    // of it is 1.
    for (int n = 0; n < 256; ++n)
        f[n] = static_cast<char>((n & 0x3F) | (n % 2 ? 0x80 : 0));
    return f;
}
// Its grey level at (column, row from the bottom).
int countingGrey(int column, int row) {
    // The frame runs up one column after another, starting at the bottom, so byte 16 * column +
    // row belongs to this place. Column 4, row 1 is byte 65 and has level 1; levels repeat every
    // four columns because 4 * 16 is 64.
    return (16 * column + row) & 0x3F;
}

// A register read is the single byte 0x80 | register: 10 gives 0x8A and 63, the highest, gives
// 0xBF. The last case replies with a zero byte, which must be printed as the value 0 and not be
// taken for a missing reply.
TEST_F(CliOnPty, ReadPrintsTheValueTheBoardGave) {
    struct Case {
        QStringList args;
        QByteArray wire;
        int reply;
        QByteArray out;
    };
    const Case cases[] = {
        {{"read", "10"}, kQuietAll + bytes({0x8A}), 0x42, "66\n"},
        {{"read", "0x0A"}, kQuietAll + bytes({0x8A}), 0x42, "66\n"},
        {{"read", "63", "--hex"}, kQuietAll + bytes({0xBF}), 0x05, "0x05\n"},
        {{"read", "0", "--hex"}, kQuietAll + bytes({0x80}), 0xAB, "0xab\n"},
        {{"read", "17"}, kQuietAll + bytes({0x91}), 0, "0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Cli cli(on(kPatient + c.args));
        // Reading the whole request first also makes sure that the reply below is written after
        // the program's flush and so is not dropped by it.
        EXPECT_EQ(wire(c.wire.size()), c.wire);
        peer.write(bytes({c.reply}));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        EXPECT_EQ(cli.out(), c.out);
        EXPECT_EQ(peer.readFor(20), QByteArray()) << "nothing after the command";
    }
}

// A reply is complete by its byte count, not by how it arrives. The first run gets 4, 9 and 2
// bytes with pauses between them, and the first cut falls between the values 253 and 3. The second
// run gets 7 bytes and must print nothing rather than a partial report.
TEST_F(CliOnPty, AReplyInPiecesIsOneValueAndAShortOneNoValue) {
    {
        Cli cli(on(kPatient + QStringList{"scan"}));
        EXPECT_EQ(wire(5), kQuietAll + bytes({0x34}));
        const QByteArray record = edgeRecord();
        peer.write(record.left(4));
        settle(50);
        peer.write(record.mid(4, 9));
        settle(50);
        peer.write(record.mid(13));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0);
        EXPECT_EQ(cli.out(), QByteArray(kEdgeCaseReport));
    }
    {
        // This run ends only when the timeout does, so the timeout is short here; with kPatient
        // the test would sit through the whole long wait.
        Cli cli(on({"--timeout", "300", "scan"}));
        EXPECT_EQ(wire(5), kQuietAll + bytes({0x34}));
        peer.write(edgeRecord().left(7));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 4);
        EXPECT_EQ(cli.out(), QByteArray()) << "seven bytes are no record";
        EXPECT_TRUE(cli.err().contains("scan")) << cli.err().toStdString();
        EXPECT_TRUE(cli.err().contains("7 of 15 bytes")) << cli.err().toStdString();
    }
}

TEST_F(CliOnPty, AReplyThatCameBeforeTheRequestIsNotTakenForIt) {
    Cli cli(on(kPatient + QStringList{"read", "10"}));
    // A stale byte from an earlier exchange waits on the line; the request's
    // flush drops it, so only the byte after the command is the value.
    peer.write(bytes({0x99}));
    // Once the command byte is on the wire the flush is over, so the 0x07 written next is kept.
    // Had the stale byte been taken, the output would be 153.
    EXPECT_EQ(wire(5), kQuietAll + bytes({0x8A}));
    peer.write(bytes({0x07}));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.out(), "7\n");
}

// A write is 0xC0 | register followed by the value: register 10 with 5 is 0xCA 0x05. The cases
// cover both ends of the range, where a zero data byte must still be sent and where command and
// data are both 0xFF.
TEST_F(CliOnPty, WriteEndsInItsCommandAndDataAndWaitsForNoReply) {
    struct Case {
        QStringList args;
        QByteArray wire;
    };
    const Case cases[] = {
        {{"write", "10", "5"}, kQuietAll + bytes({0xCA, 0x05})},
        {{"write", "0x3f", "0xFF"}, kQuietAll + bytes({0xFF, 0xFF})},
        {{"write", "0", "0"}, kQuietAll + bytes({0xC0, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        Cli cli(on(c.args));
        // The run finishes before anything is read from the wire. The sent bytes wait in the
        // pseudo-terminal, so they can still be compared afterwards.
        ASSERT_TRUE(cli.finish()) << "no reply is awaited";
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        EXPECT_EQ(cli.out(), QByteArray());
        EXPECT_EQ(wire(c.wire.size()), c.wire);
        EXPECT_EQ(peer.readFor(20), QByteArray());
    }
}

// Exit status 6 means that the value read back differs from the one written. The second case is
// the telling one: the board answers the write with 5 and the read with 7, so a program that took
// the first answer for the read-back would wrongly end with 0.
TEST_F(CliOnPty, VerifyReadsTheRegisterBack) {
    struct Case {
        const char* name;
        bool answerWrite; // the board answers the write with the value
        int readBack;
        int code;
    };
    const Case cases[] = {
        {"a board that answers writes, same value", true, 5, 0},
        {"a board that answers writes, another value", true, 7, 6},
        {"a silent write, same value", false, 5, 0},
        {"a silent write, another value", false, 4, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cli cli(on(kPatient + QStringList{"write", "10", "5", "--verify"}));
        // The read-back's stops follow the write; its own byte waits until
        // the line is quiet, so that an answer to the write is never taken
        // for the value read back.
        EXPECT_EQ(wire(10), kQuietAll + bytes({0xCA, 0x05}) + kQuietAll);
        if (c.answerWrite)
            peer.write(bytes({0x05}));
        // Read apart from the ten bytes above, because the answer to the write, when there is one,
        // has to go out before this command is sent.
        EXPECT_EQ(wire(1), bytes({0x8A}));
        peer.write(bytes({c.readBack}));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), c.code) << cli.err().toStdString();
        EXPECT_EQ(cli.out(), QByteArray());
        if (c.code == 6) {
            EXPECT_TRUE(cli.err().contains("wrote 5")) << cli.err().toStdString();
            EXPECT_TRUE(cli.err().contains(QStringLiteral("read back %1").arg(c.readBack)))
                << cli.err().toStdString();
        }
    }
}

TEST_F(CliOnPty, ReportIsTheConsolesTextByteForByte) {
    Cli cli(on(kPatient + QStringList{"scan"}));
    EXPECT_EQ(wire(5), kQuietAll + bytes({0x34}));
    peer.write(edgeRecord());
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    EXPECT_EQ(cli.out(), QByteArray(kEdgeCaseReport));
    EXPECT_EQ(peer.readFor(20), QByteArray()) << "a single scan starts no mode";
}

// A count above one uses the board's continuous mode and not repeated single scans. The program
// has to cut the stream into records of fifteen bytes, stop at the second, drop the five bytes of
// the third and then turn the stream off.
TEST_F(CliOnPty, ScanCountTakesRecordsOfTheContinuousModeAndStopsIt) {
    Cli cli(on(kPatient + QStringList{"scan", "--count", "2"}));
    // The session stops both streams first: a board may have been left on.
    EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x36})) << "both stops, Scan SPI On";
    // Only the first and the last byte differ from 0, so a record cut one byte early or late would
    // show at either end.
    QByteArray second = scanRecord({{0, 86}, {14, 255}});
    // Two records and the start of a third in one write.
    peer.write(edgeRecord() + second + second.left(5));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    EXPECT_EQ(wire(2), kScanOff);
    // Built from the expected first report: its three values go back to 0, then the first and last
    // registers are set. Each pattern includes the equals sign and the spaces, so the one for 3
    // cannot match the end of 253. The last two carry the register's name, since by then every
    // line reads 0.
    const QByteArray secondReport =
        QByteArray(kEdgeCaseReport)
            .replace("=   128\r\n", "=   0\r\n")
            .replace("=   253\r\n", "=   0\r\n")
            .replace("=   3\r\n", "=   0\r\n")
            .replace("Product_ID     0  - (R)   =   0", "Product_ID     0  - (R)   =   86")
            .replace("Fram_Period_h  17 - (R/W) =   0", "Fram_Period_h  17 - (R/W) =   255");
    EXPECT_EQ(cli.out(), QByteArray(kEdgeCaseReport) + "\r\n" + secondReport)
        << "one empty line, CR LF, between reports";
}

// The time differs from run to run, so both formats are checked only from a point after it: the
// CSV row by its ending, the JSON line by a piece from its middle.
TEST_F(CliOnPty, CsvAndJsonCarryTheRecordsValues) {
    for (const char* format : {"csv", "json"}) {
        SCOPED_TRACE(format);
        Cli cli(on(kPatient + QStringList{"scan", "--format", format}));
        EXPECT_EQ(wire(5), kQuietAll + bytes({0x34}));
        peer.write(edgeRecord());
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0);
        const QList<QByteArray> lines = cli.out().split('\n');
        if (QByteArray(format) == "csv") {
            ASSERT_EQ(lines.size(), 3) << cli.out().constData(); // header, row, ""
            EXPECT_TRUE(lines[0].startsWith("time,Product_ID,"));
            // All fifteen values of the record in byte order, the edge values at positions 2, 3
            // and 4.
            EXPECT_TRUE(lines[1].endsWith(",0,0,128,253,3,0,0,0,0,0,0,0,0,0,0"))
                << lines[1].constData();
        } else {
            // One line for the record and the empty piece after its line feed; unlike CSV there is
            // no header line.
            ASSERT_EQ(lines.size(), 2) << cli.out().constData();
            EXPECT_TRUE(lines[0].contains("\"Motion\":128,\"Delta_X\":253,\"Delta_y\":3,"))
                << lines[0].constData();
        }
    }
}

// An interrupt is the normal way to end --follow, so both signals must lead to status 0, and only
// after the board's stream has been turned off.
TEST_F(CliOnPty, SignalsDuringFollowSendTheStopBytesAndEndWithZero) {
    for (const int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number);
        Cli cli(on(kPatient + QStringList{"scan", "--follow", "--format", "csv"}));
        EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x36}));
        peer.write(edgeRecord());
        // Output for a record proves that the mode is running and its handlers are being used, so
        // the signal does not hit a program that is still starting.
        ASSERT_TRUE(waitFor([&] { return cli.out().count('\n') == 2; })) << "header and row";
        cli.signal(number);
        EXPECT_EQ(wire(2), kScanOff);
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        EXPECT_EQ(peer.readFor(20), QByteArray());
    }
}

TEST_F(CliOnPty, AClosedPipeStopsTheModeAsAnInterruptDoes) {
    // As a shell runs "veltrane-cli scan --follow | head -n 1", with the
    // program's own exit status.
    Cli cli(
        QStringList{"-c", "\"$0\" \"$@\" | head -n 1; exit ${PIPESTATUS[0]}", VELTRANE_CLI_EXE} +
            on(kPatient + QStringList{"scan", "--follow", "--format", "json"}),
        {}, "bash");
    EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x36}));
    // head takes the first record and goes; a later one finds the pipe closed.
    QByteArray got;
    // The program notices the closed pipe only when it writes, and head may take a while to go, so
    // records are sent until the stop appears, for at most 50 rounds. The replies are collected
    // because the two stop bytes may fall into different rounds.
    for (int i = 0; i < 50 && !got.contains(kScanOff); ++i) {
        peer.write(edgeRecord());
        got += peer.readFor(100);
    }
    // Compared whole, not just searched for the stop, so that any other byte sent during the loop
    // fails the test.
    EXPECT_EQ(got, kScanOff);
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    EXPECT_EQ(cli.out().count('\n'), 1);
    EXPECT_TRUE(cli.out().startsWith("{\"time\":"));
}

// Losing the line during a run has its own status, 5, apart from 3 for a device that was never
// there and 4 for a reply that did not come. No stop bytes are looked for, as nobody is left to
// read them.
TEST_F(CliOnPty, ALostPortEndsWithFive) {
    Cli cli(on(kPatient + QStringList{"scan", "--follow"}));
    EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x36}));
    peer.hangUp();
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 5);
    EXPECT_TRUE(cli.err().contains(peer.device())) << cli.err().toStdString();
}

// Unlike a counted scan, --count here repeats the single request: every frame has its own stops
// and its own 0x37, and the second is requested after the first has been answered.
TEST_F(CliOnPty, FramesAsGreyLevelText) {
    Cli cli(on(kPatient + QStringList{"frame", "--count", "2"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(wire(5), kQuietAll + bytes({0x37})) << "frame " << i;
        peer.write(countingFrame());
    }
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    const QList<QByteArray> frames = cli.out().split('\n');
    // 16 rows, an empty line, 16 rows, and the end.
    ASSERT_EQ(frames.size(), 16 + 1 + 16 + 1) << cli.out().constData();
    EXPECT_EQ(frames[16], QByteArray());
    for (int line = 0; line < 16; ++line) {
        const QList<QByteArray> numbers = frames[line].split(' ');
        ASSERT_EQ(numbers.size(), 16);
        // Text runs from the top row down while the board counts rows from the bottom, hence 15 -
        // line. The first line starts with column 0, row 15, which is 15, and goes on with 31.
        for (int column = 0; column < 16; ++column)
            EXPECT_EQ(numbers[column].toInt(), countingGrey(column, 15 - line));
        EXPECT_EQ(frames[17 + line], frames[line]);
    }
}

TEST_F(CliOnPty, FramesIntoPictureFiles) {
    QTemporaryDir dir;
    struct Case {
        QStringList args;
        QStringList files;
        int side;
        bool stretched;
    };
    const QString png = dir.filePath("f.png");
    const Case cases[] = {
        {{"--output", png}, {png}, 16, false},
        {{"--output", png, "--scale", "4"}, {png}, 64, false},
        {{"--output", png, "--stretch"}, {png}, 16, true},
        {{"--output", dir.filePath("g.pgm"), "--scale", "2"}, {dir.filePath("g.pgm")}, 32, false},
        {{"--output", dir.filePath("g.pgm"), "--stretch"}, {dir.filePath("g.pgm")}, 16, true},
        {{"--output", png, "--count", "2"},
         {dir.filePath("f-001.png"), dir.filePath("f-002.png")},
         16,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // Cases use the same file names, so a picture left by an earlier case could pass for this
        // one's. Starting empty also lets the count of files below show anything extra that a run
        // leaves behind.
        for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
            QFile::remove(dir.filePath(name));
        Cli cli(on(kPatient + QStringList{"frame"} + c.args));
        for (int i = 0; i < c.files.size(); ++i) {
            EXPECT_EQ(wire(5), kQuietAll + bytes({0x37}));
            peer.write(countingFrame());
        }
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        EXPECT_EQ(cli.out(), QByteArray());
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), c.files.size());
        for (const QString& file : c.files) {
            QImage image(file);
            ASSERT_FALSE(image.isNull()) << file.toStdString();
            ASSERT_EQ(image.size(), QSize(c.side, c.side));
            // A PGM holds the levels as they are, under the maximum they
            // go up to; a viewer (Qt's reader too) scales them by it.
            QByteArray pgm;
            if (file.endsWith(".pgm")) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::ReadOnly));
                // Both %1 take the side, so scale 2 without stretching gives "P5", "32 32" and
                // "63" on three lines. What follows the header must be exactly one byte for each
                // pixel.
                const QByteArray header = QStringLiteral("P5\n%1 %1\n%2\n")
                                              .arg(c.side)
                                              .arg(c.stretched ? 255 : 63)
                                              .toLatin1();
                pgm = f.readAll();
                ASSERT_TRUE(pgm.startsWith(header)) << pgm.left(16).constData();
                pgm.remove(0, header.size());
                ASSERT_EQ(pgm.size(), c.side * c.side);
            }
            const int scale = c.side / 16;
            for (int y = 0; y < c.side; ++y)
                for (int x = 0; x < c.side; ++x) {
                    // Enlarging repeats pixels without blending them, so dividing by the scale
                    // leads back to the board's pixel. At scale 4, pixel (5, 0) is column 1, row
                    // 15, with level 31.
                    const int grey = countingGrey(x / scale, 15 - y / scale);
                    // Adding 31, half of 63, rounds to the nearest level instead of down: 32
                    // becomes 8191 / 63 = 130, where plain division would give 129. The ends stay
                    // put, 0 at 0 and 63 at 255.
                    const int expected = c.stretched ? (grey * 255 + 31) / 63 : grey;
                    // The cast matters for stretched levels, since a char may be signed and 255
                    // would then compare as -1.
                    const int level = pgm.isEmpty() ? qGray(image.pixel(x, y))
                                                    : std::uint8_t(pgm[y * c.side + x]);
                    ASSERT_EQ(level, expected) << x << "," << y;
                }
        }
    }
}

// The frame is requested and answered as usual, and the run still ends with 1 because its result
// could not be stored. The folder must not be created on the way either.
TEST_F(CliOnPty, AFrameFileThatCannotBeWrittenLeavesNothing) {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing-folder/f.png");
    Cli cli(on(kPatient + QStringList{"frame", "--output", path}));
    EXPECT_EQ(wire(5), kQuietAll + bytes({0x37}));
    peer.write(countingFrame());
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 1);
    EXPECT_TRUE(cli.err().contains(path)) << cli.err().toStdString();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// Only CR LF ends a line. A CR followed by something else is data, as are bytes from 0x80 up, and
// all of them come out unchanged. The second line arrives in two writes and must still be printed
// as one.
TEST_F(CliOnPty, EncoderLinesOldestFirstWithLineFeedsAlone) {
    Cli cli(on(kPatient + QStringList{"encoder", "--lines", "2"}));
    EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x33})) << "both stops, Encoder On";
    peer.write("ENC 1\r\nENC 2 ");
    settle(30);
    peer.write(QByteArray("\x80\xFF\r\x01\r\nENC 3\r\n", 12));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    // The length is given because the text holds bytes that are not plain characters: 6 for the
    // first line, 11 for the second with its line feed.
    EXPECT_EQ(cli.out(), QByteArray("ENC 1\nENC 2 \x80\xFF\r\x01\n", 17))
        << "the third line is beyond --lines";
    EXPECT_EQ(wire(2), kEncoderOff);
}

TEST_F(CliOnPty, EncoderFollowWritesTheUnfinishedLineAtTheEnd) {
    Cli cli(on(kPatient + QStringList{"encoder", "--follow"}));
    EXPECT_EQ(wire(6), kQuietAll + bytes({0x31, 0x33}));
    peer.write("A\r\n\r\nB");
    // Waits for the exact text: the empty line has been printed and the unfinished B is still held
    // back. The signal then makes the program write B with a line feed of its own.
    ASSERT_TRUE(waitFor([&] { return cli.out() == "A\n\n"; }));
    cli.signal(SIGINT);
    EXPECT_EQ(wire(2), kEncoderOff);
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    EXPECT_EQ(cli.out(), "A\n\nB\n");
}

// Arguments are checked before the port is used: not even the usual stops may reach the board.
// Registers end at 63, so 64 and 0x40 are the same mistake in two notations, and 256 does not fit
// the data byte. Each refusal is one line on standard error.
TEST_F(CliOnPty, RefusedCommandLinesExitTwoAndSendNothing) {
    const QStringList refused[] = {{"read", "64"},           {"write", "10", "256"},
                                   {"--bogus", "read", "1"}, {"scan", "--hex"},
                                   {"read", "0x40"},         {"frame", "--output", "f.jpg"},
                                   {"write", "-1", "2"}};
    for (const QStringList& args : refused) {
        SCOPED_TRACE(args.join(' ').toStdString());
        Cli cli(on(args));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 2);
        EXPECT_EQ(cli.out(), QByteArray());
        EXPECT_EQ(cli.err().count('\n'), 1) << cli.err().toStdString();
        EXPECT_EQ(peer.readFor(50), QByteArray());
    }
    // No port anywhere: the program will not guess one.
    Cli cli({"read", "10"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 2);
    EXPECT_TRUE(cli.err().contains("--port")) << cli.err().toStdString();
}

// A CommN name is looked up in VELTRANE_COMMN, whether it comes from --port or from VELTRANE_PORT.
// The last case goes through both steps: VELTRANE_PORT names Comm8, and VELTRANE_COMM8 names the
// device.
TEST_F(CliOnPty, ThePortComesFromCommNOrTheEnvironment) {
    struct Case {
        QStringList args;
        QList<std::pair<QString, QString>> env;
    };
    const Case cases[] = {
        {{"--port", "Comm3"}, {{"VELTRANE_COMM3", peer.device()}}},
        {{}, {{"VELTRANE_PORT", peer.device()}}},
        {{}, {{"VELTRANE_PORT", "Comm8"}, {"VELTRANE_COMM8", peer.device()}}},
    };
    for (const Case& c : cases) {
        Cli cli(kPatient + c.args + QStringList{"read", "1"}, c.env);
        EXPECT_EQ(wire(5), kQuietAll + bytes({0x81}));
        peer.write(bytes({17}));
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        EXPECT_EQ(cli.out(), "17\n");
    }
}

// The peer is here only so that one device exists; nothing is exchanged with it. Nine pieces are
// eight lines and the empty one after the last line feed.
TEST(CliProgram, PortsListsEveryCommWithItsDevice) {
    PtyPeer peer;
    Cli cli({"ports"}, {{"VELTRANE_COMM2", peer.device()}});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0);
    const QList<QByteArray> lines = cli.out().split('\n');
    ASSERT_EQ(lines.size(), 9);
    EXPECT_EQ(lines[0], "Comm1 /nonexistent/veltrane-comm1 absent");
    EXPECT_EQ(lines[1], "Comm2 " + peer.device().toLocal8Bit() + " present");
    EXPECT_EQ(lines[7], "Comm8 /nonexistent/veltrane-comm8 absent");
}

// For a CommN name the message must give the device behind it too, since the name alone would not
// tell the user which path is missing.
TEST(CliProgram, AMissingDeviceExitsThreeNamingIt) {
    struct Case {
        QStringList args;
        const char* named;
    };
    const Case cases[] = {
        {{"--port", "/nonexistent/ttyVEL0", "read", "1"}, "/nonexistent/ttyVEL0"},
        {{"--port", "Comm4", "scan"}, "Comm4 is /nonexistent/veltrane-comm4"},
    };
    for (const Case& c : cases) {
        Cli cli(c.args);
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 3);
        EXPECT_TRUE(cli.err().contains(c.named)) << cli.err().toStdString();
        EXPECT_TRUE(cli.err().contains("not present")) << cli.err().toStdString();
    }
}

TEST(CliProgram, HelpAndVersionGoToStandardOutput) {
    Cli help({"--help"});
    ASSERT_TRUE(help.finish());
    EXPECT_EQ(help.code(), 0);
    EXPECT_TRUE(help.out().startsWith("Usage: veltrane-cli [OPTIONS] COMMAND [ARGS]\n"));
    EXPECT_EQ(help.err(), QString());

    Cli version({"--version"});
    ASSERT_TRUE(version.finish());
    EXPECT_EQ(version.code(), 0);
    // Only the leading "1." is fixed, so a new minor version does not break the test.
    EXPECT_TRUE(version.out().startsWith("veltrane-cli 1.")) << version.out().constData();
}

// Against the simulated board, which ends when its line is closed: one run
// of the program per board.
TEST(CliAgainstSimulator, ReadGivesTheBoardsProductId) {
    BoardSim board;
    ASSERT_FALSE(board.device().isEmpty());
    Cli cli(QStringList{"--port", board.device()} + kPatient + QStringList{"read", "0"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    EXPECT_EQ(cli.out(), QByteArray::number(sim::kProductIdValue) + '\n');
}

TEST(CliAgainstSimulator, WriteThenVerifyFindsTheValue) {
    // One board stays silent after a write and the other acknowledges it. The verification must
    // succeed on both, which it would not if it waited for an answer or mistook one for the value.
    for (const QStringList& board : {QStringList{}, QStringList{"--ack-writes"}}) {
        SCOPED_TRACE(board.join(' ').toStdString());
        BoardSim sim(board);
        Cli cli(QStringList{"--port", sim.device()} + kPatient +
                QStringList{"write", "16", "0x20", "--verify"});
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    }
}

TEST(CliAgainstSimulator, CsvIsTheHeaderAndOneRowPerRecord) {
    BoardSim board;
    Cli cli(QStringList{"--port", board.device()} + kPatient +
            QStringList{"scan", "--count", "5", "--format", "csv"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    QList<QByteArray> lines = cli.out().split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray()) << "every line ends in LF";
    ASSERT_EQ(lines.size(), 6) << cli.out().constData();
    EXPECT_EQ(lines[0], "time,Product_ID,Revision_ID,Motion,Delta_X,Delta_y,SQUAL,Average_Pixel,"
                        "Maximum_Pixel,Configuration,Data_Out_L,Data_Out_H,Shutter_L,Shutter_H,"
                        "Fram_Period_L,Fram_Period_h");
    double last = 0;
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 16) << lines[i].constData();
        // Counts from the point to the end, the point included: for "0.125" that is 5 - 1 = 4.
        EXPECT_EQ(fields[0].size() - fields[0].indexOf('.'), 4) << "three decimals";
        // Equal times are allowed, as two records can fall into the same thousandth of a second.
        EXPECT_GE(fields[0].toDouble(), last);
        last = fields[0].toDouble();
        EXPECT_EQ(fields[1].toInt(), sim::kProductIdValue);
        EXPECT_EQ(fields[2].toInt(), sim::kRevisionIdValue);
    }
}

TEST(CliAgainstSimulator, FramePngIsSixteenSquareOrScaled) {
    QTemporaryDir dir;
    for (const int scale : {1, 4}) {
        BoardSim board;
        const QString png = dir.filePath(QStringLiteral("f%1.png").arg(scale));
        Cli cli(QStringList{"--port", board.device()} + kPatient +
                QStringList{"frame", "--output", png, "--scale", QString::number(scale)});
        ASSERT_TRUE(cli.finish());
        EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
        const QImage image(png);
        EXPECT_EQ(image.size(), QSize(16 * scale, 16 * scale));
        // The simulated picture is not known pixel by pixel, so only its range is checked: all
        // zero would be an empty frame, and anything above 63 would mean that the levels had been
        // stretched.
        int brightest = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                brightest = std::max(brightest, qGray(image.pixel(x, y)));
        EXPECT_GT(brightest, 0) << "the sensor saw something";
        EXPECT_LE(brightest, 63) << "not stretched";
    }
}

// The message has to name the command with its argument and say how much of the reply came, here
// none of the single byte a read waits for.
TEST(CliAgainstSimulator, ASilentBoardExitsFourNamingTheCommand) {
    BoardSim board({"--silent"});
    Cli cli({"--port", board.device(), "--timeout", "300", "read", "3"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 4);
    EXPECT_EQ(cli.out(), QByteArray());
    EXPECT_TRUE(cli.err().contains("read 3")) << cli.err().toStdString();
    EXPECT_TRUE(cli.err().contains("0 of 1 bytes")) << cli.err().toStdString();
}

TEST(CliAgainstSimulator, EncoderLinesEndInLineFeedAlone) {
    BoardSim board({"--encoder-bytes", "high"});
    Cli cli(QStringList{"--port", board.device()} + kPatient +
            QStringList{"encoder", "--lines", "3"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    const QByteArray out = cli.out();
    EXPECT_EQ(out.count('\n'), 3);
    EXPECT_FALSE(out.contains('\r'));
    EXPECT_TRUE(out.startsWith("ENC 000001 ")) << out.constData();
    // Tests the top bit instead of comparing with 0x80, because a signed char never reaches 128.
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](char c) { return (c & 0x80) != 0; }))
        << "bytes 0x80..0xFF come through";
}

// A board on another machine, as ser2net serves it: the same bytes and
// replies over rfc2217://. The board ends with its line, and ser2net closes
// the line when its client goes: one board and one server a run.
class CliThroughSer2net : public ::testing::Test {
protected:
    // The board's device must exist before the server can be told to serve it, and the port number
    // that addRfc2217 returns is what on() later puts into the address. A missing ser2net fails
    // the test; it is not skipped.
    void SetUp() override {
        ASSERT_FALSE(Ser2netServer::program().isEmpty()) << "ser2net is not installed";
        ASSERT_FALSE(board.device().isEmpty());
        port = server.addRfc2217(board.device());
        ASSERT_TRUE(server.start());
    }
    // Adds kPatient for every run, which CliOnPty::on leaves to the tests.
    QStringList on(const QStringList& args) {
        return QStringList{"--port", Ser2netServer::url("rfc2217", port)} + kPatient + args;
    }

    // Declared before the server, so it is destroyed after it: the server lets go of the device
    // while the board still exists.
    BoardSim board;
    Ser2netServer server;
    std::uint16_t port = 0;
};

TEST_F(CliThroughSer2net, ReadGivesTheBoardsProductId) {
    Cli cli(on({"read", "0"}));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    EXPECT_EQ(cli.out(), QByteArray::number(sim::kProductIdValue) + '\n');
}

// Product and revision are constants at the start of every record. A byte lost or doubled on the
// way through the server would shift all later records, and these two columns would show it.
TEST_F(CliThroughSer2net, ContinuousScanGivesWholeRecords) {
    Cli cli(on({"scan", "--count", "20", "--format", "csv"}));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
    QList<QByteArray> lines = cli.out().split('\n');
    ASSERT_EQ(lines.takeLast(), QByteArray());
    ASSERT_EQ(lines.size(), 21);
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].split(',');
        ASSERT_EQ(fields.size(), 16) << lines[i].constData();
        EXPECT_EQ(fields[1].toInt(), sim::kProductIdValue) << "record " << i << " came shifted";
        EXPECT_EQ(fields[2].toInt(), sim::kRevisionIdValue) << "record " << i << " came shifted";
    }
}

TEST_F(CliThroughSer2net, WriteThenVerifyFindsTheValue) {
    Cli cli(on({"write", "16", "0x20", "--verify"}));
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 0) << cli.err().toStdString();
}

// An address where nobody listens ends like a missing local device, with status 3 and the address
// in the message.
TEST(CliRemote, AServerThatIsNotThereExitsThreeNamingIt) {
    const QString url = Ser2netServer::url("rfc2217", unusedLoopbackPort());
    Cli cli({"--port", url, "read", "0"});
    ASSERT_TRUE(cli.finish());
    EXPECT_EQ(cli.code(), 3);
    EXPECT_TRUE(cli.err().contains(url)) << cli.err().toStdString();
}

} // namespace
