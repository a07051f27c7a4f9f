// How each program behaves on a terminal, with no window system: --help and
// --version answer on standard output, a wrong option is one line on
// standard error and exit 2, and each manual page names exactly the options
// its program's help names. The console also says in one line that it has
// no display, instead of aborting.

#include "tests/programs/run.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>

namespace veltrane::test {
namespace {

struct Program {
    const char* name;
    const char* exe;         // empty where this build does not make the program
    const char* manPage;     // in docs/man
    const char* helpWithAll; // the help that lists every option the page should
};

const Program kPrograms[] = {
    {"veltrane", VELTRANE_CONSOLE_EXE, "veltrane.1", "--help-all"},
    {"veltrane-board", VELTRANE_BOARD_EXE, "veltrane-board.1", "--help"},
    {"veltrane-cli", VELTRANE_CLI_EXE, "veltrane-cli.1", "--help"},
};

// Names the program in a failure, rather than dumping its bytes.
void PrintTo(const Program& program, std::ostream* os) {
    *os << program.name;
}

const QString kNoDisplay =
    QStringLiteral("veltrane: no display: set DISPLAY, or run it on a desktop\n");

// An option as it is written: "-h", "--help", "-platform". Preceded by a
// blank or a bracket, so that "one-byte" is no option.
const QRegularExpression kOption(QStringLiteral(R"((?:^|[\s"\[|(])(--?[A-Za-z][A-Za-z0-9-]*))"));

std::set<std::string> optionsIn(const QString& text) {
    std::set<std::string> found;
    auto it = kOption.globalMatch(text);
    while (it.hasNext())
        found.insert(it.next().captured(1).toStdString());
    return found;
}

// The options of a help text: those in the first column of an indented
// line, which ends at the first run of two blanks.
std::set<std::string> helpOptions(const QString& help) {
    std::set<std::string> found;
    for (const QString& line : help.split(u'\n')) {
        if (!line.startsWith(u' '))
            continue;
        const QString column = line.trimmed().section(QStringLiteral("  "), 0, 0);
        found.merge(optionsIn(column));
    }
    return found;
}

// The options of a manual page: those in the tags of its .TP items.
std::set<std::string> manOptions(const QString& page) {
    static const QRegularExpression fontChange(QStringLiteral(R"(\\f[BIRP])"));
    std::set<std::string> found;
    const QStringList lines = page.split(u'\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].trimmed() != QLatin1String(".TP"))
            continue;
        QString tag = lines[i + 1];
        tag.replace(QLatin1String("\\-"), QLatin1String("-")).remove(fontChange);
        found.merge(optionsIn(tag));
    }
    return found;
}

std::string joined(const std::set<std::string>& options) {
    std::string text;
    for (const auto& option : options)
        text += option + ' ';
    return text;
}

class ProgramManners : public ::testing::TestWithParam<Program> {
protected:
    void SetUp() override {
        const QString exe = QString::fromUtf8(GetParam().exe);
        if (exe.isEmpty() || !QFileInfo(exe).isExecutable())
            GTEST_SKIP() << GetParam().name << " is not built here";
        ASSERT_TRUE(runtimeDir.isValid());
    }

    Ran run(const QStringList& arguments) {
        return runToEnd(QString::fromUtf8(GetParam().exe), arguments,
                        terminalEnvironment(runtimeDir));
    }

    QTemporaryDir runtimeDir;
};

TEST_P(ProgramManners, HelpAndVersionAnswerOnATerminal) {
    const QString name = QString::fromUtf8(GetParam().name);
    for (const char* help : {"--help", GetParam().helpWithAll}) {
        SCOPED_TRACE(help);
        const Ran ran = run({QString::fromLatin1(help)});
        ASSERT_TRUE(ran.finished) << ran.err.toStdString();
        EXPECT_EQ(ran.status, 0);
        EXPECT_TRUE(ran.out.startsWith(QStringLiteral("Usage: ") + name + u' '))
            << ran.out.toStdString();
        EXPECT_EQ(ran.err, QString());
    }
    const Ran version = run({QStringLiteral("--version")});
    ASSERT_TRUE(version.finished) << version.err.toStdString();
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, name + QStringLiteral(" " VELTRANE_VERSION "\n"));
    EXPECT_EQ(version.err, QString());
}

TEST_P(ProgramManners, UnknownOptionIsOneLineAndExitTwo) {
    const QString name = QString::fromUtf8(GetParam().name);
    for (const char* bad : {"--bogus", "-Z"}) {
        SCOPED_TRACE(bad);
        const Ran ran = run({QString::fromLatin1(bad)});
        ASSERT_TRUE(ran.finished) << ran.err.toStdString();
        EXPECT_EQ(ran.status, 2);
        EXPECT_EQ(ran.out, QString());
        EXPECT_TRUE(ran.err.startsWith(name + QStringLiteral(": "))) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.contains(QString::fromLatin1(bad).remove(u'-')))
            << "names what was wrong: " << ran.err.toStdString();
        EXPECT_EQ(ran.err.count(u'\n'), 1) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.endsWith(u'\n'));
    }
}

