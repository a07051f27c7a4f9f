// The console started as a user would, on a real X server: Qt's own
// options reach Qt (the display and the window's place come only from
// the command line here), and the window carries the console's icon.

#include "tests/programs/run.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace veltrane::test {
namespace {

const QString kTitle = QStringLiteral("Veltrane v1.1");

Ran tool(const QString& program, const QStringList& arguments) {
    return runToEnd(program, arguments, QProcessEnvironment::systemEnvironment());
}

TEST(ConsoleOnX11, QtOptionsReachQtAndTheWindowCarriesItsIcon) {
    const QString display = qEnvironmentVariable("DISPLAY");
    ASSERT_FALSE(display.isEmpty()) << "runs under scripts/with-xvfb";
    QTemporaryDir runtimeDir;
    ASSERT_TRUE(runtimeDir.isValid());

    // No DISPLAY and no platform in the environment: both come from the
    // command line, which the console must read as Qt does.
    QProcess console;
    console.setProcessEnvironment(terminalEnvironment(runtimeDir));
    console.setProcessChannelMode(QProcess::ForwardedChannels);
    console.start(QStringLiteral(VELTRANE_CONSOLE_EXE),
                  {QStringLiteral("--platform"), QStringLiteral("xcb"), QStringLiteral("-display"),
                   display, QStringLiteral("-qwindowgeometry"), QStringLiteral("+40+30"),
                   QStringLiteral("-style"), QStringLiteral("Windows"),
                   QStringLiteral("-reverse")});
    ASSERT_TRUE(console.waitForStarted());
    // Whatever fails below, the console does not outlive the test.
    const auto stop = qScopeGuard([&console] {
        if (console.state() != QProcess::NotRunning) {
            console.kill();
            console.waitForFinished();
        }
    });

    // A guard against a window that never comes, not a measure of time.
    Ran window;
    QElapsedTimer waited;
    waited.start();
    do {
        QThread::msleep(100);
        window = tool(QStringLiteral("xwininfo"), {QStringLiteral("-name"), kTitle});
    } while (!window.out.contains(QLatin1String("Map State: IsViewable")) &&
             console.state() == QProcess::Running && waited.elapsed() < 30000);
    // The window exists before it is shown, at first at 0,0: only a shown one counts.
    ASSERT_TRUE(window.out.contains(QLatin1String("Map State: IsViewable")))
        << "no window \"" << kTitle.toStdString() << "\" was shown: " << window.out.toStdString();

    // With no window manager the window goes exactly where it was asked to.
    EXPECT_TRUE(
        window.out.contains(QRegularExpression(QStringLiteral(R"(Absolute upper-left X:\s+40\n)"))))
        << window.out.toStdString();
    EXPECT_TRUE(
        window.out.contains(QRegularExpression(QStringLiteral(R"(Absolute upper-left Y:\s+30\n)"))))
        << window.out.toStdString();

    // xprop draws each size of _NET_WM_ICON under a heading "Icon (W x H):".
    const Ran icon = tool(QStringLiteral("xprop"),
                          {QStringLiteral("-name"), kTitle, QStringLiteral("_NET_WM_ICON")});
    ASSERT_EQ(icon.status, 0) << icon.err.toStdString();
    const auto size =
        QRegularExpression(QStringLiteral(R"(Icon \((\d+) x (\d+)\):)")).match(icon.out);
    ASSERT_TRUE(size.hasMatch()) << "the window has no icon: " << icon.out.left(200).toStdString();
    EXPECT_GE(size.captured(1).toInt(), 16);
    EXPECT_EQ(size.captured(1), size.captured(2)) << "a square icon";

    ::kill(static_cast<pid_t>(console.processId()), SIGTERM);
    ASSERT_TRUE(console.waitForFinished(30000));
    EXPECT_EQ(console.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(console.exitCode(), 0);
}

} // namespace
} // namespace veltrane::test
