#include "sim/boardloop.h"

#include "sim/board.h"
#include "sim/delivery.h"
#include "sim/replay.h"
#include "sim/usbadapter.h"
#include "sim/wirepacer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace veltrane::sim {

namespace {

using namespace std::chrono_literals;

// While nobody holds the console end the pseudo-terminal reports a hang-up
// all along, so it is not polled; an open is noticed through the watch, and
// through a look this often should the watch be missing.
constexpr Nanos kPeerLookInterval = 200ms;
// A paced line is topped up at most this often; bytes are never early, at
// most this late.
constexpr Nanos kPaceGranularity = 1ms;
// After the hang-up fault the peer gets this long to read what was sent:
// closing a pseudo-terminal's master discards what the other end has not read.
constexpr Nanos kHangupLinger = 250ms;

// What the loop runs: the board's firmware, or the replay of a recording.
class Firmware {
public:
    virtual ~Firmware() = default;
    virtual void receive(std::span<const std::uint8_t> bytes, Nanos now) = 0;
    virtual void run(Nanos now) = 0;
    virtual std::span<const std::uint8_t> outgoing() const = 0;
    virtual void sent(std::size_t count) = 0;
    virtual std::optional<Nanos> wakeAt() const = 0;
    virtual bool hangupDue() const = 0;
    // A peer opened the console end at `now`.
    virtual void arrived(Nanos) {}
    // The session ended at `now`: the peer closed the line, or not (a
    // signal came).
    virtual void ended(Nanos, bool /*peerClosed*/) {}
    // Its line for --stats, and the exit status of a loop that went well.
    virtual std::string stats(std::uint64_t lost) const = 0;
    virtual int status() const { return 0; }
};

class BoardFirmware final : public Firmware {
public:
    explicit BoardFirmware(const BoardSettings& settings) : board_(settings) {}
    void receive(std::span<const std::uint8_t> bytes, Nanos) override { board_.receive(bytes); }
    void run(Nanos now) override { board_.run(now); }
    std::span<const std::uint8_t> outgoing() const override { return board_.outgoing(); }
    void sent(std::size_t count) override { board_.sent(count); }
    std::optional<Nanos> wakeAt() const override { return board_.wakeAt(); }
    bool hangupDue() const override { return board_.hangupDue(); }
    std::string stats(std::uint64_t lost) const override {
        return statsLine(board_.sentCounts(), lost);
    }

private:
    Board board_;
};

// The board of a recording; it says where its client goes another way as
// it happens.
class ReplayFirmware final : public Firmware {
public:
    ReplayFirmware(const capture::Capture& recording, double speed) : replay_(recording, speed) {}
    void receive(std::span<const std::uint8_t> bytes, Nanos now) override {
        replay_.receive(bytes, now);
        report();
    }
    // The recording's time runs from the open: before it, nothing goes.
    void arrived(Nanos now) override {
        if (!arrived_)
            replay_.start(now);
        arrived_ = true;
    }
    void run(Nanos now) override {
        if (!arrived_)
            return;
        replay_.run(now);
        report();
    }
    std::span<const std::uint8_t> outgoing() const override { return replay_.outgoing(); }
    void sent(std::size_t count) override { replay_.sent(count); }
    std::optional<Nanos> wakeAt() const override { return replay_.wakeAt(); }
    bool hangupDue() const override { return false; }
    void ended(Nanos now, bool peerClosed) override {
        if (peerClosed)
            replay_.finish(now);
        report();
    }
    std::string stats(std::uint64_t) const override { return replayStatsLine(replay_.counts()); }
    int status() const override { return replay_.diverged() ? kReplayDiverged : 0; }

private:
    void report() {
        for (const Divergence& d : replay_.takeDivergences())
            std::fprintf(stderr, "%s\n", divergenceText(d).c_str());
    }

    Replay replay_;
    bool arrived_ = false;
};

class Loop {
public:
    Loop(SerialEnd& end, const Options& options, int signalFd, Firmware& firmware, bool paced)
        : end_(end), options_(options), signalFd_(signalFd), board_(firmware),
          pacer_(paced ? kWireBytesPerSecond : 0), start_(std::chrono::steady_clock::now()) {
        if (options.latency > Nanos{0})
            adapter_.emplace(options.latency);
    }

