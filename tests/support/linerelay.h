#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace veltrane::test {

// A wire between two pseudo-terminals that a test can watch: the host (the
// console, veltrane-cli or ser2net) opens hostDevice(), the board simulator
// serves boardDevice() (its --device), and every byte passes through here
// with the time it passed, so a test knows exactly what the board sent after
// each command. What the host's end has no room for while nobody reads it
// is lost, as a UART loses it.
//
// The bytes are carried by a thread of its own that waits on both ends, so
// they pass when they come, as a cable carries them, whatever the test's
// own thread is doing.
class LineRelay {
public:
    struct Chunk {
        qint64 ns;    // since the relay started
        bool toBoard; // else from the board
        QByteArray bytes;
    };

    LineRelay();
    ~LineRelay();
    LineRelay(const LineRelay&) = delete;
    LineRelay& operator=(const LineRelay&) = delete;

    bool isValid() const { return host_.master >= 0 && board_.master >= 0 && wake_[0] >= 0; }
    QString hostDevice() const { return host_.path; }
    QString boardDevice() const { return board_.path; }

    // Sends `bytes` to the board as if a host had written them (a session
    // before this one, say).
    void injectToBoard(const QByteArray& bytes);

    // Everything that passed, in order.
    QList<Chunk> log() const;
    // The last `count` bytes the board sent. Once a reply is in and the
    // board has stopped streaming, they are the reply itself: whatever a
    // stream or an adapter still brought after the request came before it.
    QByteArray boardSentLast(qsizetype count) const;
    // Bytes the board sent since the last time the host wrote `command`
    // (the last byte of the request), up to `count` of them.
    QByteArray boardSentAfter(char command, qsizetype count) const;
    // Bytes from the board so far.
    qint64 fromBoard() const { return fromBoard_; }
    // The host has written nothing for `quiet`: what a session before sent
    // (its stops, say) has all reached the board.
    bool hostQuietFor(std::chrono::milliseconds quiet) const;

private:
    struct End {
        int master = -1;
        int slave = -1; // held, so that the line stays up while nobody has it open
        QString path;
    };
    static End open();
    void carry();

    End host_;
    End board_;
    int wake_[2] = {-1, -1}; // a pipe that ends the thread's wait

    mutable std::mutex mutex_; // guards what follows, and the pending bytes
    QByteArray toBoard_;
    QByteArray toHost_;
    QList<Chunk> log_;
    std::atomic<qint64> fromBoard_{0};

    std::chrono::steady_clock::time_point start_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace veltrane::test
