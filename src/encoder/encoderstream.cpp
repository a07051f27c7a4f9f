#include "encoder/encoderstream.h"

#include <algorithm>
#include <utility>

namespace veltrane {

namespace {
constexpr char16_t kLineFeed = 0x0A;
}

EncoderStep encoderStep(const QString& carry, const QString& text) {
    const qsizetype lastFeed = text.lastIndexOf(kLineFeed);
    if (lastFeed < 0)
        return {QString(), carry + text};

    // Every character up to the last line feed, and the carry, ends up in the
    // block; only the order of the lines is reversed. Filling a block of the
    // final size from its end keeps one poll linear however many lines it
    // completes.
    const qsizetype size = carry.size() + lastFeed + 1;
    QString block(size, Qt::Uninitialized);
    QChar* out = block.data();
    qsizetype end = size; // the oldest line goes last

    qsizetype start = 0;
    bool first = true;
    while (start <= lastFeed) {
        const qsizetype feed = text.indexOf(kLineFeed, start);
        const qsizetype length = feed - start;
        const qsizetype lineSize = (first ? carry.size() : 0) + length + 1;
        QChar* at = out + (end - lineSize);
        if (first) {
            std::copy(carry.cbegin(), carry.cend(), at);
            at += carry.size();
            first = false;
        }
        std::copy(text.cbegin() + start, text.cbegin() + feed, at);
        at[length] = QChar(kLineFeed);
        end -= lineSize;
        start = feed + 1;
    }
    return {std::move(block), text.mid(lastFeed + 1)};
}

QString EncoderStream::take(const QString& text) {
    EncoderStep step = encoderStep(LineCarry, text);
    LineCarry = std::move(step.carry);
    return std::move(step.block);
}

} // namespace veltrane
