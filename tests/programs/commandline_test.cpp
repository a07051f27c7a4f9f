// The console's command line and its check for a display, both decided
// before Qt starts: what reaches Qt, what is refused, and whether a window
// could open at all.

#include "ui/commandline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace veltrane {
namespace {

using Action = CommandLine::Action;

// Puts a program name in front, in the place argv[0] has, so the cases list only the arguments
// after it. Parsing works on a plain string list, so no application object is created here.
CommandLine parse(const std::vector<const char*>& args) {
    QStringList arguments{QStringLiteral("veltrane")};
    for (const char* arg : args)
        arguments.append(QString::fromUtf8(arg));
    return parseCommandLine(arguments);
}

// Joins the arguments for failure messages, each followed by a space: {"-platform", "xcb"} becomes
// "-platform xcb ". An empty list gives an empty string.
std::string shown(const std::vector<const char*>& args) {
    std::string text;
    for (const char* arg : args)
        text += std::string(arg) + ' ';
    return text;
}

TEST(ConsoleCommandLine, OwnOptionsChooseWhatToDo) {
    struct Case {
        std::vector<const char*> args;
        Action action;
    };
    // An empty command line and a lone "--" both mean Run. In the -platform case, "offscreen" has
    // to be taken as that option's value, or it would count as a stray argument and hide the
    // --version after it.
    const Case cases[] = {
        {{}, Action::Run},
        {{"-h"}, Action::Help},
        {{"--help"}, Action::Help},
        {{"--help-all"}, Action::HelpAll},
        {{"-v"}, Action::Version},
        {{"--version"}, Action::Version},
        {{"-platform", "offscreen", "--version"}, Action::Version},
        {{"--"}, Action::Run},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        // The streamed text is printed only on failure. The error is included because a refused
        // line carries its reason there.
        EXPECT_EQ(line.action, c.action) << shown(c.args) << line.error.toStdString();
    }
}

TEST(ConsoleCommandLine, EveryQtOptionIsTakenWithOneDashOrTwo) {
    // With an empty table the loop below would run no checks and the test would still pass.
    ASSERT_FALSE(qtOptions().empty());
    for (const QtOption& option : qtOptions()) {
        for (const char* dashes : {"-", "--"}) {
            // The argument list keeps only the pointer from c_str(), so this string must live
            // until parse() has copied the text.
            const std::string name = std::string(dashes) + option.name;
            std::vector<const char*> args{name.c_str()};
            // A null valueName marks an option that takes no value. The others get one as a
            // separate argument, since without it they would be refused for a missing value.
            if (option.valueName)
                args.push_back("value");
            const CommandLine line = parse(args);
            EXPECT_EQ(line.action, Action::Run) << shown(args) << line.error.toStdString();
        }
    }
}

TEST(ConsoleCommandLine, QtOptionsKeepTheirValues) {
    // Qt takes the last of each, and takes the next argument as the value
    // whatever it looks like.
    auto line = parse({"-platform", "xcb", "--platform", "offscreen:fontengine=freetype",
                       "-display", ":3", "-qwindowtitle", "--bogus", "-style=windows"});
    // Stops here on a refused line, since the option values checked next mean something only when
    // parsing succeeded.
    ASSERT_EQ(line.action, Action::Run) << line.error.toStdString();
    // The later --platform replaces the earlier xcb, although the two are written with different
    // dashes. The value is kept whole, including the part after the colon.
    EXPECT_EQ(line.platform, QStringLiteral("offscreen:fontengine=freetype"));
    EXPECT_EQ(line.display, QStringLiteral(":3"));
    EXPECT_EQ(line.style, QStringLiteral("windows"));

    // Flags are mixed with values joined by "=". The last argument would be an error on its own,
    // but it follows -qwindowtitle and so is that option's value.
    line = parse({"-reverse", "-widgetcount", "-nograb", "--stylesheet=look.qss",
                  "-qmljsdebugger=port:1234", "-qwindowtitle", "-platform=x"});
    EXPECT_EQ(line.action, Action::Run) << line.error.toStdString();
    EXPECT_TRUE(line.platform.isEmpty()) << "-platform=x was a window title";
}

TEST(ConsoleCommandLine, MistakesAreUsageErrorsThatSayWhat) {
    struct Case {
        std::vector<const char*> args;
        // A part of the expected error, not the whole message.
        const char* said;
    };
    // Three rules are easy to miss here: "-hv" is one unknown name, not -h and -v together; a
    // mistake outranks --help on the same line; and after "--" even "-platform" is a plain
    // argument. The last two cases expect the message to show the accepted form, with the value as
    // a separate argument.
    const Case cases[] = {
        {{"--bogus"}, "unknown option 'bogus'"},
        {{"-x"}, "unknown option 'x'"},
        {{"-hv"}, "unknown option 'hv'"},
        {{"--help", "--bogus"}, "bogus"},
        {{"/dev/ttyUSB0"}, "unexpected argument '/dev/ttyUSB0'"},
        {{"--", "-platform"}, "unexpected argument '-platform'"},
        {{"-platform"}, "missing value after '-platform'"},
        {{"--reverse=1"}, "unexpected value after '--reverse'"},
        // Qt would leave these in place unheeded.
        {{"-platform=offscreen"}, "-platform name[:options]"},
        {{"--display=:0"}, "-display display"},
    };
    for (const Case& c : cases) {
        const CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, Action::Usage) << shown(c.args);
        EXPECT_TRUE(line.error.contains(QLatin1String(c.said)))
            << shown(c.args) << "-> " << line.error.toStdString();
        EXPECT_FALSE(line.error.contains(u'\n')) << "one line";
    }
}

