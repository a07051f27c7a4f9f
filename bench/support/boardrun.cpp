/*
 * Runs the board simulator as a child process and turns the counts it prints into numbers. The
 * constructor blocks until the device name arrives on standard output; stop() ends the child and
 * parses its standard error.
 */
#include "bench/support/boardrun.h"

#include "tests/support/wait.h"

#include <QRegularExpression>

namespace veltrane::bench {

std::optional<BoardSent> parseBoardStats(const QString& text) {
    static const QRegularExpression line(QStringLiteral(
        R"(sent (\d+) bytes: (\d+) values, (\d+) records, (\d+) frames, (\d+) lines)"));
    const QRegularExpressionMatch m = line.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    auto count = [&m](int n) { return m.captured(n).toULongLong(); };
    return BoardSent{count(1), count(2), count(3), count(4), count(5)};
}

BoardRun::BoardRun(const QStringList& args) {
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start(QStringLiteral(VELTRANE_BOARD_EXE),
                   QStringList{QStringLiteral("--stats")} + args);
    if (!process_.waitForStarted(5000))
        return;
    // The first line of its output names the device.
    while (!process_.canReadLine() && process_.waitForReadyRead(5000)) {
    }
    // Still false if the child ended or a 5 s wait brought nothing; device_ then stays empty.
    if (process_.canReadLine())
        device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
}

BoardRun::~BoardRun() {
    stop();
}

std::optional<BoardSent> BoardRun::stop() {
    // The board may have ended already: it does once the console closes the line.
    if (process_.state() != QProcess::NotRunning) {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished(2000);
            return std::nullopt;
        }
    }
    // Reading empties the buffer, so a later stop(), such as the destructor's, finds no line and
    // returns nullopt.
    return parseBoardStats(QString::fromLocal8Bit(process_.readAllStandardError()));
}

void waitForQuiet(const std::function<std::uint64_t()>& count, int quietMs) {
    // Counts of 10, 12 and 12 take two waits. There is no time limit, so the source must already
    // be stopping.
    for (std::uint64_t before = count();; before = count()) {
        test::settle(quietMs);
        if (count() == before)
            return;
    }
}

} // namespace veltrane::bench
