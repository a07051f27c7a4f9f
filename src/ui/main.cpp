#include "link/terminationsignals.h"
#include "ui/commandline.h"
#include "ui/veltrane.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>

#include <cstdio>
#include <cstdlib>

namespace {

veltrane::DisplayEnvironment displayEnvironment() {
    veltrane::DisplayEnvironment environment;
    environment.qpaPlatform = qEnvironmentVariable("QT_QPA_PLATFORM");
    environment.display = qEnvironmentVariable("DISPLAY");
    environment.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    environment.waylandSocket = qEnvironmentVariable("WAYLAND_SOCKET");
    // Without WAYLAND_DISPLAY a Wayland client looks for this socket.
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    environment.waylandDefaultSocket =
        !runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/wayland-0"));
    environment.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    environment.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    environment.sessionDesktop = qEnvironmentVariable("XDG_SESSION_DESKTOP");
    return environment;
}

void print(std::FILE* stream, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
}

QtMessageHandler qtMessages = nullptr;

// A display that is named but cannot be reached (a stale DISPLAY, a
// compositor that has gone) is found only by Qt, which then aborts. Its own
// warning says which display failed; the abort becomes our line and exit 1.
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && message.contains(QLatin1String("platform plugin"))) {
        print(stderr, veltrane::noDisplayText());
        std::_Exit(1);
    }
    qtMessages(type, context, message);
}

} // namespace

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const auto commandLine = veltrane::parseCommandLine(arguments);
    switch (commandLine.action) {
    case veltrane::CommandLine::Action::Usage:
        std::fprintf(stderr, "veltrane: %s (see 'veltrane --help')\n",
                     commandLine.error.toLocal8Bit().constData());
        return 2;
    case veltrane::CommandLine::Action::Help:
        print(stdout, veltrane::helpText());
        return 0;
    case veltrane::CommandLine::Action::HelpAll:
        print(stdout, veltrane::helpAllText());
        return 0;
    case veltrane::CommandLine::Action::Version:
        print(stdout, veltrane::versionText());
        return 0;
    case veltrane::CommandLine::Action::Run:
        break;
    }
    if (veltrane::findDisplay(commandLine, displayEnvironment()) ==
        veltrane::DisplayVerdict::Missing) {
        print(stderr, veltrane::noDisplayText());
        return 1;
    }

    // On X the window's pictures go to the server through its socket, not
    // through shared memory: the console repaints a few small areas at a
    // time (values, a mark, a bit), and with shared memory Qt waits for the
    // server at every paint before it may draw into the picture again, a
    // round trip that costs the console and the server more than the few
    // bytes it saves. Set before Qt reads it, unless the environment
    // already names it.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
    qtMessages = qInstallMessageHandler(startupMessages);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtMessages);

    QApplication::setApplicationName(QStringLiteral("Veltrane"));
    QApplication::setApplicationVersion(QStringLiteral(VELTRANE_VERSION));
    // Lets the desktop match the window to its menu entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.veltrane.Veltrane"));
    // The installed icon follows the desktop's theme; a build that is not
    // installed carries its own copy.
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("veltrane"),
                                                 QIcon(QStringLiteral(":/icons/veltrane-64.png"))));
    // One style everywhere, so the window looks the same on every desktop,
    // unless the command line asks for another.
    if (commandLine.style.isEmpty())
        QApplication::setStyle(QStringLiteral("Fusion"));

    veltrane::Veltrane window;
    // SIGTERM and SIGINT close the window the ordinary way, so that the
    // board is told to stop streaming before the program ends.
    veltrane::onTerminationSignal(&window, [&window] { window.close(); });
    window.show();
    window.activateWindow();
    return QApplication::exec();
}