TEST(ConsoleCommandLine, HelpAllListsEveryQtOptionAndHelpPointsToIt) {
    const QString help = helpText();
    const QString all = helpAllText();
    // The long help must begin with the short one, character for character, so shared text has to
    // stay the same in both.
    EXPECT_TRUE(all.startsWith(help));
    EXPECT_TRUE(help.contains(QLatin1String("--help-all")));
    for (const QtOption& option : qtOptions()) {
        // The spaces on both sides make this match a whole entry: without the trailing one,
        // "-style" would also be found in "-stylesheet".
        const QString name = QStringLiteral("  -") + QLatin1String(option.name) + u' ';
        EXPECT_TRUE(all.contains(name)) << option.name;
        EXPECT_FALSE(help.contains(name)) << option.name << " belongs to --help-all only";
    }
    // A terminal of 80 columns shows each line whole.
    for (const QString& line : all.split(u'\n'))
        EXPECT_LT(line.size(), 80) << line.toStdString();
    // The version is joined to its neighbours as adjacent literals, so VELTRANE_VERSION must be
    // defined as a quoted string.
    EXPECT_EQ(versionText(), QStringLiteral("veltrane " VELTRANE_VERSION "\n"));
}

// One row of the display test: the arguments are parsed first, then judged together with the
// environment.
struct DisplayCase {
    const char* what;
    std::vector<const char*> args;
    DisplayEnvironment environment;
    DisplayVerdict verdict;
};

// Builds the environment from name and value pairs without reading the real one, so results don't
// depend on the machine running the tests. "wayland-0" is not a variable: it stands for the
// default socket being there, and its value is ignored. A misspelt name fails the test rather than
// being dropped silently.
DisplayEnvironment env(std::initializer_list<std::pair<const char*, const char*>> variables) {
    DisplayEnvironment e;
    for (const auto& [name, value] : variables) {
        const QString v = QString::fromUtf8(value);
        // As a std::string the name is compared by its text; comparing the char pointers would
        // compare addresses.
        const std::string n = name;
        if (n == "QT_QPA_PLATFORM")
            e.qpaPlatform = v;
        else if (n == "DISPLAY")
            e.display = v;
        else if (n == "WAYLAND_DISPLAY")
            e.waylandDisplay = v;
        else if (n == "WAYLAND_SOCKET")
            e.waylandSocket = v;
        else if (n == "wayland-0")
            e.waylandDefaultSocket = true;
        else if (n == "XDG_SESSION_TYPE")
            e.sessionType = v;
        else if (n == "XDG_CURRENT_DESKTOP")
            e.currentDesktop = v;
        else if (n == "XDG_SESSION_DESKTOP")
            e.sessionDesktop = v;
        else
            ADD_FAILURE() << "no such variable in the fixture: " << n;
    }
    return e;
}

