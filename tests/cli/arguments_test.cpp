// The command line, standard output and the port texts of veltrane-cli,
// without a board.
#include "cli/arguments.h"
#include "cli/output.h"
#include "cli/porttext.h"
#include "link/portmessages.h"

#include <QFile>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

// Puts a program name in front, since parseArguments expects the whole argument list as main
// receives it. With envPort left out the environment offers no port, so the case has to bring its
// own or be refused for the lack of one.
Parsed parse(const QStringList& args, const QString& envPort = {}) {
    return parseArguments(QStringList{"veltrane-cli"} + args, envPort);
}

// Each row pairs a command line with the complete Invocation it should give. The loop at the end
// parses every row three times, with the port coming from a different place each time, and
// compares the results field by field.
TEST(CliArguments, EveryCommandWithItsOptions) {
    const QString pty = QStringLiteral("/dev/pts/9");
    struct Case {
        QStringList args;
        Invocation expected;
    };
    // Starts from a default Invocation, so a field the row does not change is expected to keep its
    // default. A row thus also checks that its options leave the other fields alone, and changing
    // a default in Invocation changes what the rows expect.
    auto with = [&](Command command, auto change) {
        Invocation inv;
        inv.command = command;
        // All rows share this port because the loop below supplies the same path in each of its
        // three runs. The number is 0 because a path has no Comm number.
        inv.port = PortName{PortName::Kind::Path, 0, pty};
        change(inv);
        return inv;
    };
    const Case cases[] = {
        {{"read", "10"}, with(Command::Read, [](Invocation& i) { i.address = 10; })},
        {{"read", "0x3F", "--hex"},
         with(Command::Read,
              [](Invocation& i) {
                  // 0x3F is 3 * 16 + 15 = 63, the highest register address accepted; the refusals
                  // below start at 64.
                  i.address = 63;
                  i.hex = true;
              })},
        {{"--timeout", "250", "read", "007"},
         with(Command::Read,
              [](Invocation& i) {
                  i.address = 7;
                  i.timeoutMs = 250;
              })},
        {{"write", "10", "5"},
         with(Command::Write,
              [](Invocation& i) {
                  i.address = 10;
                  i.value = 5;
              })},
        {{"write", "0x0a", "0xFF", "--verify"},
         with(Command::Write,
              [](Invocation& i) {
                  // Hex digits may be in either letter case: 0x0a is 10, and 0xFF is 255, the
                  // largest value a byte can hold.
                  i.address = 10;
                  i.value = 255;
                  i.verify = true;
              })},
        {{"scan"}, with(Command::Scan, [](Invocation&) {})},
        {{"scan", "--count", "3", "--format", "csv"},
         with(Command::Scan,
              [](Invocation& i) {
                  i.count = 3;
                  // For scan, giving a count is enough to make the run continuous, while a plain
                  // scan leaves the flag at its default. The parser derives it; no option sets it
                  // by name.
                  i.continuous = true;
                  i.format = ScanFormat::Csv;
              })},
        {{"scan", "--follow", "--format", "json"},
         with(Command::Scan,
              [](Invocation& i) {
                  i.follow = true;
                  // Following sets both flags: follow says there is no count to stop at,
                  // continuous that more than a single record is wanted.
                  i.continuous = true;
                  i.format = ScanFormat::Json;
              })},
        {{"frame"}, with(Command::Frame, [](Invocation&) {})},
        {{"frame", "--count", "2", "--output", "f.PGM", "--scale", "4", "--stretch"},
         with(Command::Frame,
              [](Invocation& i) {
                  // A count does not make frame continuous as it does scan: this row leaves the
                  // flag at its default, and so does the encoder row with --follow.
                  i.count = 2;
                  i.output = "f.PGM";
                  // The file kind comes from the suffix of the output name, with letter case
                  // ignored, so f.PGM gives Pgm. The name itself is kept as typed.
                  i.file = FrameFile::Pgm;
                  i.scale = 4;
                  i.stretch = true;
              })},
        {{"encoder"}, with(Command::Encoder, [](Invocation&) {})},
        {{"encoder", "--lines", "12"}, with(Command::Encoder, [](Invocation& i) { i.lines = 12; })},
        {{"encoder", "--follow"}, with(Command::Encoder, [](Invocation& i) { i.follow = true; })},
        // One dash or two, and a value after '='.
        {{"read", "-hex", "--timeout=250", "0x07"},
         with(Command::Read,
              [](Invocation& i) {
                  i.address = 7;
                  i.hex = true;
                  i.timeoutMs = 250;
              })},
        // Any command can be recorded.
        {{"--record", "s.capture", "scan", "--count", "5"},
         with(Command::Scan,
              [](Invocation& i) {
                  // The file to write goes into record, while the file a replay reads goes into
                  // recording. Keeping the two apart lets a replay be recorded again, as a row
                  // below does.
                  i.record = "s.capture";
                  i.count = 5;
                  i.continuous = true;
              })},
        {{"replay", "s.capture"},
         with(Command::Replay, [](Invocation& i) { i.recording = "s.capture"; })},
        {{"replay", "s.capture", "--compare", "Product_ID,squal,1", "--speed", "2.5", "--record",
          "again.capture"},
         with(Command::Replay,
              [](Invocation& i) {
                  i.recording = "s.capture";
                  // Compare is a set of bits indexed by register address. Names match in any
                  // letter case and may be mixed with plain addresses: Product_ID is 0, squal is 5
                  // and 1 stands for itself, which gives bits 0, 1 and 5.
                  i.compare.set(0).set(1).set(5);
                  i.speed = 2.5;
                  i.record = "again.capture";
              })},
        {{"replay", "s.capture", "--compare", "all"},
         with(Command::Replay,
              [](Invocation& i) {
                  i.recording = "s.capture";
                  // These are the 15 registers of the scan record. Addresses 8, 9 and 11 are not
                  // among them, so "all" must leave those bits clear, and --compare 8 is refused
                  // in the next test.
                  for (const int a : {0, 1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 14, 15, 16, 17})
                      i.compare.set(std::size_t(a));
              })},
        // The last of an option given twice counts.
        {{"-count=2", "frame", "--count", "5"},
         with(Command::Frame, [](Invocation& i) { i.count = 5; })},
    };
    // In the first run the option stands before the command and the environment is empty. In the
    // second it comes last and must win over Comm2 from the environment. In the third the
    // environment alone names the port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The port given as an option, before or after the command, or by
        // the environment: the same run.
        for (const auto& [args, env] :
             {std::pair{QStringList{"--port", pty} + c.args, QString()},
              std::pair{c.args + QStringList{"--port", pty}, QStringLiteral("Comm2")},
              std::pair{c.args, pty}}) {
            const Parsed p = parse(args, env);
            // A row that does not parse ends the whole test here, because the fields of a refused
            // command line have nothing to compare. The rows after it are then not run.
            ASSERT_EQ(p.outcome, Parsed::Outcome::Run) << p.message.toStdString();
            const Invocation& got = p.invocation;
            const Invocation& want = c.expected;
            // The fields are compared one at a time so that a failure names the one that differs.
            // A field added to Invocation needs its own line here, or the rows will not check it.
            EXPECT_EQ(got.command, want.command);
            EXPECT_EQ(got.port, want.port);
            EXPECT_EQ(got.timeoutMs, want.timeoutMs);
            EXPECT_EQ(got.address, want.address);
            EXPECT_EQ(got.value, want.value);
            EXPECT_EQ(got.hex, want.hex);
            EXPECT_EQ(got.verify, want.verify);
            EXPECT_EQ(got.format, want.format);
            EXPECT_EQ(got.count, want.count);
            EXPECT_EQ(got.continuous, want.continuous);
            EXPECT_EQ(got.follow, want.follow);
            EXPECT_EQ(got.output, want.output);
            EXPECT_EQ(got.file, want.file);
            EXPECT_EQ(got.scale, want.scale);
            EXPECT_EQ(got.stretch, want.stretch);
            EXPECT_EQ(got.lines, want.lines);
            EXPECT_EQ(got.record, want.record);
            EXPECT_EQ(got.recording, want.recording);
            EXPECT_EQ(got.compare, want.compare);
            // Exact comparison of the speed holds because 2.5 has an exact binary form; a row with
            // a value such as 0.1 would depend on how both sides round it.
            EXPECT_EQ(got.speed, want.speed);
        }
    }
}

