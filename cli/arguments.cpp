#include "cli/arguments.h"

#include "imaging/frameexport.h"
#include "wire/commands.h"
#include "wire/numbertext.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include <limits>
#include <map>
#include <set>

namespace veltrane::cli {

namespace {

constexpr int kMaxTimeoutMs = 3'600'000;
constexpr int kMaxCount = std::numeric_limits<int>::max();

// The options each command takes besides --port and --timeout.
const std::map<QString, Command> kCommands{
    {QStringLiteral("ports"), Command::Ports}, {QStringLiteral("read"), Command::Read},
    {QStringLiteral("write"), Command::Write}, {QStringLiteral("scan"), Command::Scan},
    {QStringLiteral("frame"), Command::Frame}, {QStringLiteral("encoder"), Command::Encoder},
};

std::set<QString> optionsOf(Command command) {
    switch (command) {
    case Command::Ports:
        return {};
    case Command::Read:
        return {"hex"};
    case Command::Write:
        return {"verify"};
    case Command::Scan:
        return {"count", "follow", "format"};
    case Command::Frame:
        return {"count", "output", "scale", "stretch"};
    case Command::Encoder:
        return {"follow", "lines"};
    }
    return {};
}

// How many words follow each command.
int argumentCount(Command command) {
    switch (command) {
    case Command::Read:
        return 1;
    case Command::Write:
        return 2;
    default:
        return 0;
    }
}

std::optional<std::int64_t> number(const QString& text, std::int64_t min, std::int64_t max,
                                   NumberBase base = NumberBase::Decimal) {
    const QByteArray latin = text.toLatin1();
    // Non-Latin-1 characters turn into '?', which no number takes.
    return parseNumber(std::string_view(latin.constData(), std::size_t(latin.size())), min, max,
                       base);
}

Parsed usage(const QString& message) {
    Parsed parsed;
    parsed.outcome = Parsed::Outcome::Usage;
    parsed.message = message;
    return parsed;
}

} // namespace

std::optional<PortName> portName(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression comm(QStringLiteral("^comm([0-9]+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = comm.match(text); m.hasMatch()) {
        const std::optional<std::int64_t> n = number(m.captured(1), 1, 8);
        if (!n)
            return std::nullopt;
        return PortName{PortName::Kind::Comm, int(*n), text};
    }
    if (text.contains(QLatin1String("://")))
        return PortName{PortName::Kind::Remote, 0, text};
    return PortName{PortName::Kind::Path, 0, text};
}

std::optional<FrameFile> frameFileOf(const QString& path) {
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return FrameFile::Png;
    if (path.endsWith(QLatin1String(".pgm"), Qt::CaseInsensitive))
        return FrameFile::Pgm;
    return std::nullopt;
}

QString numberedPath(const QString& path, int n) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // A dot in a folder's name, or a name that only starts with a dot, is no extension.
    if (dot <= slash + 1)
        dot = path.size();
    return QStringLiteral("%1-%2%3")
        .arg(path.left(dot))
        .arg(n, 3, 10, QLatin1Char('0'))
        .arg(path.mid(dot));
}

Parsed parseArguments(const QStringList& arguments, const QString& envPort) {
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption port(QStringLiteral("port"), {}, QStringLiteral("PORT"));
    const QCommandLineOption timeout(QStringLiteral("timeout"), {}, QStringLiteral("MS"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption hex(QStringLiteral("hex"));
    const QCommandLineOption verify(QStringLiteral("verify"));
    const QCommandLineOption count(QStringLiteral("count"), {}, QStringLiteral("N"));
    const QCommandLineOption follow(QStringLiteral("follow"));
    const QCommandLineOption format(QStringLiteral("format"), {}, QStringLiteral("FORMAT"));
    const QCommandLineOption output(QStringLiteral("output"), {}, QStringLiteral("FILE"));
    const QCommandLineOption scale(QStringLiteral("scale"), {}, QStringLiteral("K"));
    const QCommandLineOption stretch(QStringLiteral("stretch"));
    const QCommandLineOption lines(QStringLiteral("lines"), {}, QStringLiteral("N"));
    parser.addOptions({port, timeout, help, version, hex, verify, count, follow, format, output,
                       scale, stretch, lines});

    // parse(), not process(): a wrong command line is exit 2, and nothing is
    // printed here.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(help)) {
        Parsed parsed;
        parsed.outcome = Parsed::Outcome::Help;
        return parsed;
    }
    if (parser.isSet(version)) {
        Parsed parsed;
        parsed.outcome = Parsed::Outcome::Version;
        return parsed;
    }

    const QStringList words = parser.positionalArguments();
    if (words.isEmpty())
        return usage(QStringLiteral("no command given (ports, read, write, scan, frame, encoder)"));
    const auto known = kCommands.find(words.first());
    if (known == kCommands.end())
        return usage(QStringLiteral("unknown command '%1'").arg(words.first()));

    Invocation inv;
    inv.command = known->second;
    const QString name = known->first;
    const QStringList args = words.mid(1);
    if (args.size() != argumentCount(inv.command))
        return usage(QStringLiteral("%1 takes %2 argument%3, not %4")
                         .arg(name)
                         .arg(argumentCount(inv.command))
                         .arg(argumentCount(inv.command) == 1 ? "" : "s")
                         .arg(args.size()));

    const std::set<QString> allowed = optionsOf(inv.command);
    for (const QString& option : parser.optionNames()) {
        const QString longName = option == QLatin1String("h") ? QStringLiteral("help") : option;
        if (longName == QLatin1String("port") || longName == QLatin1String("timeout"))
            continue;
        if (!allowed.count(longName))
            return usage(QStringLiteral("--%1 does not go with %2").arg(longName, name));
    }

    if (parser.isSet(timeout)) {
        const auto ms = number(parser.value(timeout), 1, kMaxTimeoutMs);
        if (!ms)
            return usage(QStringLiteral("--timeout takes milliseconds from 1 to %1, not '%2'")
                             .arg(kMaxTimeoutMs)
                             .arg(parser.value(timeout)));
        inv.timeoutMs = int(*ms);
    }

    if (inv.command != Command::Ports) {
        const QString given = parser.isSet(port) ? parser.value(port) : envPort;
        if (given.isEmpty())
            return usage(QStringLiteral("no port given: use --port PORT or set VELTRANE_PORT "
                                        "(Comm1 to Comm8, a device path or a URL)"));
        inv.port = portName(given);
        if (!inv.port)
            return usage(
                QStringLiteral("'%1' is no port: use Comm1 to Comm8, a device path or a URL")
                    .arg(given));
    }

    // ADDR is the board's register space only: the console adds an address
    // to the command byte unchecked, so 64 and up would send other commands.
    if (inv.command == Command::Read || inv.command == Command::Write) {
        const auto address = number(args[0], 0, cmd::kAddressCount - 1, NumberBase::DecimalOrHex);
        if (!address)
            return usage(
                QStringLiteral("ADDR must be 0 to 63 (decimal or 0x hex), not '%1'").arg(args[0]));
        inv.address = std::uint8_t(*address);
    }
    if (inv.command == Command::Write) {
        const auto value = number(args[1], 0, 255, NumberBase::DecimalOrHex);
        if (!value)
            return usage(QStringLiteral("VALUE must be 0 to 255 (decimal or 0x hex), not '%1'")
                             .arg(args[1]));
        inv.value = std::uint8_t(*value);
    }
    inv.hex = parser.isSet(hex);
    inv.verify = parser.isSet(verify);
    inv.follow = parser.isSet(follow);
    inv.stretch = parser.isSet(stretch);

    if (parser.isSet(count)) {
        const auto n = number(parser.value(count), 1, kMaxCount);
        if (!n)
            return usage(QStringLiteral("--count takes a whole number from 1, not '%1'")
                             .arg(parser.value(count)));
        inv.count = int(*n);
        inv.continuous = inv.command == Command::Scan;
        if (inv.follow)
            return usage(QStringLiteral("--count and --follow do not go together"));
    }
    if (inv.command == Command::Scan && inv.follow)
        inv.continuous = true;

    if (parser.isSet(format)) {
        const QString f = parser.value(format);
        if (f == QLatin1String("report"))
            inv.format = ScanFormat::Report;
        else if (f == QLatin1String("csv"))
            inv.format = ScanFormat::Csv;
        else if (f == QLatin1String("json"))
            inv.format = ScanFormat::Json;
        else
            return usage(QStringLiteral("--format is report, csv or json, not '%1'").arg(f));
    }

    if (parser.isSet(output)) {
        inv.output = parser.value(output);
        const std::optional<FrameFile> file = frameFileOf(inv.output);
        if (!file)
            return usage(
                QStringLiteral("--output must end in .png or .pgm, not '%1'").arg(inv.output));
        inv.file = *file;
    }
    if (parser.isSet(scale)) {
        const auto k = number(parser.value(scale), 1, kMaxFrameScale);
        if (!k)
            return usage(QStringLiteral("--scale takes a whole number from 1 to %1, not '%2'")
                             .arg(kMaxFrameScale)
                             .arg(parser.value(scale)));
        inv.scale = int(*k);
    }
    // Without a file the grey levels are printed as numbers: nothing to scale.
    if (inv.output.isEmpty() && (parser.isSet(scale) || inv.stretch))
        return usage(QStringLiteral("--scale and --stretch need --output FILE"));

    if (parser.isSet(lines)) {
        const auto n = number(parser.value(lines), 1, kMaxCount);
        if (!n)
            return usage(QStringLiteral("--lines takes a whole number from 1, not '%1'")
                             .arg(parser.value(lines)));
        inv.lines = int(*n);
        if (inv.follow)
            return usage(QStringLiteral("--lines and --follow do not go together"));
    }

    Parsed parsed;
    parsed.outcome = Parsed::Outcome::Run;
    parsed.invocation = inv;
    return parsed;
}

QString helpText() {
    return QStringLiteral(
        "Usage: veltrane-cli [OPTIONS] COMMAND [ARGS]\n"
        "\n"
        "Drives the optical motion sensor board over its serial line (57600 baud,\n"
        "8N1) and writes what it answers to standard output, for scripts and pipes.\n"
        "\n"
        "Options:\n"
        "  --port PORT     Comm1 to Comm8 (mapped as in the console: VELTRANE_COMM<N>,\n"
        "                  else the system's N-th serial port), a device path, or a\n"
        "                  port on another machine, rfc2217://HOST:PORT or\n"
        "                  tcp://HOST:PORT; VELTRANE_PORT is taken when --port is\n"
        "                  not given\n"
        "  --timeout MS    the wait for each reply, and for a port on another\n"
        "                  machine to open, in milliseconds (default 1000)\n"
        "  -h, --help      print this help and exit\n"
        "  --version       print the version and exit\n"
        "\n"
        "Commands:\n"
        "  ports                           Comm1 to Comm8, each with its device and\n"
        "                                  whether it is present\n"
        "  read ADDR [--hex]               print a register's value in decimal, or\n"
        "                                  with --hex as 0x and two digits\n"
        "  write ADDR VALUE [--verify]     write a register; --verify reads it back\n"
        "  scan [--count N | --follow] [--format report|csv|json]\n"
        "                                  one scan record, or N, or until interrupted,\n"
        "                                  with the board's continuous mode\n"
        "  frame [--count N] [--output FILE] [--scale K] [--stretch]\n"
        "                                  the 16 x 16 pixel frame as grey levels 0 to\n"
        "                                  63, or into FILE (.png or .pgm) K times as\n"
        "                                  large; --stretch spreads 0-63 over 0-255;\n"
        "                                  several frames go to FILE-001.png and on\n"
        "  encoder [--lines N | --follow]  the board's encoder lines, oldest first:\n"
        "                                  one, or N, or until interrupted\n"
        "\n"
        "ADDR is 0 to 63 and VALUE 0 to 255, each decimal or 0x hex.\n"
        "SIGINT, SIGTERM and a closed output pipe stop the board's mode and end the\n"
        "run with status 0.\n"
        "\n"
        "Exit status:\n"
        "  0  done\n"
        "  1  an output file or standard output could not be written\n"
        "  2  usage: an unknown option or command, a number out of range, no port\n"
        "  3  the port could not be opened\n"
        "  4  no complete reply within the timeout\n"
        "  5  the port was lost\n"
        "  6  write --verify read back another value\n");
}

} // namespace veltrane::cli
