/*
 * Holds both ends of a raw pseudo-terminal, playing the board on the non-blocking master while the
 * console opens the slave by its path. Waiting calls alternate short reads or writes with turns of
 * the event loop, so a console on the same thread can go on working. After hangUp() the master is
 * -1, which ends reads and writes quietly.
 */
#include "tests/support/ptypeer.h"

#include "tests/support/wait.h"

#include <cerrno>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace veltrane::test {

PtyPeer::PtyPeer() {
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0) {
        master_ = slave_ = -1;
        return;
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    // Not handed down to the programs a test starts (ser2net, the
    // simulator): a copy of the board's end in another process would keep
    // the line up after hangUp().
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    device_ = QString::fromLocal8Bit(name);
}

PtyPeer::~PtyPeer() {
    hangUp();
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyPeer::write(const QByteArray& bytes) {
    qsizetype done = 0;
    // The master is checked on each turn because code run by settle() may hang up the line.
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EAGAIN) {
            // The console has not read yet; let it run.
            settle(1);
        } else if (n < 0 && errno != EINTR) {
            break;
        }
    }
}

QByteArray PtyPeer::read() {
    QByteArray out;
    char buf[4096];
    while (master_ >= 0) {
        const ssize_t n = ::read(master_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    return out;
}

// The count is a minimum, not a limit: with 3 bytes in and 4 wanted, a burst of 5 gives 8.
QByteArray PtyPeer::readExactly(int count, int ms) {
    QByteArray got = read();
    waitFor(
        [&] {
            got += read();
            return got.size() >= count;
        },
        ms);
    return got;
}

QByteArray PtyPeer::readFor(int ms) {
    QByteArray got = read();
    QDeadlineTimer deadline(ms);
    // Runs the full time even if bytes come early.
    while (!deadline.hasExpired()) {
        settle(5);
        got += read();
    }
    return got;
}

QByteArray PtyPeer::takeAtConsoleEnd() {
    QByteArray out;
    if (slave_ < 0)
        return out;
    // Non-blocking only for this drain; otherwise the read after the last byte would wait.
    const int flags = ::fcntl(slave_, F_GETFL);
    ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(slave_, buf, sizeof buf);
        if (n <= 0)
            break;
        out.append(buf, n);
    }
    ::fcntl(slave_, F_SETFL, flags);
    return out;
}

void PtyPeer::hangUp() {
    if (master_ >= 0) {
        ::close(master_);
        // Lets the destructor call this again without closing the descriptor twice.
        master_ = -1;
    }
}

termios PtyPeer::lineSettings() const {
    // Settings belong to the terminal, not to one descriptor, so the held slave shows what the
    // console set. Without a slave they are all zero.
    termios t{};
    if (slave_ >= 0)
        ::tcgetattr(slave_, &t);
    return t;
}

} // namespace veltrane::test
