#include "tests/support/linerelay.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrane::test {

namespace {

// What a host's end holds for a reader that does not read: about a tty's
// own buffer. Past it the board's bytes are lost.
constexpr qsizetype kHostRoom = 4096;

QByteArray readAll(int fd) {
    QByteArray out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

} // namespace

LineRelay::LineRelay() {
    host_ = open();
    board_ = open();
    clock_.start();
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &LineRelay::pump);
    timer_.start();
}

LineRelay::~LineRelay() {
    for (End* end : {&host_, &board_})
        for (int fd : {end->master, end->slave})
            if (fd >= 0)
                ::close(fd);
}

LineRelay::End LineRelay::open() {
    End end;
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&end.master, &end.slave, name, &raw, nullptr) != 0)
        return End{};
    ::fcntl(end.master, F_SETFL, ::fcntl(end.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(end.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(end.slave, F_SETFD, FD_CLOEXEC);
    end.path = QString::fromLocal8Bit(name);
    return end;
}

void LineRelay::injectToBoard(const QByteArray& bytes) {
    toBoard_ += bytes;
    forward(board_.master, toBoard_);
}

void LineRelay::forward(int to, QByteArray& pending) {
    while (!pending.isEmpty()) {
        const ssize_t n = ::write(to, pending.constData(), static_cast<size_t>(pending.size()));
        if (n <= 0)
            return; // no room now: the rest goes at the next turn
        pending.remove(0, n);
    }
}

void LineRelay::pump() {
    const qint64 now = clock_.nsecsElapsed();
    if (const QByteArray out = readAll(host_.master); !out.isEmpty()) {
        log_.append({now, true, out});
        toBoard_ += out;
    }
    forward(board_.master, toBoard_);
    if (const QByteArray in = readAll(board_.master); !in.isEmpty()) {
        log_.append({now, false, in});
        fromBoard_ += in.size();
        toHost_ += in;
    }
    forward(host_.master, toHost_);
    // Nobody reads the host's end: what does not fit is lost.
    if (toHost_.size() > kHostRoom)
        toHost_.remove(0, toHost_.size() - kHostRoom);
}

QByteArray LineRelay::boardSentLast(qsizetype count) const {
    QByteArray out;
    for (qsizetype i = log_.size() - 1; i >= 0 && out.size() < count; --i)
        if (!log_[i].toBoard)
            out.prepend(log_[i].bytes);
    return out.right(count);
}

QByteArray LineRelay::boardSentAfter(char command, qsizetype count) const {
    qsizetype from = -1;
    for (qsizetype i = log_.size() - 1; i >= 0 && from < 0; --i)
        if (log_[i].toBoard && log_[i].bytes.endsWith(command))
            from = i;
    QByteArray out;
    for (qsizetype i = from + 1; from >= 0 && i < log_.size() && out.size() < count; ++i)
        if (!log_[i].toBoard)
            out += log_[i].bytes;
    return out.left(count);
}

} // namespace veltrane::test
