#pragma once

// Runs one of our programs to its end, as a user's shell would, with
// standard output and standard error kept apart.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace veltrane::test {

struct Ran {
    bool finished = false; // ended by itself within the guard, not killed or crashed
    int status = -1;
    QString out;
    QString err;
};

// The environment of a terminal with no window system at all: no X, no
// Wayland (nor its default socket), no platform chosen.
inline QProcessEnvironment terminalEnvironment(const QTemporaryDir& runtimeDir) {
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "QT_QPA_PLATFORM",
                             "XDG_SESSION_TYPE", "VELTRANE_PORT"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir.path());
    return environment;
}

inline Ran runToEnd(const QString& program, const QStringList& arguments,
                    const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    Ran ran;
    // Only a guard against a hang; none of these takes long.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ran.err = QStringLiteral("(did not end) ") + process.errorString();
        return ran;
    }
    ran.finished = process.exitStatus() == QProcess::NormalExit;
    ran.status = process.exitCode();
    ran.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    ran.err = QString::fromLocal8Bit(process.readAllStandardError());
    return ran;
}

} // namespace veltrane::test
