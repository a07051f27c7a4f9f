#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

namespace veltrane::test {

// Runs the board simulator (build/veltrane-board) for a test: starts it with
// `args`, takes the device path of the console's end from its first line of
// output, and ends it with SIGTERM on stop() or destruction. Its error
// output goes to the test's.
class BoardSim {
public:
    explicit BoardSim(QStringList args = {});
    // With `keepErrors`, its error output (the --stats line) is kept for
    // errors() instead of going to the test's.
    BoardSim(QStringList args, bool keepErrors);
    ~BoardSim();
    BoardSim(const BoardSim&) = delete;
    BoardSim& operator=(const BoardSim&) = delete;

    bool isRunning() const;
    // Empty when the simulator did not start or named no device in time.
    QString device() const { return device_; }
    void stop();
    // What it wrote on standard error, once stopped (with keepErrors).
    QString errors();

private:
    QProcess process_;
    QString device_;
};

} // namespace veltrane::test
