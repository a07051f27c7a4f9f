#include "scan/bitcaptions.h"

#include <algorithm>

namespace veltrane {

QString bitCaption(std::uint8_t byte, int bit) {
    const bool set = bit >= 0 && bit < kBitCount && (byte >> bit & 1) != 0;
    return set ? QStringLiteral("1") : QStringLiteral("0");
}

QString flippedCaption(QStringView caption) {
    return caption == u"0" ? QStringLiteral("1") : QStringLiteral("0");
}

std::uint8_t byteFromCaptions(const BitTexts& captions) {
    // Each caption fits an int, so eight of them weighted up to 128 cannot
    // overflow 64 bits.
    std::int64_t sum = 0;
    for (int i = 0; i < kBitCount; ++i) {
        bool ok = false;
        const int value = captions[i].toInt(&ok);
        if (ok)
            sum += std::int64_t(value) << i;
    }
    return std::uint8_t(std::clamp<std::int64_t>(sum, 0, 255));
}

} // namespace veltrane