    int run();
    // The session's end, whatever ended it.
    void ended() { board_.ended(now(), peerClosed_); }
    std::uint64_t lost() const { return lost_; }

private:
    enum class Step { Go, Stop };

    Nanos now() const { return std::chrono::steady_clock::now() - start_; }
    Step send(Nanos now);
    template <typename Take> Step handOn(std::span<const std::uint8_t> bytes, Take take);
    Step take();
    bool lineGone();
    std::optional<Nanos> wakeAt(Nanos now) const;
    bool wait(std::optional<Nanos> wake, Nanos now, bool watchLine);

    SerialEnd& end_;
    const Options& options_;
    int signalFd_;
    Firmware& board_;
    WirePacer pacer_;
    // Between the wire and the host when it has a latency; else the wire
    // hands each byte straight on.
    std::optional<UsbAdapter> adapter_;
    std::chrono::steady_clock::time_point start_;
    // Someone holds the console end: what the board sends reaches them.
    bool present_ = false;
    bool writeBlocked_ = false;
    bool signalled_ = false;
    bool peerClosed_ = false;
    short lineEvents_ = 0;
    std::uint64_t lost_ = 0;
};

Loop::Step Loop::send(Nanos now) {
    if (writeBlocked_)
        return Step::Go;
    const auto out = board_.outgoing();
    const auto crossed = out.first(pacer_.due(now, out.size()));
    const auto offWire = [this](std::size_t n) {
        board_.sent(n);
        pacer_.spent(n, board_.outgoing().size());
    };
    if (!adapter_)
        return handOn(crossed, offWire);
    if (!crossed.empty()) {
        adapter_->arrive(crossed, now);
        offWire(crossed.size());
    }
    return handOn(adapter_->due(now), [this](std::size_t n) { adapter_->handed(n); });
}

// `bytes` have crossed the wire; `take(n)` lets go of the first n of them.
template <typename Take> Loop::Step Loop::handOn(std::span<const std::uint8_t> bytes, Take take) {
    if (bytes.empty())
        return Step::Go;
    ssize_t n = 0;
    if (present_) {
        n = ::write(end_.fd(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            return Step::Go;
        if (n < 0 && errno != EAGAIN) { // the line is gone
            if (lineGone())
                return Step::Go;
            peerClosed_ = true;
            return Step::Stop;
        }
    }
    const Delivery d = deliver(bytes.size(), static_cast<std::size_t>(std::max<ssize_t>(n, 0)),
                               present_, options_.overrun);
    take(d.taken);
    lost_ += d.lost;
    // The rest goes once the host reads and the line drains.
    writeBlocked_ = d.waitForRoom;
    return Step::Go;
}

Loop::Step Loop::take() {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(end_.fd(), buffer, sizeof buffer);
        if (n > 0) {
            board_.receive(std::span(buffer, static_cast<std::size_t>(n)), now());
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN && !(lineEvents_ & (POLLHUP | POLLERR)))
            return Step::Go;
        // End of file, or EIO once the peer has closed.
        if (lineGone())
            return Step::Go;
        peerClosed_ = true;
        return Step::Stop;
    }
}

// The peer has closed the console end. A board that outlives its sessions
// carries on for the next one; otherwise it ends with the session.
bool Loop::lineGone() {
    if (!options_.persist || !end_.isPty())
        return false;
    present_ = false;
    writeBlocked_ = false;
    lineEvents_ = 0;
    end_.discardUnread();
    end_.watchOpens();
    return true;
}

std::optional<Nanos> Loop::wakeAt(Nanos now) const {
    std::optional<Nanos> wake = board_.wakeAt();
    if (!board_.outgoing().empty() && !writeBlocked_) {
        // Bytes go out in slices of the granularity, but the last byte of a
        // reply goes exactly when it is due: the line is then free on time,
        // and records streamed back to back follow one another without gaps.
        const Nanos due =
            pacer_.paced()
                ? std::max(pacer_.nextDue(), std::min(now + kPaceGranularity,
                                                      pacer_.lastDue(board_.outgoing().size())))
                : now;
        wake = wake ? std::min(*wake, due) : due;
    }
    if (adapter_ && adapter_->nextDue() && !writeBlocked_)
        wake = std::min(wake.value_or(*adapter_->nextDue()), *adapter_->nextDue());
    if (!present_)
        wake = std::min(wake.value_or(now + kPeerLookInterval), now + kPeerLookInterval);
    return wake;
}

bool Loop::wait(std::optional<Nanos> wake, Nanos now, bool watchLine) {
    pollfd fds[2] = {{signalFd_, POLLIN, 0}, {end_.openWatch(), POLLIN, 0}};
    nfds_t count = end_.openWatch() >= 0 ? 2 : 1;
    if (watchLine) {
        fds[1] = {end_.fd(), static_cast<short>(POLLIN | (writeBlocked_ ? POLLOUT : 0)), 0};
        count = 2;
    }
    timespec timeout{};
    timespec* timeoutPtr = nullptr;
    if (wake) {
        const auto left = std::max(*wake - now, Nanos{0});
        timeout.tv_sec = static_cast<time_t>(left.count() / 1'000'000'000);
        timeout.tv_nsec = static_cast<long>(left.count() % 1'000'000'000);
        timeoutPtr = &timeout;
    }
    if (::ppoll(fds, count, timeoutPtr, nullptr) < 0)
        return errno == EINTR;
    if (fds[0].revents & POLLIN) {
        signalfd_siginfo info{};
        [[maybe_unused]] const ssize_t n = ::read(signalFd_, &info, sizeof info);
        signalled_ = true;
    }
    lineEvents_ = watchLine ? fds[1].revents : 0;
    if (lineEvents_ & POLLOUT)
        writeBlocked_ = false;
    return true;
}

int Loop::run() {
    present_ = !end_.isPty();
    for (;;) {
        Nanos t = now();
        if (!present_ && (end_.takeOpened() || end_.peerPresent())) {
            present_ = true;
            end_.stopWatching();
        }
        if (present_)
            board_.arrived(t);
        // The board runs whether anyone listens or not: a stream left on
        // goes on, and what it sends meanwhile is lost.
        board_.run(t);
        if (send(t) == Step::Stop)
            return 0;
        board_.run(t); // a reply that just went out frees the line for the next command
        // The hang-up fault drops the line once the adapter has handed on
        // what it holds.
        if (present_ && board_.hangupDue() && (!adapter_ || adapter_->waiting() == 0))
            break;
        // Whatever that put on the line starts its burst now, not at the
        // next wake, so back-to-back replies follow without a gap.
        if (send(t) == Step::Stop)
            return 0;
        if (!wait(wakeAt(t), t, present_)) {
            std::fprintf(stderr, "veltrane-board: poll: %s\n", std::strerror(errno));
            return 1;
        }
        if (signalled_)
            return 0;
        if ((lineEvents_ & (POLLIN | POLLHUP | POLLERR)) && take() == Step::Stop)
            return 0;
    }
    // The hang-up fault: give the peer a moment to read, then drop the line.
    const Nanos until = now() + kHangupLinger;
    for (Nanos t = now(); t < until && !signalled_; t = now())
        wait(until, t, false);
    end_.close();
    return 0;
}

} // namespace

int runBoard(SerialEnd& end, const Options& options, int signalFd,
             const capture::Capture* recording) {
    std::unique_ptr<Firmware> firmware;
    if (recording)
        firmware = std::make_unique<ReplayFirmware>(*recording, options.speed);
    else
        firmware = std::make_unique<BoardFirmware>(options.board);
    // A recording keeps the times its chunks came at: they already carry
    // the wire's pace.
    Loop loop(end, options, signalFd, *firmware, options.pace && !recording);
    int status = loop.run();
    loop.ended();
    if (options.stats)
        std::fputs(firmware->stats(loop.lost()).c_str(), stderr);
    if (status == 0)
        status = firmware->status();
    return status;
}

} // namespace veltrane::sim