TEST_P(ProgramManners, ManualPageNamesTheOptionsOfItsHelp) {
    QFile page(QStringLiteral(VELTRANE_MAN_DIR "/") + QLatin1String(GetParam().manPage));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly | QIODevice::Text)) << page.fileName().toStdString();
    const auto documented = manOptions(QString::fromUtf8(page.readAll()));

    const Ran help = run({QString::fromLatin1(GetParam().helpWithAll)});
    ASSERT_TRUE(help.finished) << help.err.toStdString();
    ASSERT_EQ(help.status, 0);
    const auto offered = helpOptions(help.out);

    ASSERT_FALSE(offered.empty()) << help.out.toStdString();
    EXPECT_EQ(documented, offered)
        << "manual page: " << joined(documented) << "\nhelp:        " << joined(offered);
}

INSTANTIATE_TEST_SUITE_P(, ProgramManners, ::testing::ValuesIn(kPrograms), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

class ConsoleManners : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(runtimeDir.isValid()); }

    Ran run(const QStringList& arguments, const QProcessEnvironment& environment) {
        return runToEnd(QStringLiteral(VELTRANE_CONSOLE_EXE), arguments, environment);
    }

    QTemporaryDir runtimeDir;
};

TEST_F(ConsoleManners, NoDisplayIsOneLineAndExitOne) {
    const auto terminal = terminalEnvironment(runtimeDir);
    auto offscreen = terminal;
    offscreen.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    struct Case {
        const char* what;
        QStringList arguments;
        QProcessEnvironment environment;
    };
    const Case cases[] = {
        {"nothing set", {}, terminal},
        {"X asked for over offscreen",
         {QStringLiteral("-platform"), QStringLiteral("xcb")},
         offscreen},
        {"Wayland asked for", {QStringLiteral("--platform"), QStringLiteral("wayland")}, terminal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ran = run(c.arguments, c.environment);
        ASSERT_TRUE(ran.finished) << "ended by a signal: " << ran.err.toStdString();
        EXPECT_EQ(ran.status, 1);
        EXPECT_EQ(ran.err, kNoDisplay);
        EXPECT_EQ(ran.out, QString());
    }
}

TEST_F(ConsoleManners, UnreachableDisplayEndsWithExitOneNotAnAbort) {
    // A display number with no server behind it.
    int number = 4711;
    while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number)))
        ++number;
    const QString display = QStringLiteral(":%1").arg(number);

    auto environment = terminalEnvironment(runtimeDir);
    environment.insert(QStringLiteral("DISPLAY"), display);
    for (const QStringList& arguments :
         {QStringList{}, QStringList{QStringLiteral("-display"), display}}) {
        SCOPED_TRACE(arguments.join(u' ').toStdString());
        const Ran ran =
            run(arguments, arguments.isEmpty() ? environment : terminalEnvironment(runtimeDir));
        ASSERT_TRUE(ran.finished) << "ended by a signal: " << ran.err.toStdString();
        EXPECT_EQ(ran.status, 1);
        // Qt's own warning names the display; ours is the last line.
        EXPECT_TRUE(ran.err.contains(display)) << ran.err.toStdString();
        EXPECT_TRUE(ran.err.endsWith(kNoDisplay)) << ran.err.toStdString();
    }
}

TEST_F(ConsoleManners, TakesNoArguments) {
    const Ran ran = run({QStringLiteral("/dev/ttyUSB0")}, terminalEnvironment(runtimeDir));
    ASSERT_TRUE(ran.finished);
    EXPECT_EQ(ran.status, 2);
    EXPECT_EQ(ran.err.count(u'\n'), 1) << ran.err.toStdString();
    EXPECT_TRUE(ran.err.contains(QLatin1String("/dev/ttyUSB0"))) << ran.err.toStdString();
}

} // namespace
} // namespace veltrane::test
