#include "ui/commandline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>

#include <algorithm>
#include <array>

namespace veltrane {

namespace {

// Read from Qt 6.4 as it runs here: each of these is taken out of argv by
// QCoreApplication, QGuiApplication, QApplication or the xcb plugin, in the
// form "-name" or "--name", its value in the next argument.
constexpr std::array kQtOptions = {
    QtOption{"platform", "name[:options]", false, "window system: xcb, wayland, offscreen, ..."},
    QtOption{"platformpluginpath", "path", false, "where to look for window system plugins"},
    QtOption{"platformtheme", "theme", false, "platform theme plugin"},
    QtOption{"plugin", "plugin", false, "an extra input plugin to load; may be repeated"},
    QtOption{"display", "display", false, "X display to use instead of $DISPLAY (xcb)"},
    QtOption{"geometry", "geometry", false, "alias of -qwindowgeometry (xcb)"},
    QtOption{"qwindowgeometry", "geometry", false, "where the window goes: WxH+X+Y"},
    QtOption{"icon", "icon", false, "alias of -qwindowicon (xcb)"},
    QtOption{"qwindowicon", "icon", false, "window icon instead of the console's own"},
    QtOption{"title", "title", false, "alias of -qwindowtitle (xcb)"},
    QtOption{"qwindowtitle", "title", false, "title of the first window"},
    QtOption{"name", "name", false, "X11 instance name (xcb)"},
    QtOption{"visual", "id", false, "X11 visual to use (xcb)"},
    QtOption{"nograb", nullptr, false, "never grab the mouse or keyboard (xcb)"},
    QtOption{"dograb", nullptr, false, "grab even when run under a debugger (xcb)"},
    QtOption{"style", "style", true, "widget style instead of Fusion"},
    QtOption{"stylesheet", "file", true, "style sheet to apply"},
    QtOption{"reverse", nullptr, false, "lay the window out right to left"},
    QtOption{"session", "session", false, "restore a session of the session manager"},
    QtOption{"widgetcount", nullptr, false, "at exit, print how many widgets were left"},
    QtOption{"qmljsdebugger", "options", true, "QML debugger settings (unused here)"},
};

const QtOption* findQtOption(const QString& name) {
    const auto it = std::find_if(kQtOptions.begin(), kQtOptions.end(),
                                 [&](const QtOption& o) { return name == QLatin1String(o.name); });
    return it == kQtOptions.end() ? nullptr : &*it;
}

// "-name=value" or "--name=value" -> "name"; anything else -> empty.
QString equalsFormName(const QString& argument) {
    if (!argument.startsWith(u'-') || !argument.contains(u'='))
        return {};
    const auto dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
    return argument.mid(dashes).section(u'=', 0, 0);
}

// QCommandLineParser would take "-platform=offscreen" for any option, but
// Qt reads that form only for a few of its own and would leave the rest in
// place unheeded: the console would then start on a platform it was told
// not to use.
QString equalsFormError(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            break;
        if (const QString name = equalsFormName(argument); !name.isEmpty()) {
            const QtOption* option = findQtOption(name);
            if (option && option->valueName && !option->takesEqualsForm)
                return QStringLiteral("write -%1 and its value as two arguments: -%1 %2")
                    .arg(name, QLatin1String(option->valueName));
            continue;
        }
        const auto dashes = argument.startsWith(QLatin1String("--")) ? 2 : 1;
        const QtOption* option =
            argument.startsWith(u'-') ? findQtOption(argument.mid(dashes)) : nullptr;
        if (option && option->valueName)
            ++i; // its value, whatever it looks like
    }
    return {};
}

// A platform name from a list "a:options;b", without its options.
QString platformName(const QString& entry) {
    return entry.section(u':', 0, 0).trimmed();
}

DisplayVerdict platformVerdict(const QString& name, const CommandLine& commandLine,
                               const DisplayEnvironment& environment) {
    if (name == QLatin1String("xcb"))
        return commandLine.display.isEmpty() && environment.display.isEmpty()
                   ? DisplayVerdict::Missing
                   : DisplayVerdict::Present;
    if (name.startsWith(QLatin1String("wayland")))
        return environment.waylandDisplay.isEmpty() && environment.waylandSocket.isEmpty() &&
                       !environment.waylandDefaultSocket
                   ? DisplayVerdict::Missing
                   : DisplayVerdict::Present;
    // These draw into memory or serve their own screen.
    if (name == QLatin1String("offscreen") || name == QLatin1String("minimal") ||
        name == QLatin1String("vnc"))
        return DisplayVerdict::Present;
    return DisplayVerdict::Unsure;
}

} // namespace