TEST(ConsoleDisplay, FollowsQtsChoiceOfPlatform) {
    using V = DisplayVerdict;
    // Platforms in a list are alternatives. With "wayland;xcb" and only DISPLAY set, wayland finds
    // no compositor but xcb has ":0", so the verdict is Present; with neither it is Missing. One
    // unknown name is enough for Unsure when the rest can't start, as in "linuxfb;xcb" without X.
    // A -platform argument outranks QT_QPA_PLATFORM, and the session variables matter in the rows
    // where neither names a platform.
    const DisplayCase cases[] = {
        {"nothing at all", {}, env({}), V::Missing},
        {"an X display", {}, env({{"DISPLAY", ":0"}}), V::Present},
        {"-display names it", {"-display", ":1"}, env({}), V::Present},
        {"an empty variable is unset",
         {},
         env({{"DISPLAY", ""}, {"QT_QPA_PLATFORM", ""}}),
         V::Missing},
        {"offscreen", {}, env({{"QT_QPA_PLATFORM", "offscreen"}}), V::Present},
        {"offscreen with options",
         {},
         env({{"QT_QPA_PLATFORM", "offscreen:fontengine=freetype"}}),
         V::Present},
        {"minimal", {}, env({{"QT_QPA_PLATFORM", "minimal"}}), V::Present},
        {"vnc serves its own", {}, env({{"QT_QPA_PLATFORM", "vnc:size=800x600"}}), V::Present},
        {"xcb asked for, no X", {}, env({{"QT_QPA_PLATFORM", "xcb"}}), V::Missing},
        {"wayland, no compositor",
         {},
         env({{"QT_QPA_PLATFORM", "wayland"}, {"DISPLAY", ":0"}}),
         V::Missing},
        {"wayland by name",
         {},
         env({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_DISPLAY", "w-1"}}),
         V::Present},
        {"wayland's default socket",
         {},
         env({{"QT_QPA_PLATFORM", "wayland-egl"}, {"wayland-0", ""}}),
         V::Present},
        {"wayland handed a socket",
         {},
         env({{"QT_QPA_PLATFORM", "wayland"}, {"WAYLAND_SOCKET", "5"}}),
         V::Present},
        {"a list: the second starts",
         {},
         env({{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":0"}}),
         V::Present},
        {"a list: neither starts", {}, env({{"QT_QPA_PLATFORM", "wayland;xcb"}}), V::Missing},
        {"unknown to us: let Qt try", {}, env({{"QT_QPA_PLATFORM", "eglfs"}}), V::Unsure},
        {"unknown first, then no X", {}, env({{"QT_QPA_PLATFORM", "linuxfb;xcb"}}), V::Unsure},
        {"an empty list", {}, env({{"QT_QPA_PLATFORM", ";"}}), V::Unsure},
        {"-platform over the variable",
         {"-platform", "offscreen"},
         env({{"QT_QPA_PLATFORM", "xcb"}}),
         V::Present},
        {"-platform xcb over offscreen",
         {"-platform", "xcb"},
         env({{"QT_QPA_PLATFORM", "offscreen"}}),
         V::Missing},
        {"-display is X's only", {"-platform", "wayland", "-display", ":0"}, env({}), V::Missing},
        {"a Wayland session",
         {},
         env({{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "w-0"}}),
         V::Present},
        {"a Wayland session falls back to X",
         {},
         env({{"XDG_SESSION_TYPE", "wayland"}, {"DISPLAY", ":0"}}),
         V::Present},
        // Qt 6.4 stays on X11 under GNOME unless told otherwise.
        {"GNOME on Wayland without X",
         {},
         env({{"XDG_SESSION_TYPE", "wayland"},
              {"XDG_CURRENT_DESKTOP", "ubuntu:GNOME"},
              {"WAYLAND_DISPLAY", "w-0"}}),
         V::Missing},
        {"GNOME on Wayland, told to use it",
         {},
         env({{"XDG_SESSION_TYPE", "wayland"},
              {"XDG_SESSION_DESKTOP", "gnome"},
              {"QT_QPA_PLATFORM", "wayland"},
              {"WAYLAND_DISPLAY", "w-0"}}),
         V::Present},
        {"an X11 session without X", {}, env({{"XDG_SESSION_TYPE", "x11"}}), V::Missing},
    };
    for (const DisplayCase& c : cases) {
        const CommandLine line = parse(c.args);
        // The verdict depends on the parsed line, so a refused one ends the test here instead of
        // giving a misleading mismatch below.
        ASSERT_EQ(line.action, Action::Run) << c.what;
        EXPECT_EQ(findDisplay(line, c.environment), c.verdict) << c.what;
    }
}

} // namespace
} // namespace veltrane
