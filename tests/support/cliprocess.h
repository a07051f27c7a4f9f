#pragma once

// veltrane-cli in its own process, as a script runs it, while the test's
// event loop goes on running (peers and relays of the test answer it).

#include "tests/support/wait.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <csignal>
#include <utility>

namespace veltrane::test {

// Long enough for a loaded machine; only a hang runs into it.
constexpr int kFinishMs = 20000;

// One run of the program. No CommN it can reach maps to a device of this
// machine: each is a path that does not exist unless the test says otherwise.
class Cli {
public:
    explicit Cli(const QStringList& args, const QList<std::pair<QString, QString>>& env = {},
                 const QString& program = QStringLiteral(VELTRANE_CLI_EXE)) {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.remove("VELTRANE_PORT");
        for (int n = 1; n <= 8; ++n)
            e.insert(QStringLiteral("VELTRANE_COMM%1").arg(n),
                     QStringLiteral("/nonexistent/veltrane-comm%1").arg(n));
        for (const auto& [name, value] : env)
            e.insert(name, value);
        process.setProcessEnvironment(e);
        process.start(program, args);
        started = process.waitForStarted(kFinishMs);
    }
    ~Cli() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(kFinishMs);
        }
    }

    // Standard output so far.
    QByteArray out() {
        out_ += process.readAllStandardOutput();
        return out_;
    }
    QString err() {
        err_ += process.readAllStandardError();
        return QString::fromLocal8Bit(err_);
    }
    // Waits (running the event loop) until the program has ended.
    bool finish() {
        const bool ended =
            waitFor([&] { return process.state() == QProcess::NotRunning; }, kFinishMs);
        out();
        err();
        return ended && process.exitStatus() == QProcess::NormalExit;
    }
    int code() const { return process.exitCode(); }
    void signal(int number) { ::kill(static_cast<pid_t>(process.processId()), number); }

    QProcess process;
    bool started = false;

private:
    QByteArray out_;
    QByteArray err_;
};

} // namespace veltrane::test
