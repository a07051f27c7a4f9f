#include "cli/arguments.h"

#include "cli/replaycheck.h"

#include "imaging/frameexport.h"
#include "link/remoteaddress.h"
#include "wire/commands.h"
#include "wire/numbertext.h"

#include <QRegularExpression>

#include <functional>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace veltrane::cli {

namespace {

constexpr int kMaxTimeoutMs = 3'600'000;
// A count without an upper bound of its own is said as "from 1".
constexpr std::int64_t kUnbounded = std::numeric_limits<int>::max();

// What the words of one command line have set so far.
struct Draft {
    Invocation inv;
    QString port;            // --port, else VELTRANE_PORT
    std::set<QString> given; // long names of the options given
};

// Takes one option's value (or one argument word) into the draft. `label`
// is how the user wrote its name ("--count", "ADDR"); the result is empty
// when the text was fine, else the one line that says what is wrong.
using Setter = std::function<QString(Draft&, const QString& label, const QString& text)>;

// One row per option: its long name, the value it takes as the help text
// names it (empty for a flag), and what it sets.
struct Option {
    QString name;
    QString value;
    Setter set;
};

// One row per word a command takes after its name.
struct Argument {
    QString name;
    Setter set;
};

// One row per command: the words it takes, the options it takes besides the
// ones every command takes, whether it talks to the board (and so needs a
// port), and what it settles once everything is read.
struct CommandRow {
    QString name;
    Command command;
    std::vector<Argument> arguments;
    QStringList options;
    bool board = true;
    std::function<void(Draft&)> finish = {};
};

// A whole number from min to max, as an option's value or a word.
struct Range {
    std::int64_t min;
    std::int64_t max;
    QString what; // "milliseconds", "a whole number"
    NumberBase base = NumberBase::Decimal;
};

std::optional<std::int64_t> number(const QString& text, const Range& range) {
    const QByteArray latin = text.toLatin1();
    // Non-Latin-1 characters turn into '?', which no number takes.
    return parseNumber(std::string_view(latin.constData(), std::size_t(latin.size())), range.min,
                       range.max, range.base);
}

template <typename T> Setter numberInto(T Invocation::*field, Range range) {
    return [field, range](Draft& d, const QString& label, const QString& text) {
        if (const std::optional<std::int64_t> n = number(text, range)) {
            d.inv.*field = T(*n);
            return QString();
        }
        QString span = QStringLiteral("from %1").arg(range.min);
        if (range.max != kUnbounded)
            span += QStringLiteral(" to %1").arg(range.max);
        if (range.base == NumberBase::DecimalOrHex)
            span += QStringLiteral(" (decimal or 0x hex)");
        return QStringLiteral("%1 takes %2 %3, not '%4'").arg(label, range.what, span, text);
    };
}

Setter flagInto(bool Invocation::*field) {
    return [field](Draft& d, const QString&, const QString&) {
        d.inv.*field = true;
        return QString();
    };
}

template <typename T>
Setter choiceInto(T Invocation::*field, std::vector<std::pair<QString, T>> words) {
    return [field, words](Draft& d, const QString& label, const QString& text) {
        QStringList names;
        for (const auto& [word, value] : words) {
            if (word == text) {
                d.inv.*field = value;
                return QString();
            }
            names << word;
        }
        const QString last = names.takeLast();
        return QStringLiteral("%1 is %2 or %3, not '%4'")
            .arg(label, names.join(QLatin1String(", ")), last, text);
    };
}

QString outputInto(Draft& d, const QString& label, const QString& text) {
    const std::optional<FrameFile> file = frameFileOf(text);
    if (!file)
        return QStringLiteral("%1 must end in .png or .pgm, not '%2'").arg(label, text);
    d.inv.output = text;
    d.inv.file = *file;
    return {};
}

QString recordInto(Draft& d, const QString& label, const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("%1 needs a file name").arg(label);
    d.inv.record = text;
    return {};
}

QString recordingInto(Draft& d, const QString& label, const QString& text) {
    if (text.isEmpty())
        return QStringLiteral("%1 needs a file name").arg(label);
    d.inv.recording = text;
    return {};
}

QString compareInto(Draft& d, const QString& label, const QString& text) {
    const std::optional<RegisterSet> registers = registersNamed(text);
    if (!registers)
        return QStringLiteral("%1 takes register names or addresses of the scan record "
                              "(Product_ID,SQUAL or 0,5) or all, not '%2'")
            .arg(label, text);
    d.inv.compare = *registers;
    return {};
}

// A speed above 0, up to 1000 times the recording's.
QString speedInto(Draft& d, const QString& label, const QString& text) {
    static const QRegularExpression decimal(QStringLiteral("^[0-9]+(\\.[0-9]+)?$"));
    const double speed = decimal.match(text).hasMatch() ? text.toDouble() : 0;
    if (!(speed > 0 && speed <= 1000))
        return QStringLiteral("%1 takes a speed above 0 up to 1000 (0.5, 2), not '%2'")
            .arg(label, text);
    d.inv.speed = speed;
    return {};
}

QString portInto(Draft& d, const QString&, const QString& text) {
    d.port = text;
    return {};
}

// What --help and --version answer; checked before anything else is.
const QString kHelp = QStringLiteral("help");
const QString kVersion = QStringLiteral("version");

// Every option; a command takes those its row names, and these everywhere.
const QStringList kEveryCommand{QStringLiteral("port"), QStringLiteral("timeout"),
                                QStringLiteral("record"), kHelp, kVersion};

const std::vector<Option>& options() {
    static const std::vector<Option> rows{
        {"port", "PORT", portInto},
        {"timeout", "MS", numberInto(&Invocation::timeoutMs, {1, kMaxTimeoutMs, "milliseconds"})},
        {kHelp, {}, {}},
        {kVersion, {}, {}},
        {"hex", {}, flagInto(&Invocation::hex)},
        {"verify", {}, flagInto(&Invocation::verify)},
        {"count", "N", numberInto(&Invocation::count, {1, kUnbounded, "a whole number"})},
        {"follow", {}, flagInto(&Invocation::follow)},
        {"format", "report|csv|json",
         choiceInto(&Invocation::format,
                    std::vector<std::pair<QString, ScanFormat>>{{"report", ScanFormat::Report},
                                                                {"csv", ScanFormat::Csv},
                                                                {"json", ScanFormat::Json}})},
        {"output", "FILE", outputInto},
        {"scale", "K", numberInto(&Invocation::scale, {1, kMaxFrameScale, "a whole number"})},
        {"stretch", {}, flagInto(&Invocation::stretch)},
        {"lines", "N", numberInto(&Invocation::lines, {1, kUnbounded, "a whole number"})},
        {"record", "FILE", recordInto},
        {"compare", "REGISTERS", compareInto},
        {"speed", "X", speedInto},
    };
    return rows;
}

// Short names, each for a long one.
const std::vector<std::pair<QString, QString>> kShortNames{{"h", kHelp}};

const std::vector<CommandRow>& commands() {
    static const std::vector<CommandRow> rows = [] {
        // ADDR is the board's register space only: the console adds an
        // address to the command byte unchecked, so 64 and up would send
        // other commands.
        const Argument address{"ADDR", numberInto(&Invocation::address,
                                                  {0, cmd::kAddressCount - 1, "a register address",
                                                   NumberBase::DecimalOrHex})};
        const Argument value{
            "VALUE", numberInto(&Invocation::value, {0, 255, "a byte", NumberBase::DecimalOrHex})};
        return std::vector<CommandRow>{
            {"ports", Command::Ports, {}, {}, false},
            {"read", Command::Read, {address}, {"hex"}},
            {"write", Command::Write, {address, value}, {"verify"}},
            // Several records, or records until interrupted, come from the
            // board's continuous mode.
            {"scan",
             Command::Scan,
             {},
             {"count", "follow", "format"},
             true,
             [](Draft& d) { d.inv.continuous = d.given.count("count") || d.inv.follow; }},
            {"frame", Command::Frame, {}, {"count", "output", "scale", "stretch"}},
            {"encoder", Command::Encoder, {}, {"follow", "lines"}},
            {"replay", Command::Replay, {{"FILE", recordingInto}}, {"compare", "speed"}},
        };
    }();
    return rows;
}

// Options that contradict each other.
const std::vector<std::pair<QString, QString>> kExclusive{{"count", "follow"}, {"lines", "follow"}};
// Options that mean nothing without another: without a file the grey levels
// are printed as numbers, with nothing to scale or stretch.
const std::vector<std::pair<QString, QString>> kNeeds{{"scale", "output"}, {"stretch", "output"}};

const Option* findOption(const QString& name) {
    QString longName = name;
    for (const auto& [shortName, full] : kShortNames)
        if (name == shortName)
            longName = full;
    for (const Option& option : options())
        if (option.name == longName)
            return &option;
    return nullptr;
}

const Option& optionNamed(const QString& name) {
    return *findOption(name);
}

const CommandRow* findCommand(const QString& name) {
    for (const CommandRow& row : commands())
        if (row.name == name)
            return &row;
    return nullptr;
}

// "-1" starts with a dash but is meant as a number: it is a word, and as an
// address or value it is out of range, not an unknown option.
bool isNegativeNumber(const QString& word) {
    return word.size() > 1 && word[0] == u'-' && word[1].isDigit();
}

// The command line taken apart: the options in the order given, each with
// its value, and the other words.
struct Words {
    std::vector<std::pair<const Option*, QString>> options;
    QStringList words;
    QString error;
};

// An option is written with one dash or two ("-port", "--port"), its value
// as the next word or after '=' ("--port=Comm1"); after "--" everything is
// a word.
Words split(const QStringList& arguments) {
    Words split;
    bool optionsEnded = false;
    // The program's name comes first.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& word = arguments[i];
        if (optionsEnded || !word.startsWith(u'-') || word == QLatin1String("-") ||
            isNegativeNumber(word)) {
            split.words << word;
            continue;
        }
        if (word == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const qsizetype dashes = word.startsWith(QLatin1String("--")) ? 2 : 1;
        QString name = word.mid(dashes);
        std::optional<QString> value;
        if (const qsizetype equals = name.indexOf(u'='); equals >= 0) {
            value = name.mid(equals + 1);
            name.truncate(equals);
        }
        const QString written = word.left(dashes) + name;
        const Option* option = findOption(name);
        if (!option) {
            split.error = QStringLiteral("unknown option '%1'").arg(written);
            return split;
        }
        if (option->value.isEmpty() && value) {
            split.error = QStringLiteral("%1 takes no value").arg(written);
            return split;
        }
        if (!option->value.isEmpty() && !value) {
            if (i + 1 == arguments.size()) {
                split.error = QStringLiteral("%1 needs a value (%2)").arg(written, option->value);
                return split;
            }
            value = arguments[++i];
        }
        split.options.emplace_back(option, value.value_or(QString()));
    }
    return split;
}

QString noPortText(const QString& text) {
    if (looksLikeAddress(text))
        return QStringLiteral(
                   "'%1' is not a port address: use rfc2217://HOST:PORT or tcp://HOST:PORT")
            .arg(text);
    return QStringLiteral("'%1' is no port: use Comm1 to Comm8, a device path or a URL").arg(text);
}

// Every rejection in parseArguments goes through here. The invocation keeps its defaults, so only
// the outcome and message mean anything.
Parsed usage(const QString& message) {
    Parsed parsed;
    parsed.outcome = Parsed::Outcome::Usage;
    parsed.message = message;
    return parsed;
}

Parsed answer(Parsed::Outcome outcome, const Invocation& invocation = {}) {
    Parsed parsed;
    parsed.outcome = outcome;
    parsed.invocation = invocation;
    return parsed;
}

QString dashed(const QString& name) {
    return QStringLiteral("--") + name;
}

// What is wrong with the options given together, if anything.
QString combinationProblem(const Draft& d) {
    for (const auto& [one, other] : kExclusive)
        if (d.given.count(one) && d.given.count(other))
            return QStringLiteral("%1 and %2 do not go together").arg(dashed(one), dashed(other));
    for (const auto& [option, needed] : kNeeds)
        if (d.given.count(option) && !d.given.count(needed))
            return QStringLiteral("%1 needs %2 %3")
                .arg(dashed(option), dashed(needed), optionNamed(needed).value);
    return {};
}

} // namespace

