#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

namespace veltrane::test {

// A wire between two pseudo-terminals that a test can watch: the host (the
// console, veltrane-cli or ser2net) opens hostDevice(), the board simulator
// serves boardDevice() (its --device), and every byte passes through here
// with the time it passed, so a test knows exactly what the board sent after
// each command. What the host's end has no room for while nobody reads it
// is lost, as a UART loses it.
class LineRelay : public QObject {
    Q_OBJECT

public:
    struct Chunk {
        qint64 ns;    // since the relay started
        bool toBoard; // else from the board
        QByteArray bytes;
    };

    LineRelay();
    ~LineRelay() override;

    bool isValid() const { return host_.master >= 0 && board_.master >= 0; }
    QString hostDevice() const { return host_.path; }
    QString boardDevice() const { return board_.path; }

    // Sends `bytes` to the board as if a host had written them (a session
    // before this one, say).
    void injectToBoard(const QByteArray& bytes);

    // Everything that passed, in order.
    const QList<Chunk>& log() const { return log_; }
    // Bytes the board sent since the last time the host wrote `command`
    // (the last byte of the request), up to `count` of them.
    QByteArray boardSentAfter(char command, qsizetype count) const;
    // The last `count` bytes the board sent. Once a reply is in and the
    // board has stopped streaming, they are the reply itself: whatever a
    // stream or an adapter still brought after the request came before it.
    QByteArray boardSentLast(qsizetype count) const;
    // Bytes from the board so far.
    qint64 fromBoard() const { return fromBoard_; }

private:
    struct End {
        int master = -1;
        int slave = -1; // held, so that the line stays up while nobody has it open
        QString path;
    };
    static End open();
    void pump();
    static void forward(int to, QByteArray& pending);

    End host_;
    End board_;
    QByteArray toBoard_;
    QByteArray toHost_;
    QList<Chunk> log_;
    qint64 fromBoard_ = 0;
    QElapsedTimer clock_;
    QTimer timer_;
};

} // namespace veltrane::test
