#include "sim/boardloop.h"

#include "sim/board.h"
#include "sim/wirepacer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace veltrane::sim {

namespace {

using namespace std::chrono_literals;

// Until a peer first opens the console end the pseudo-terminal reports a
// hang-up all along, so it is not polled; the open is noticed through the
// watch, and through a look this often should the watch be missing.
constexpr Nanos kPeerLookInterval = 200ms;
// A paced line is topped up at most this often; bytes are never early, at
// most this late.
constexpr Nanos kPaceGranularity = 1ms;
// After the hang-up fault the peer gets this long to read what was sent:
// closing a pseudo-terminal's master discards what the other end has not read.
constexpr Nanos kHangupLinger = 250ms;

class Loop {
public:
    Loop(SerialEnd& end, const Options& options, int signalFd)
        : end_(end), signalFd_(signalFd), board_(options.board),
          pacer_(options.pace ? kWireBytesPerSecond : 0), start_(std::chrono::steady_clock::now()) {
    }

    int run();
    const SentCounts& sent() const { return board_.sentCounts(); }

private:
    enum class Step { Go, Stop };

    Nanos now() const { return std::chrono::steady_clock::now() - start_; }
    Step send(Nanos now);
    Step take();
    std::optional<Nanos> wakeAt(Nanos now) const;
    bool wait(std::optional<Nanos> wake, Nanos now, bool watchLine);

    SerialEnd& end_;
    int signalFd_;
    Board board_;
    WirePacer pacer_;
    std::chrono::steady_clock::time_point start_;
    bool peerSeen_ = false;
    bool writeBlocked_ = false;
    bool signalled_ = false;
    short lineEvents_ = 0;
};

Loop::Step Loop::send(Nanos now) {
    if (writeBlocked_)
        return Step::Go;
    const auto out = board_.outgoing();
    const std::size_t count = pacer_.due(now, out.size());
    if (count == 0)
        return Step::Go;
    const ssize_t n = ::write(end_.fd(), out.data(), count);
    if (n > 0) {
        board_.sent(static_cast<std::size_t>(n));
        pacer_.spent(static_cast<std::size_t>(n), board_.outgoing().size());
        return Step::Go;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        // The peer is not reading; the rest goes once the line drains.
        writeBlocked_ = errno == EAGAIN;
        return Step::Go;
    }
    return Step::Stop; // the line is gone
}

Loop::Step Loop::take() {
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(end_.fd(), buffer, sizeof buffer);
        if (n > 0) {
            board_.receive(std::span(buffer, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            return (lineEvents_ & (POLLHUP | POLLERR)) ? Step::Stop : Step::Go;
        return Step::Stop; // end of file, or EIO once the peer has closed
    }
}

std::optional<Nanos> Loop::wakeAt(Nanos now) const {
    if (!peerSeen_)
        return now + kPeerLookInterval;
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
    peerSeen_ = !end_.isPty();
    for (;;) {
        Nanos t = now();
        if (!peerSeen_ && (end_.takeOpened() || end_.peerPresent())) {
            peerSeen_ = true;
            end_.stopWatching();
        }
        if (peerSeen_) {
            board_.run(t);
            if (send(t) == Step::Stop)
                return 0;
            board_.run(t); // a reply that just went out frees the line for the next command
            if (board_.hangupDue())
                break;
            // Whatever that put on the line starts its burst now, not at the
            // next wake, so back-to-back replies follow without a gap.
            if (send(t) == Step::Stop)
                return 0;
        }
        if (!wait(wakeAt(t), t, peerSeen_)) {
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

int runBoard(SerialEnd& end, const Options& options, int signalFd) {
    Loop loop(end, options, signalFd);
    const int status = loop.run();
    if (options.stats)
        std::fprintf(stderr, "%s\n", statsLine(loop.sent()).c_str());
    return status;
}

} // namespace veltrane::sim
