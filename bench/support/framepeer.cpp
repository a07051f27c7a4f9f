/*
 * Plays the board at the master end of a pseudo-terminal. The constructor opens the pair and
 * starts a thread that polls for bytes, stamps the requests among them and writes a 256-byte frame
 * back for each. stop() raises an atomic flag and joins, and the record is read after that join,
 * so it needs no lock. Without a pseudo-terminal no thread starts and the record stays empty.
 */
#include "bench/support/framepeer.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrane::bench {

namespace {

constexpr unsigned char kFrameRequest = 0x37;
constexpr int kFrameBytes = 256;
constexpr int kLookMs = 10; // how often the thread looks whether to stop

} // namespace

FramePeer::FramePeer() {
    char name[256] = {};
    termios raw{};
    ::cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    device_ = QString::fromLocal8Bit(name);
    // Started in the body, when the members declared after thread_ exist too: run() writes to
    // record_.
    thread_ = std::thread([this] { run(); });
}

FramePeer::~FramePeer() {
    // Joined before the descriptors close, since the thread polls and writes master_.
    stop();
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

FramePeer::Record FramePeer::stop() {
    // A second call finds nothing to join and gives the same record again.
    if (thread_.joinable()) {
        stopping_ = true;
        thread_.join();
    }
    return record_;
}

void FramePeer::run() {
    std::array<unsigned char, 512> in{};
    while (!stopping_) {
        pollfd line{master_, POLLIN, 0};
        if (::poll(&line, 1, kLookMs) <= 0 || (line.revents & POLLIN) == 0)
            continue;
        const ssize_t n = ::read(master_, in.data(), in.size());
        // One time per block: requests read together share it.
        const Clock::time_point now = Clock::now();
        for (ssize_t i = 0; i < n; ++i) {
            // The stop bytes before each request ask for no answer.
            if (in[static_cast<std::size_t>(i)] != kFrameRequest)
                continue;
            record_.requests.push_back(now);
            reply();
        }
    }
}

void FramePeer::reply() {
    std::array<unsigned char, kFrameBytes> frame{};
    for (int i = 0; i < kFrameBytes; ++i)
        frame[static_cast<std::size_t>(i)] = static_cast<unsigned char>(i);
    std::size_t done = 0;
    while (done < frame.size() && !stopping_) {
        const ssize_t n = ::write(master_, frame.data() + done, frame.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd line{master_, POLLOUT, 0};
            ::poll(&line, 1, kLookMs);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
    if (done == frame.size())
        ++record_.replies;
}

} // namespace veltrane::bench
