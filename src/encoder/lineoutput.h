#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <vector>

namespace veltrane {

// The encoder stream as a program writes it out: the oldest line first, each
// ended by one line feed. The board ends its lines with CR LF; the CR right
// before a line feed is dropped, so every line ends in LF alone. Every other
// byte, 0x80 to 0xFF and a CR inside a line included, goes out as it came.
class EncoderLines {
public:
    // Takes the bytes of one read and gives the lines they completed, each
    // with its line feed. What follows the last line feed waits for the next.
    std::vector<QByteArray> take(QByteArrayView bytes);

    // The unfinished line, ended by a line feed as any other (a CR it ends
    // with is its line end begun, and dropped); empty when nothing waits.
    // Nothing waits afterwards.
    QByteArray finish();

    // Bytes of the unfinished line.
    qsizetype partialSize() const { return carry_.size(); }

private:
    QByteArray carry_;
};

} // namespace veltrane
