/*
 * Opens two raw pseudo-terminals and has one thread pass bytes between their masters. Each chunk
 * the thread reads is logged with its time and direction, then queued for the opposite end, where
 * it waits until that end takes it. One mutex covers the log and both queues, so the queries see
 * them in step. The thread sleeps in poll without the lock, and a byte in a pipe wakes it when the
 * relay is destroyed.
 */
#include "tests/support/linerelay.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrane::test {

namespace {

// What a host's end holds for a reader that does not read: about a tty's
// own buffer. Past it the board's bytes are lost.
constexpr qsizetype kHostRoom = 4096;

// Relies on the descriptor being non-blocking: the loop ends when a read finds nothing more, and
// an error ends it the same way.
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

// Writes what the end takes now; the rest stays pending.
void forward(int to, QByteArray& pending) {
    // A short write keeps its tail in order: if 6 of 10 pending bytes are taken, the last 4 stay
    // for the next call. Callers hold the mutex.
    while (!pending.isEmpty()) {
        const ssize_t n = ::write(to, pending.constData(), static_cast<size_t>(pending.size()));
        if (n <= 0)
            return;
        pending.remove(0, n);
    }
}

} // namespace

LineRelay::LineRelay() : start_(std::chrono::steady_clock::now()) {
    host_ = open();
    board_ = open();
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    if (host_.master >= 0 && board_.master >= 0 && wake_[0] >= 0)
        thread_ = std::thread([this] { carry(); });
}

LineRelay::~LineRelay() {
    // Set before the wake byte is written, so the woken thread finds it. The join must come before
    // the closes, or the thread could still be using the descriptors.
    stop_ = true;
    if (wake_[1] >= 0)
        (void)::write(wake_[1], "x", 1);
    if (thread_.joinable())
        thread_.join();
    for (int fd : {host_.master, host_.slave, board_.master, board_.slave, wake_[0], wake_[1]})
        if (fd >= 0)
            ::close(fd);
}

LineRelay::End LineRelay::open() {
    End end;
    char name[256] = {};
    termios raw{};
    // Raw mode keeps the terminal from echoing bytes or translating line ends.
    cfmakeraw(&raw);
    if (::openpty(&end.master, &end.slave, name, &raw, nullptr) != 0)
        return End{};
    ::fcntl(end.master, F_SETFL, ::fcntl(end.master, F_GETFL) | O_NONBLOCK);
    ::fcntl(end.master, F_SETFD, FD_CLOEXEC);
    ::fcntl(end.slave, F_SETFD, FD_CLOEXEC);
    end.path = QString::fromLocal8Bit(name);
    return end;
}

// These bytes are not logged, so boardSentAfter() cannot find a command sent this way.
void LineRelay::injectToBoard(const QByteArray& bytes) {
    const std::lock_guard lock(mutex_);
    toBoard_ += bytes;
    forward(board_.master, toBoard_);
}

void LineRelay::carry() {
    while (!stop_) {
        pollfd fds[3] = {
            {host_.master, POLLIN, 0}, {board_.master, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        {
            const std::lock_guard lock(mutex_);
            // Writability is asked for only while bytes are pending; an idle end is nearly always
            // writable and would make poll return at once.
            if (!toHost_.isEmpty())
                fds[0].events |= POLLOUT;
            if (!toBoard_.isEmpty())
                fds[1].events |= POLLOUT;
        }
        // A closed console end reports a hang-up at once: look again soon
        // rather than spin.
        if (::poll(fds, 3, 20) < 0 && errno != EINTR)
            return;
        if ((fds[0].revents | fds[1].revents) & POLLHUP)
            ::usleep(1000);
        const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now() - start_)
                               .count();
        const std::lock_guard lock(mutex_);
        // The host is read and forwarded before the board is read, so a reply picked up in the
        // same pass is logged after its command.
        if (const QByteArray out = readAll(host_.master); !out.isEmpty()) {
            log_.append({now, true, out});
            toBoard_ += out;
        }
        forward(board_.master, toBoard_);
        if (const QByteArray in = readAll(board_.master); !in.isEmpty()) {
            log_.append({now, false, in});
            // Counted and logged before the trim below, so bytes the host loses still show here.
            // With 5000 bytes left pending, the trim drops the oldest 904.
            fromBoard_ += in.size();
            toHost_ += in;
        }
        forward(host_.master, toHost_);
        // Nobody reads the host's end: what does not fit is lost.
        if (toHost_.size() > kHostRoom)
            toHost_.remove(0, toHost_.size() - kHostRoom);
    }
}

bool LineRelay::hostQuietFor(std::chrono::milliseconds quiet) const {
    const std::lock_guard lock(mutex_);
    if (!toBoard_.isEmpty())
        return false;
    const qint64 now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                           std::chrono::steady_clock::now() - start_)
                           .count();
    // Only the newest host chunk matters: if it passed at 100 ms, a quiet of 50 ms holds from 150
    // ms on.
    for (qsizetype i = log_.size() - 1; i >= 0; --i)
        if (log_[i].toBoard)
            return now - log_[i].ns >= std::chrono::nanoseconds(quiet).count();
    return true;
}

QList<LineRelay::Chunk> LineRelay::log() const {
    const std::lock_guard lock(mutex_);
    return log_;
}

QByteArray LineRelay::boardSentLast(qsizetype count) const {
    const std::lock_guard lock(mutex_);
    QByteArray out;
    // Whole chunks are gathered from the back, then cut: for a count of 5, chunks of 3 and 4 bytes
    // give 7, and the last 5 are returned.
    for (qsizetype i = log_.size() - 1; i >= 0 && out.size() < count; --i)
        if (!log_[i].toBoard)
            out.prepend(log_[i].bytes);
    return out.right(count);
}

QByteArray LineRelay::boardSentAfter(char command, qsizetype count) const {
    const std::lock_guard lock(mutex_);
    qsizetype from = -1;
    // Matches only a chunk that ends with the command, newest first. Without a match the result is
    // empty.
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
