#pragma once

// The console's command line and the display check, decided before a
// QApplication exists: constructing one without a display aborts the
// program, and --help or --version must work on a plain terminal.

#include <QString>
#include <QStringList>

#include <span>

namespace veltrane {

// An option that Qt's application classes (or its X11 platform) take out of
// the arguments themselves. The console accepts them so that they reach Qt.
struct QtOption {
    const char* name;        // without dashes; Qt takes "-name" and "--name" alike
    const char* valueName;   // nullptr for a switch; else the value is the next argument
    bool takesEqualsForm;    // Qt also reads "-name=value"
    const char* description; // for --help-all and the manual page
};

// Every option of QCoreApplication, QGuiApplication, QApplication and the
// xcb platform plugin, as Qt 6.4 reads them.
std::span<const QtOption> qtOptions();

struct CommandLine {
    enum class Action { Run, Help, HelpAll, Version, Usage };
    Action action = Action::Run;
    QString error;    // with Usage: one line saying what was wrong
    QString platform; // the last -platform given, or empty
    QString display;  // the last -display given, or empty
    QString style;    // the last -style given, or empty
};

// Reads the arguments, program name first, as main() receives them.
CommandLine parseCommandLine(const QStringList& arguments);

QString helpText();
QString helpAllText(); // helpText() and Qt's options
QString versionText();

// What the environment says about the window system; main() fills it in.
struct DisplayEnvironment {
    QString qpaPlatform;               // QT_QPA_PLATFORM
    QString display;                   // DISPLAY
    QString waylandDisplay;            // WAYLAND_DISPLAY
    QString waylandSocket;             // WAYLAND_SOCKET, a socket handed down by the compositor
    bool waylandDefaultSocket = false; // $XDG_RUNTIME_DIR/wayland-0 exists
    QString sessionType;               // XDG_SESSION_TYPE
    QString currentDesktop;            // XDG_CURRENT_DESKTOP
    QString sessionDesktop;            // XDG_SESSION_DESKTOP
};

enum class DisplayVerdict {
    Missing, // every platform Qt would try needs a display that is not there
    Present, // a platform that needs no display, or its display is named
    Unsure,  // a platform we know nothing of: let Qt try
};

// Follows Qt's own choice of platform: the built-in xcb, adjusted by
// XDG_SESSION_TYPE, replaced by QT_QPA_PLATFORM, replaced by -platform; a
// list "a;b" is tried in order.
DisplayVerdict findDisplay(const CommandLine& commandLine, const DisplayEnvironment& environment);

// The one line the console prints when there is no display.
QString noDisplayText();

} // namespace veltrane
