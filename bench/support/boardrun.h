#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

namespace veltrane::bench {

// What the simulated board says it sent whole, from its --stats line.
struct BoardSent {
    std::uint64_t bytes = 0;
    std::uint64_t values = 0;
    std::uint64_t records = 0;
    std::uint64_t frames = 0;
    std::uint64_t lines = 0;
};

// Runs the event loop until `count()` has not changed for `quietMs`: what
// the board sent before it was told to stop has all been handled.
void waitForQuiet(const std::function<std::uint64_t()>& count, int quietMs);

// Reads the line the simulator prints at exit with --stats.
std::optional<BoardSent> parseBoardStats(const QString& text);

// The board simulator as a child process, paced at the wire's speed, with
// its counts switched on: started with `args`, stopped with SIGTERM.
class BoardRun {
public:
    explicit BoardRun(const QStringList& args);
    ~BoardRun();
    BoardRun(const BoardRun&) = delete;
    BoardRun& operator=(const BoardRun&) = delete;

    // The console's end of the line; empty when the board did not start.
    const QString& device() const { return device_; }
    // Ends the board and gives what it sent; empty if it said nothing.
    std::optional<BoardSent> stop();

private:
    QProcess process_;
    QString device_;
};

} // namespace veltrane::bench
