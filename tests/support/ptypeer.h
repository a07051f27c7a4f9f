#pragma once

#include <QByteArray>
#include <QString>

#include <termios.h>

namespace veltrane::test {

// A scripted peer at the board's end of a pseudo-terminal. The console opens
// `device()`; the test writes what the board would send and reads what the
// console wrote. Reads never block, so the console keeps running on the
// same event loop while the test waits (see waitFor).
class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    bool isValid() const { return master_ >= 0; }
    QString device() const { return device_; }

    void write(const QByteArray& bytes);
    // Everything the console has written since the last read.
    QByteArray read();
    // Reads until `count` bytes have come or `ms` have passed, running the
    // event loop meanwhile; gives what came.
    QByteArray readExactly(int count, int ms = 3000);
    // Reads whatever comes within `ms`.
    QByteArray readFor(int ms);

    // Closes the board's end: the console sees the line hang up.
    void hangUp();

    // The line's settings (speed, data bits, parity, stop bits, flow
    // control) as whoever opened the console's end left them.
    termios lineSettings() const;

private:
    int master_ = -1;
    int slave_ = -1; // held open so that the console may close and reopen
    QString device_;
};

} // namespace veltrane::test
