#pragma once

#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace veltrane::bench {

// A board that answers every frame request at once, at the far end of a
// pseudo-terminal, and notes when each request came over the wire. It runs
// on a thread of its own, as a board is a machine of its own: its clock does
// not wait for the console's event loop.
class FramePeer {
public:
    using Clock = std::chrono::steady_clock;

    struct Record {
        std::vector<Clock::time_point> requests; // each frame request, in order
        std::uint64_t replies = 0;               // frames that went out whole
    };

    FramePeer();
    ~FramePeer();
    FramePeer(const FramePeer&) = delete;
    FramePeer& operator=(const FramePeer&) = delete;

    // The console's end of the line; empty when there is none.
    const QString& device() const { return device_; }
    // Stops answering and gives what came and went.
    Record stop();

private:
    void run();
    void reply();

    int master_ = -1;
    int slave_ = -1; // held, so that the line stays up when the console closes
    QString device_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
    Record record_; // the thread's own until it is joined
};

} // namespace veltrane::bench
