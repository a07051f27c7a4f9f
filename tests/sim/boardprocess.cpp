/*
 * Runs the simulator as a child process and plays the console at the other end of its line.
 * spawn() connects the child's output to pipes, and BoardProcess takes the device path from the
 * first line, which a RawPeer then opens. Waiting is done with poll() against a deadline on the
 * steady clock, on descriptors that a RawPeer keeps non-blocking. The child's exit status can be
 * collected only once, so running() stores it and the other BoardProcess methods go through
 * running().
 */
#include "tests/sim/boardprocess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace veltrane::test {

namespace {

using Clock = std::chrono::steady_clock;

// Never negative, since poll() takes a negative timeout as no limit. Less than a millisecond
// counts as 0, which makes poll() look without waiting.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

// Starts the simulator with its standard output on `out` and, when `err` is
// given, its standard error on `*err`.
int spawn(const std::vector<std::string>& args, int& out, int* err = nullptr) {
    // On success the caller owns the reading ends and has to collect the child. If the program
    // can't be executed, the child exits with 127, so that shows up as an exit status and not as a
    // failed spawn.
    int pipeFds[2];
    int errFds[2] = {-1, -1};
    // Close-on-exec keeps these descriptors out of children started later, which would otherwise
    // hold the writing end open and keep a reader from seeing the pipe end. The dup2() copies
    // don't inherit the flag, so the child keeps its output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    if (err && ::pipe2(errFds, O_CLOEXEC) != 0)
        return -1;
    std::vector<char*> argv;
    std::string exe = VELTRANE_BOARD_EXE;
    argv.push_back(exe.data());
    // execv() wants writable strings, and argv only points into `exe` and `copy`, so both must
    // stay alive and unchanged until the fork.
    std::vector<std::string> copy = args;
    for (auto& a : copy)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const int pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        if (err)
            ::dup2(errFds[1], STDERR_FILENO);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    out = pipeFds[0];
    if (err) {
        ::close(errFds[1]);
        *err = errFds[0];
    }
    return pid;
}

// Reads from `fd` until `stop(text)` holds, the pipe ends or `ms` pass.
template <typename Stop> std::string readPipe(int fd, int ms, Stop stop) {
    std::string text;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // May return more than `stop` asked for, as a read takes up to 1024 bytes at once; a caller
    // that wants one line has to cut it off.
    while (!stop(text)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0)
            break;
        char buffer[1024];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

int decode(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

std::size_t recordsStart(const Bytes& got) {
    // Tries the 15 possible offsets. With 4 stray bytes in front, k = 4 is the first to fit,
    // checked at 4, 19, 34 and so on to the end. One break in the spacing rules an offset out, and
    // at least one whole record must follow it.
    for (std::size_t k = 0; k < 15 && k + 15 <= got.size(); ++k) {
        bool aligned = true;
        for (std::size_t i = k; i + 1 < got.size() && aligned; i += 15)
            aligned = got[i] == kProductId && got[i + 1] == kRevisionId;
        if (aligned)
            return k;
    }
    return std::string::npos;
}

BoardProcess::BoardProcess(const std::vector<std::string>& args) {
    pid_ = spawn(args, out_, &err_);
    if (pid_ < 0)
        return;
    const std::string first = readPipe(
        out_, 5000, [](const std::string& t) { return t.find('\n') != std::string::npos; });
    // If no line feed came in time, this is whatever did come, perhaps nothing, so tests check
    // device() before using it.
    device_ = first.substr(0, first.find('\n'));
}

BoardProcess::~BoardProcess() {
    if (running()) {
        // SIGTERM first, so the simulator can end in its own way; SIGKILL only after 3 s. The
        // second wait collects the killed child.
        signal(SIGTERM);
        if (!waitExit(3000)) {
            ::kill(pid_, SIGKILL);
            waitExit(3000);
        }
    }
    for (int fd : {out_, err_})
        if (fd >= 0)
            ::close(fd);
}

bool BoardProcess::running() {
    if (pid_ <= 0 || status_)
        return false;
    int status = 0;
    // Collecting the child frees its pid for reuse by the system. From here on status_ is set,
    // which keeps signal() from reaching a stranger.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = decode(status);
        return false;
    }
    return true;
}

void BoardProcess::signal(int sig) {
    if (running())
        ::kill(pid_, sig);
}

std::optional<int> BoardProcess::waitExit(int ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // running() is what fills status_, so it is asked at least once even with `ms` at 0. An empty
    // result means still running, unlike an exit status of 0.
    while (running() && Clock::now() < deadline)
        ::usleep(5000);
    return status_;
}

std::string BoardProcess::errors() {
    if (running() || err_ < 0)
        return {};
    // With the child gone the pipe has an end, and reading stops there. The text is used up by
    // this, so a second call finds nothing.
    return readPipe(err_, 3000, [](const std::string&) { return false; });
}

Finished runToEnd(const std::vector<std::string>& args, int ms) {
    Finished finished;
    int out = -1;
    const int pid = spawn(args, out);
    if (pid < 0)
        return finished;
    // Output is read before the wait: a child blocked on a full pipe would never exit. Its
    // standard error stays that of the test.
    finished.output = readPipe(out, ms, [](const std::string&) { return false; });
    ::close(out);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid)
        finished.status = decode(status);
    return finished;
}

RawPeer::RawPeer(const std::string& device) {
    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return;
    // Raw mode, or the terminal layer would echo the board's bytes back to it as commands and
    // translate its line ends.
    termios t{};
    ::tcgetattr(fd_, &t);
    ::cfmakeraw(&t);
    ::cfsetspeed(&t, B57600);
    ::tcsetattr(fd_, TCSANOW, &t);
}

RawPeer RawPeer::adopt(int fd) {
    // The peer owns `fd` from now on and closes it. A -1 is allowed and gives a peer that is not
    // open, which is how a failed connect is passed on.
    RawPeer peer;
    peer.fd_ = fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return peer;
}

RawPeer::RawPeer(RawPeer&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), hungUp_(other.hungUp_) {}

RawPeer::~RawPeer() {
    close();
}

void RawPeer::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Makes a second close() harmless, such as the destructor's after an explicit one.
        fd_ = -1;
    }
}