std::optional<PortName> portName(const QString& text) {
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression comm(QStringLiteral("^comm([0-9]+)$"),
                                         QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch m = comm.match(text); m.hasMatch()) {
        const std::optional<std::int64_t> n = number(m.captured(1), {1, 8, {}});
        if (!n)
            return std::nullopt;
        return PortName{PortName::Kind::Comm, int(*n), text};
    }
    if (looksLikeAddress(text)) {
        if (!parseRemoteAddress(text))
            return std::nullopt;
        return PortName{PortName::Kind::Remote, 0, text};
    }
    return PortName{PortName::Kind::Path, 0, text};
}

// Judges by the ending alone, in either case: "shot.PNG" is Png, while "shot.jpg" or a name
// without an ending gives nullopt.
std::optional<FrameFile> frameFileOf(const QString& path) {
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        return FrameFile::Png;
    if (path.endsWith(QLatin1String(".pgm"), Qt::CaseInsensitive))
        return FrameFile::Pgm;
    return std::nullopt;
}

// Puts the number between name and extension: "out/shot.png" with 7 becomes "out/shot-007.png".
// Three digits are a minimum, so 1000 gives "out/shot-1000.png".
QString numberedPath(const QString& path, int n) {
    // Without a slash this is -1, which makes slash + 1 the index of the name's first character in
    // both cases. For "a.b/shot" the slash is at 3 and the dot at 1, so the number goes at the
    // end: "a.b/shot-007".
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
    const Words split = cli::split(arguments);
    if (!split.error.isEmpty())
        return usage(split.error);
    // Help and the version win over whatever else the line holds.
    for (const QString& asked : {kHelp, kVersion})
        for (const auto& [option, value] : split.options)
            if (option->name == asked)
                return answer(asked == kHelp ? Parsed::Outcome::Help : Parsed::Outcome::Version);

    QStringList names;
    for (const CommandRow& row : commands())
        names << row.name;
    if (split.words.isEmpty())
        return usage(QStringLiteral("no command given (%1)").arg(names.join(QLatin1String(", "))));
    const CommandRow* row = findCommand(split.words.first());
    if (!row)
        return usage(QStringLiteral("unknown command '%1'").arg(split.words.first()));
    const QStringList words = split.words.mid(1);
    const qsizetype wanted = qsizetype(row->arguments.size());
    if (words.size() != wanted)
        return usage(QStringLiteral("%1 takes %2 argument%3, not %4")
                         .arg(row->name)
                         .arg(wanted)
                         .arg(wanted == 1 ? "" : "s")
                         .arg(words.size()));

    Draft d;
    d.inv.command = row->command;
    d.port = envPort;
    for (const auto& [option, value] : split.options) {
        if (!kEveryCommand.contains(option->name) && !row->options.contains(option->name))
            return usage(
                QStringLiteral("%1 does not go with %2").arg(dashed(option->name), row->name));
        d.given.insert(option->name);
    }
    if (const QString problem = combinationProblem(d); !problem.isEmpty())
        return usage(problem);
    for (const auto& [option, value] : split.options)
        if (const QString problem = option->set(d, dashed(option->name), value); !problem.isEmpty())
            return usage(problem);
    for (std::size_t i = 0; i < row->arguments.size(); ++i) {
        const Argument& argument = row->arguments[i];
        if (const QString problem = argument.set(d, argument.name, words[qsizetype(i)]);
            !problem.isEmpty())
            return usage(problem);
    }
    if (row->finish)
        row->finish(d);

    if (row->board) {
        if (d.port.isEmpty())
            return usage(QStringLiteral("no port given: use --port PORT or set VELTRANE_PORT "
                                        "(Comm1 to Comm8, a device path or a URL)"));
        d.inv.port = portName(d.port);
        if (!d.inv.port)
            return usage(noPortText(d.port));
    }
    return answer(Parsed::Outcome::Run, d.inv);
}

QStringList optionForms() {
    QStringList forms;
    for (const Option& option : options())
        forms << (option.value.isEmpty() ? dashed(option.name)
                                         : dashed(option.name) + u' ' + option.value);
    return forms;
}

QStringList commandForms() {
    QStringList forms;
    for (const CommandRow& row : commands()) {
        QString form = row.name;
        for (const Argument& argument : row.arguments)
            form += u' ' + argument.name;
        forms << form;
    }
    return forms;
}

} // namespace veltrane::cli