std::span<const QtOption> qtOptions() {
    return kQtOptions;
}

CommandLine parseCommandLine(const QStringList& arguments) {
    QCommandLineParser parser;
    // Qt's own options are single-dash words ("-platform"), never bundles of
    // one-letter switches.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption helpAll(QStringLiteral("help-all"));
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(helpAll);
    parser.addOption(version);
    for (const QtOption& option : kQtOptions) {
        parser.addOption(option.valueName ? QCommandLineOption(QLatin1String(option.name),
                                                               QString(), QStringLiteral("value"))
                                          : QCommandLineOption(QLatin1String(option.name)));
    }

    CommandLine result;
    auto usage = [&result](const QString& error) {
        result.action = CommandLine::Action::Usage;
        result.error = error;
        return result;
    };
    // process() would print its own message and exit 1; a usage error is 2.
    if (!parser.parse(arguments)) {
        // "Unknown option 'x'." as part of one line of ours.
        QString error = parser.errorText();
        if (error.endsWith(u'.'))
            error.chop(1);
        if (!error.isEmpty())
            error[0] = error[0].toLower();
        return usage(error);
    }
    if (const QString error = equalsFormError(arguments); !error.isEmpty())
        return usage(error);

    if (!parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("unexpected argument '%1': the console takes no arguments")
                         .arg(parser.positionalArguments().first()));
    if (parser.isSet(helpAll))
        result.action = CommandLine::Action::HelpAll;
    else if (parser.isSet(help))
        result.action = CommandLine::Action::Help;
    else if (parser.isSet(version))
        result.action = CommandLine::Action::Version;

    // Qt keeps the last of each.
    result.platform = parser.value(QStringLiteral("platform"));
    result.display = parser.value(QStringLiteral("display"));
    result.style = parser.value(QStringLiteral("style"));
    return result;
}

QString helpText() {
    return QStringLiteral(
        "Usage: veltrane [OPTION]...\n"
        "Test console for an optical motion sensor board on a serial line (57600 baud\n"
        "8N1). It opens one window; choose Comm1 to Comm8 in its port list.\n"
        "\n"
        "Comm1 to Comm8 are the devices named by VELTRANE_COMM1 to VELTRANE_COMM8 when\n"
        "they are set, otherwise the system's serial ports in the order of their paths.\n"
        "\n"
        "  -h, --help       show this text\n"
        "  --help-all       show this text and the options Qt takes\n"
        "  -v, --version    show the version\n"
        "\n"
        "Qt's own options (-platform, -display, -style, ...) are accepted; --help-all\n"
        "lists them.\n");
}

QString helpAllText() {
    QString text = helpText() + QStringLiteral("\nQt options (one dash or two):\n");
    for (const QtOption& option : kQtOptions) {
        QString name = QStringLiteral("  -") + QLatin1String(option.name);
        if (option.valueName)
            name += u' ' + QString::fromLatin1(option.valueName).toUpper();
        text += name.leftJustified(30) + u' ' + QLatin1String(option.description) + u'\n';
    }
    return text;
}

QString versionText() {
    return QStringLiteral("veltrane " VELTRANE_VERSION "\n");
}

DisplayVerdict findDisplay(const CommandLine& commandLine, const DisplayEnvironment& environment) {
    // Qt's own order: built-in default, the session type, the variable, the
    // command line.
    QString platforms = QStringLiteral("xcb");
    if (environment.sessionType == QLatin1String("wayland")) {
        const bool gnome =
            environment.currentDesktop.contains(QLatin1String("gnome"), Qt::CaseInsensitive) ||
            environment.sessionDesktop.contains(QLatin1String("gnome"), Qt::CaseInsensitive);
        if (!gnome)
            platforms = QStringLiteral("wayland;xcb");
    }
    if (!environment.qpaPlatform.isEmpty())
        platforms = environment.qpaPlatform;
    if (!commandLine.platform.isEmpty())
        platforms = commandLine.platform;

    // Qt tries each in turn and takes the first that starts: one that surely
    // starts is enough, and only when every one surely fails is there no
    // display.
    bool unsure = false;
    bool any = false;
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        any = true;
        const auto verdict = platformVerdict(platformName(entry), commandLine, environment);
        if (verdict == DisplayVerdict::Present)
            return DisplayVerdict::Present;
        unsure = unsure || verdict == DisplayVerdict::Unsure;
    }
    return unsure || !any ? DisplayVerdict::Unsure : DisplayVerdict::Missing;
}

QString noDisplayText() {
    return QStringLiteral("veltrane: no display: set DISPLAY, or run it on a desktop\n");
}

} // namespace veltrane