void RawPeer::write(const Bytes& bytes) {
    std::size_t done = 0;
    while (fd_ >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            // The line is full: wait up to 100 ms for room, then try again from `done`. Errors
            // other than this and EINTR end the write with the rest unsent.
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, 100);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
}

void RawPeer::readSome(Bytes& into, int ms) {
    if (fd_ < 0 || hungUp_)
        return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0)
        return;
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    // errno means something only when read() gave -1. An end of file or a real error marks the
    // line as hung up for good, and later reads return at once.
    if (n > 0)
        into.insert(into.end(), buffer, buffer + n);
    else if (n == 0 || (errno != EAGAIN && errno != EINTR))
        hungUp_ = true;
}

Bytes RawPeer::readExactly(std::size_t count, int ms) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // The last read takes all that is there, up to 4096 bytes, so the result can be longer than
    // `count` as well as shorter.
    while (got.size() < count && !hungUp_ && Clock::now() < deadline)
        readSome(got, msLeft(deadline));
    return got;
}

Bytes RawPeer::readLine(int ms) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while ((got.empty() || got.back() != '\n') && !hungUp_ && Clock::now() < deadline) {
        // A byte at a time, so nothing after the line feed is taken.
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, msLeft(deadline)) <= 0)
            break;
        std::uint8_t byte = 0;
        const ssize_t n = ::read(fd_, &byte, 1);
        if (n == 1)
            got.push_back(byte);
        else if (n == 0 || (errno != EAGAIN && errno != EINTR))
            hungUp_ = true;
    }
    return got;
}

std::vector<Arrival> RawPeer::readArrivals(int ms) {
    std::vector<Arrival> arrivals;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    while (!hungUp_ && Clock::now() < deadline) {
        // A fresh buffer for each read, so that one arrival holds one read's bytes; waits that
        // bring nothing are not recorded.
        Bytes got;
        readSome(got, msLeft(deadline));
        if (!got.empty())
            arrivals.push_back({Clock::now(), std::move(got)});
    }
    return arrivals;
}

Bytes RawPeer::readFor(int ms) {
    Bytes got;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    // Uses the full time even when bytes have come, and ends early only on a hang-up.
    while (!hungUp_ && Clock::now() < deadline)
        readSome(got, msLeft(deadline));
    return got;
}

} // namespace veltrane::test
