/*
 * Joins reads of any size into whole lines: the bytes after the last feed wait in the carry and
 * begin the next line completed.
 */
#include "encoder/lineoutput.h"

#include <utility>

namespace veltrane {

namespace {

constexpr char kLf = '\n';
constexpr char kCr = '\r';

QByteArray ended(QByteArray line) {
    // Testing the joined line also catches a CR that ended the previous read; only one goes, so
    // "a\r\r" keeps its first.
    if (line.endsWith(kCr))
        line.chop(1);
    line += kLf;
    return line;
}

} // namespace

std::vector<QByteArray> EncoderLines::take(QByteArrayView bytes) {
    std::vector<QByteArray> lines;
    qsizetype start = 0;
    for (qsizetype feed = bytes.indexOf(kLf); feed >= 0; feed = bytes.indexOf(kLf, start)) {
        QByteArray line = std::exchange(carry_, QByteArray());
        line += bytes.sliced(start, feed - start);
        lines.push_back(ended(std::move(line)));
        start = feed + 1;
    }
    carry_ += bytes.sliced(start);
    return lines;
}

QByteArray EncoderLines::finish() {
    if (carry_.isEmpty())
        return {};
    return ended(std::exchange(carry_, QByteArray()));
}

} // namespace veltrane
