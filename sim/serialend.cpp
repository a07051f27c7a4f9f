/*
 * Opens the board's end of the serial line and tells whether a console holds the other end.
 * openPty() and openDevice() hand back an end that is not open when they fail. For a
 * pseudo-terminal, the hang-up state shows who is there now, while the inotify watch keeps opens
 * that came and went between two looks.
 */
#include "sim/serialend.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace veltrane::sim {

namespace {

void makeRaw(termios& t) {
    cfmakeraw(&t);
    cfsetispeed(&t, B57600);
    cfsetospeed(&t, B57600);
    // cfmakeraw leaves the stop bits and hardware flow control as they were, so they are cleared
    // here. CSIZE is a multi-bit mask and must be cleared before CS8 goes in.
    t.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB | CRTSCTS | CSIZE);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
}

std::string lastError(const char* what) {
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

SerialEnd::~SerialEnd() {
    close();
}

// The source keeps -1 for both descriptors, so its destructor closes nothing that now belongs
// here.
SerialEnd::SerialEnd(SerialEnd&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), watch_(std::exchange(other.watch_, -1)), pty_(other.pty_),
      path_(std::move(other.path_)) {}

SerialEnd& SerialEnd::operator=(SerialEnd&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        watch_ = std::exchange(other.watch_, -1);
        pty_ = other.pty_;
        path_ = std::move(other.path_);
    }
    return *this;
}

SerialEnd SerialEnd::openPty(std::string& error) {
    SerialEnd end;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    termios raw{};
    makeRaw(raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) {
        error = lastError("cannot open a pseudo-terminal");
        return end;
    }
    // The console end is not held here: its hang-up is how the board learns
    // that the console has come and gone.
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    end.fd_ = master;
    end.pty_ = true;
    end.path_ = name;
    // Starts after openpty() has opened the console end itself, so that open is not taken for a
    // console's.
    end.watchOpens();
    return end;
}

SerialEnd SerialEnd::openDevice(const std::string& path, std::string& error) {
    SerialEnd end;
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = lastError(("cannot open " + path).c_str());
        return end;
    }
    if (::isatty(fd)) {
        termios t{};
        if (::tcgetattr(fd, &t) == 0) {
            makeRaw(t);
            ::tcsetattr(fd, TCSANOW, &t);
        }
    }
    end.fd_ = fd;
    end.path_ = path;
    return end;
}

bool SerialEnd::peerPresent() const {
    if (!pty_)
        return true;
    // No events are asked for, since poll reports POLLHUP regardless; the zero timeout keeps this
    // from waiting.
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) >= 0 && (p.revents & POLLHUP) == 0;
}

bool SerialEnd::takeOpened() {
    if (watch_ < 0)
        return false;
    alignas(inotify_event) char events[4096];
    bool opened = false;
    // The event contents do not matter: reading until the non-blocking descriptor runs dry turns
    // several opens into one true.
    while (::read(watch_, events, sizeof events) > 0)
        opened = true;
    return opened;
}

void SerialEnd::watchOpens() {
    if (!pty_ || watch_ >= 0)
        return;
    watch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && ::inotify_add_watch(watch_, path_.c_str(), IN_OPEN) < 0) {
        ::close(watch_);
        watch_ = -1; // the hang-up check alone will have to do
    }
}

// Inotify also reports opens made by this process, so while a watch runs, the open here makes the
// next takeOpened() return true.
void SerialEnd::discardUnread() {
    if (!pty_)
        return;
    // Only through the console end itself: a flush of the master leaves
    // what is already queued on the other side.
    const int console = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (console < 0)
        return; // someone holds it exclusively; what waits there is theirs
    ::tcflush(console, TCIFLUSH);
    ::close(console);
}

void SerialEnd::stopWatching() {
    if (watch_ >= 0) {
        ::close(watch_);
        watch_ = -1;
    }
}

void SerialEnd::close() {
    for (int* fd : {&fd_, &watch_}) {
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
    }
}

} // namespace veltrane::sim