// Every row must end as a usage error whose message contains the given text and has no line break.
// The limits are tested from just outside, such as 64 for an address, 256 for a byte and 65 for a
// scale.
TEST(CliArguments, RefusesWhatItCannotSendWithOneLineSaid) {
    struct Case {
        QStringList args;
        // Matched as a substring, so a row can give just the end of a message when another row
        // already holds the full wording.
        const char* said; // the part of the line that names what is wrong
    };
    const Case refused[] = {
        // beyond the register space: another command byte
        {{"read", "64"},
         "ADDR takes a register address from 0 to 63 (decimal or 0x hex), not '64'"},
        {{"read", "0x40"}, "not '0x40'"},
        // a number, not an option
        {{"read", "-1"},
         "ADDR takes a register address from 0 to 63 (decimal or 0x hex), not '-1'"},
        {{"read", "-0x1"}, "ADDR takes a register address"},
        {{"write", "10", "-1"}, "VALUE takes a byte from 0 to 255 (decimal or 0x hex), not '-1'"},
        {{"scan", "--count", "-1"}, "--count takes a whole number from 1, not '-1'"},
        {{"read", "1.5"}, "ADDR takes"},
        {{"read", ""}, "ADDR takes"},
        {{"read", "0x"}, "ADDR takes"},
        {{"--", "read", "--hex"},
         "ADDR takes a register address from 0 to 63 (decimal or 0x hex), "
         "not '--hex'"},
        {{"read"}, "read takes 1 argument, not 0"},
        {{"read", "1", "2"}, "read takes 1 argument, not 2"},
        {{"write", "10", "256"}, "VALUE takes a byte from 0 to 255 (decimal or 0x hex), not '256'"},
        {{"write", "10", "0x100"}, "VALUE takes"},
        {{"write", "10"}, "write takes 2 arguments, not 1"},
        {{"write", "ten", "5"}, "ADDR takes"},
        {{"scan", "--count", "0"}, "--count takes a whole number from 1, not '0'"},
        {{"scan", "--count", "3", "--follow"}, "--count and --follow do not go together"},
        {{"scan", "--format", "xml"}, "--format is report, csv or json, not 'xml'"},
        {{"scan", "--hex"}, "--hex does not go with scan"}, // an option of another command
        {{"read", "1", "--follow"}, "--follow does not go with read"},
        {{"frame", "--output", "f.jpg"}, "--output must end in .png or .pgm, not 'f.jpg'"},
        // nothing to scale or stretch without a file
        {{"frame", "--scale", "4"}, "--scale needs --output FILE"},
        {{"frame", "--stretch"}, "--stretch needs --output FILE"},
        {{"frame", "--output", "f.png", "--scale", "0"},
         "--scale takes a whole number from 1 to 64"},
        {{"frame", "--output", "f.png", "--scale", "65"}, "not '65'"},
        {{"encoder", "--lines", "2", "--follow"}, "--lines and --follow do not go together"},
        {{"encoder", "--lines", "0"}, "--lines takes a whole number from 1, not '0'"},
        {{"--timeout", "0", "read", "1"},
         "--timeout takes milliseconds from 1 to 3600000, not '0'"},
        {{"--timeout", "soon", "read", "1"}, "not 'soon'"},
        {{"--bogus", "read", "1"}, "unknown option '--bogus'"},
        {{"-bogus=1", "read", "1"}, "unknown option '-bogus'"},
        {{"--hex=1", "read", "1"}, "--hex takes no value"},
        {{"--port"}, "--port needs a value (PORT)"},
        {{"fly"}, "unknown command 'fly'"},
        {{}, "no command given (ports, read, write, scan, frame, encoder, replay)"},
        {{"replay"}, "replay takes 1 argument, not 0"},
        {{"replay", "s.capture", "--speed", "0"},
         "--speed takes a speed above 0 up to 1000 (0.5, 2), not '0'"},
        {{"replay", "s.capture", "--speed", "fast"}, "not 'fast'"},
        {{"replay", "s.capture", "--speed", "-2"}, "not '-2'"},
        {{"replay", "s.capture", "--speed", "1001"}, "not '1001'"},
        {{"replay", "s.capture", "--compare", "Squall"},
         "--compare takes register names or addresses of the scan record (Product_ID,SQUAL or "
         "0,5) or all, not 'Squall'"},
        {{"replay", "s.capture", "--compare", "8"}, "not '8'"},
        {{"read", "1", "--compare", "SQUAL"}, "--compare does not go with read"},
        {{"scan", "--speed", "2"}, "--speed does not go with scan"},
        {{"--record", "", "scan"}, "--record needs a file name"},
        {{"replay", ""}, "FILE needs a file name"},
        {{"--port", "Comm9", "read", "1"}, "'Comm9' is no port"},
        {{"--port", "Comm0", "read", "1"}, "'Comm0' is no port"},
        {{"--port", "", "read", "1"}, "no port given"},
        // meant as a network address, but not one
        {{"--port", "rfc2217:/bench:2217", "read", "1"},
         "'rfc2217:/bench:2217' is not a port address: use rfc2217://HOST:PORT or tcp://HOST:PORT"},
        {{"--port", "http://bench:80", "read", "1"}, "'http://bench:80' is not a port address"},
        {{"--port", "tcp:bench:4000", "read", "1"}, "is not a port address"},
        {{"--port", "tcp://bench", "read", "1"}, "is not a port address"},
        {{"--port", "tcp://bench:0", "read", "1"}, "is not a port address"},
        {{"--port", "RFC2217://:2217", "read", "1"}, "is not a port address"},
        {{"--port", "rfc2217://[bench]:2217", "read", "1"}, "is not a port address"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // A valid port is added so that a missing one cannot be the reason for the refusal. It
        // goes in front because a row may contain "--", after which --port would be read as a
        // plain word. Rows that mention --port themselves run as they stand.
        const QStringList withPort =
            c.args.contains("--port") ? c.args : QStringList{"--port", "/dev/pts/9"} + c.args;
        const Parsed p = parse(withPort);
        EXPECT_EQ(p.outcome, Parsed::Outcome::Usage);
        EXPECT_TRUE(p.message.contains(QLatin1String(c.said))) << p.message.toStdString();
        EXPECT_FALSE(p.message.contains('\n')) << p.message.toStdString();
    }
    // A port from the environment is held to the same.
    EXPECT_TRUE(parse({"read", "1"}, "rfc2217:/bench:2217").message.contains("not a port address"));
}

TEST(CliArguments, APortIsNeededForTheBoardButNotForTheList) {
    const Parsed none = parse({"read", "10"});
    EXPECT_EQ(none.outcome, Parsed::Outcome::Usage);
    // The message has to name the variable, as setting it is the other way to give a port.
    EXPECT_TRUE(none.message.contains("VELTRANE_PORT")) << none.message.toStdString();

    // No port comes from either source here, yet the outcome is Run, because listing the ports
    // opens none of them.
    const Parsed list = parse({"ports"});
    EXPECT_EQ(list.outcome, Parsed::Outcome::Run);
    EXPECT_EQ(list.invocation.command, Command::Ports);

    // After "--" a word is a word, whatever it starts with.
    EXPECT_EQ(parse({"--port", "Comm3", "read", "--", "0x07"}).invocation.address, 7);

    // The option wins over the environment.
    EXPECT_EQ(parse({"--port", "Comm3", "read", "1"}, "/dev/pts/1").invocation.port,
              (PortName{PortName::Kind::Comm, 3, "Comm3"}));
}

TEST(CliArguments, HelpAndVersionWinOverEverythingElse) {
    EXPECT_EQ(parse({"--help"}).outcome, Parsed::Outcome::Help);
    EXPECT_EQ(parse({"-h"}).outcome, Parsed::Outcome::Help);
    // Address 99 is above 63 and no port is given, so this line would be refused twice over
    // without --help. The request for help must therefore be honoured before values and port are
    // checked.
    EXPECT_EQ(parse({"read", "99", "--help"}).outcome, Parsed::Outcome::Help);
    EXPECT_EQ(parse({"--version"}).outcome, Parsed::Outcome::Version);
    // Every option and command the parser takes is in the help text, as
    // it is written.
    EXPECT_TRUE(optionForms().contains("--format report|csv|json"));
    // Together with the check above, this shows that neither list is empty; with empty lists the
    // loop below would pass without checking anything.
    EXPECT_TRUE(commandForms().contains("write ADDR VALUE"));
    for (const QString& form : optionForms() + commandForms())
        EXPECT_TRUE(helpText().contains(form)) << form.toStdString();
}

// A name is a Comm number, a device path, a network address or, as nullopt, no port at all. The
// text is kept as typed in each kind, and the number is 0 except for Comm.
TEST(CliArguments, PortNames) {
    using K = PortName::Kind;
    struct Case {
        const char* text;
        std::optional<PortName> expected;
    };
    // Comm followed by nothing but digits counts as a number in any letter case and must lie from
    // 1 to 8, so Comm01 is 1 and Comm9 is refused rather than taken as a path. With a letter after
    // the digits, as in Comm1x, it is a path. 65536 is one above the highest TCP port.
    const Case cases[] = {
        {"Comm1", PortName{K::Comm, 1, "Comm1"}},
        {"comm8", PortName{K::Comm, 8, "comm8"}},
        {"COMM3", PortName{K::Comm, 3, "COMM3"}},
        {"Comm9", std::nullopt},
        {"Comm0", std::nullopt},
        {"Comm01", PortName{K::Comm, 1, "Comm01"}},
        {"", std::nullopt},
        {"/dev/ttyUSB0", PortName{K::Path, 0, "/dev/ttyUSB0"}},
        {"board", PortName{K::Path, 0, "board"}},
        {"Comm1x", PortName{K::Path, 0, "Comm1x"}},
        {"rfc2217://bench:2217", PortName{K::Remote, 0, "rfc2217://bench:2217"}},
        {"tcp://127.0.0.1:4000", PortName{K::Remote, 0, "tcp://127.0.0.1:4000"}},
        {"TCP://[::1]:4000/", PortName{K::Remote, 0, "TCP://[::1]:4000/"}},
        // Colons in a device path do not make it an address.
        {"/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0",
         PortName{K::Path, 0, "/dev/serial/by-path/pci-0000:00:14.0-usb-0:1:1.0-port0"}},
        {"rfc2217:/bench:2217", std::nullopt},
        {"rfc2217:bench:2217", std::nullopt},
        {"http://bench:80", std::nullopt},
        {"tcp://bench:65536", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portName(c.text), c.expected) << c.text;
}

TEST(CliArguments, NumberedFramePaths) {
    struct Case {
        const char* path;
        int n;
        const char* numbered;
    };
    // The number goes before the last suffix, padded to at least three digits: 12 becomes 012,
    // while 1000 keeps all four. Dots in directory names do not count, and a name that merely
    // begins with a dot has no suffix, so .png gets its number at the end.
    const Case cases[] = {
        {"f.png", 1, "f-001.png"},
        {"f.png", 2, "f-002.png"},
        {"f.png", 999, "f-999.png"},
        {"f.png", 1000, "f-1000.png"},
        {"out/run.1/frame.pgm", 12, "out/run.1/frame-012.pgm"},
        {"/tmp/a.b.png", 3, "/tmp/a.b-003.png"},
        {"dir.d/.png", 1, "dir.d/.png-001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(numberedPath(c.path, c.n), c.numbered) << c.path;
    // The last suffix alone decides, in any letter case, so a.png.txt is no frame file although it
    // contains .png.
    EXPECT_EQ(frameFileOf("a.PNG"), FrameFile::Png);
    EXPECT_EQ(frameFileOf("a.pgm"), FrameFile::Pgm);
    EXPECT_EQ(frameFileOf("a.png.txt"), std::nullopt);
}

// SIGPIPE is ignored first because its default action would kill the test process at the write to
// a pipe without a reader. Once ignored, the write fails with EPIPE, which can be reported as
// Closed. The setting stays in force for the rest of the process.
TEST(CliOutput, AClosedPipeIsToldApartFromOtherFailures) {
    ::signal(SIGPIPE, SIG_IGN);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // The nine bytes fit into the pipe's buffer, so the write returns although nobody is reading
    // yet.
    EXPECT_EQ(writeAll(fds[1], "0.013,86\n"), WriteResult::Ok);
    // Filled with zeros and larger than the text, so the nine bytes read are followed by a
    // terminator and can be compared as a string.
    char buf[16] = {};
    ASSERT_EQ(::read(fds[0], buf, sizeof buf), 9);
    EXPECT_STREQ(buf, "0.013,86\n");

    ::close(fds[0]);
    // The sole read end has just been closed, so this write meets a pipe without a reader.
    EXPECT_EQ(writeAll(fds[1], "more\n"), WriteResult::Closed);
    ::close(fds[1]);

    // A full disk, as /dev/full has it.
    const int full = ::open("/dev/full", O_WRONLY);
    // Where the system has no /dev/full the open fails and this part is skipped, not counted as a
    // failure.
    if (full >= 0) {
        EXPECT_EQ(writeAll(full, "x"), WriteResult::Failed);
        ::close(full);
    }
}

TEST(CliPortText, NamesTheDeviceAndTheReasonAsTheConsoleDoes) {
    const PortName comm{PortName::Kind::Comm, 3, "Comm3"};
    const PortName path{PortName::Kind::Path, 0, "/dev/ttyUSB7"};
    const OpenResult missing{OpenFailure::NotFound, "/dev/ttyUSB7", "No such file or directory"};

    // For a Comm port the text must equal the console's own, so the expected value is taken from
    // portFailureDetail and not written out; a change of wording there has to reach both.
    EXPECT_EQ(openFailureText(comm, missing, {}), portFailureDetail(3, missing, {}))
        << "CommN says what the console's box says";
    // A path has no Comm number to show, so its text starts with the device and is spelled out
    // here in full.
    EXPECT_EQ(openFailureText(path, missing, {}),
              "/dev/ttyUSB7 is not present (No such file or directory). Check that the board is "
              "connected.");

    const OpenResult denied{OpenFailure::PermissionDenied, "/dev/ttyUSB7", "Permission denied"};
    // The third argument is the group named in the advice, so dialout must appear in the command
    // the user is told to run.
    EXPECT_TRUE(openFailureText(path, denied, "dialout").contains("usermod -aG dialout"));
    const OpenResult busy{OpenFailure::Busy, "/dev/ttyUSB7", "Device or resource busy"};
    EXPECT_TRUE(openFailureText(path, busy, {}).contains("another program"));
    const OpenResult other{OpenFailure::Other, "/dev/ttyUSB7", "Input/output error"};
    EXPECT_TRUE(openFailureText(path, other, {}).startsWith("/dev/ttyUSB7 could not be opened"));

    // The reason passed in must appear in the brackets after the device. The check stops there and
    // leaves the advice that follows open.
    EXPECT_TRUE(portLostText(path, "/dev/ttyUSB7", "the line hung up")
                    .startsWith("/dev/ttyUSB7 went away while open (the line hung up)."));
    EXPECT_EQ(portLostText(comm, "/dev/ttyUSB7", "the line hung up"),
              portLostDetail(3, "/dev/ttyUSB7", "the line hung up"));
}

// Both the environment and the presence of devices are supplied by functions, so the result does
// not depend on the machine running the test.
TEST(CliPortText, ListsEveryPortWithItsDeviceAndWhetherItIsThere) {
    const PortMap map(
        [](const QString& name) {
            // Just one entry is named. The others get a null string, which the map takes as
            // unnamed and fills from the system's list. In path order ttyACM0 comes before
            // ttyUSB0, so they go to Comm1 and Comm3, around the named Comm2, and Comm4 to Comm8
            // are left with a dash.
            return name == "VELTRANE_COMM2" ? QStringLiteral("/dev/pts/4") : QString();
        },
        QStringList{"/dev/ttyUSB0", "/dev/ttyACM0"});
    // Only the device of Comm2 is reported as there, so a port can have a device and still be
    // listed as absent, as Comm1 and Comm3 are.
    const QString text = QString::fromUtf8(
        portsText(map, [](const QString& device) { return device == "/dev/pts/4"; }));
    // Entries the environment leaves unnamed take the system's ports in path order.
    EXPECT_EQ(text, "Comm1 /dev/ttyACM0 absent\n"
                    "Comm2 /dev/pts/4 present\n"
                    "Comm3 /dev/ttyUSB0 absent\n"
                    "Comm4 - absent\n"
                    "Comm5 - absent\n"
                    "Comm6 - absent\n"
                    "Comm7 - absent\n"
                    "Comm8 - absent\n");
}

} // namespace
