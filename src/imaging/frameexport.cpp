/*
 * Writes a sensor frame out as text, as a grey image or as a PGM file. The text and the image take
 * their levels from one helper, which masks each byte and stretches it on request. frameImage
 * stores the range of its levels as text inside the image, and pgmBytes reads that text back for
 * the header, so both must use the same key.
 */
#include "imaging/frameexport.h"

#include <algorithm>
#include <cstring>

namespace veltrane {

namespace {

std::uint8_t grey(const FrameBlock& frame, int column, int row, bool stretch) {
    const int level = frame[frameIndex(column, row)] & kGreyMask;
    if (!stretch)
        return static_cast<std::uint8_t>(level);
    // Adding half the divisor rounds to the nearest level: 32 gives (8160 + 31) / 63 = 130, where
    // plain division would give 129.
    return static_cast<std::uint8_t>((level * 255 + kGreyMask / 2) / kGreyMask);
}

// A PGM's pixels may not be brighter than its maximum.
int pgmMaximum(const QImage& grey) {
    bool named = false;
    const int maximum = grey.text(QLatin1String(kMaximumGreyKey)).toInt(&named);
    // A missing or non-numeric text leaves `named` false. From 255 up no scan is needed, as no
    // byte can be brighter.
    if (!named || maximum < 1 || maximum >= 255)
        return 255;
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* line = grey.constScanLine(y);
        if (std::any_of(line, line + grey.width(), [maximum](uchar v) { return v > maximum; }))
            return 255;
    }
    return maximum;
}

} // namespace

QByteArray frameGreyText(const FrameBlock& frame) {
    QByteArray text;
    // Levels end at 63, so two digits and one separator each are enough room to append without
    // reallocating.
    text.reserve(kFrameBytes * 3 + kSensorSide);
    for (int row = kSensorSide - 1; row >= 0; --row) {
        for (int column = 0; column < kSensorSide; ++column) {
            if (column > 0)
                text += ' ';
            text += QByteArray::number(grey(frame, column, row, false));
        }
        text += '\n';
    }
    return text;
}

QImage frameImage(const FrameBlock& frame, int scale, bool stretch) {
    if (scale < 1 || scale > kMaxFrameScale)
        return {};
    const int side = kSensorSide * scale;
    QImage image(side, side, QImage::Format_Grayscale8);
    for (int y = 0; y < side; ++y) {
        // Image rows run from the top; sensor rows from the bottom.
        const int row = kSensorSide - 1 - y / scale;
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x)
            line[x] = grey(frame, x / scale, row, stretch);
    }
    image.setText(QLatin1String(kMaximumGreyKey), QString::number(stretch ? 255 : kGreyMask));
    return image;
}

QByteArray pgmBytes(const QImage& grey) {
    if (grey.isNull() || grey.format() != QImage::Format_Grayscale8)
        return {};
    QByteArray out = "P5\n" + QByteArray::number(grey.width()) + ' ' +
                     QByteArray::number(grey.height()) + '\n' +
                     QByteArray::number(pgmMaximum(grey)) + '\n';
    const qsizetype header = out.size();
    // Widened before multiplying, so the pixel count of a large image does not overflow int.
    out.resize(header + qsizetype(grey.width()) * grey.height());
    char* at = out.data() + header;
    // Rows of a QImage are padded to 4 bytes; a PGM's are not.
    for (int y = 0; y < grey.height(); ++y, at += grey.width())
        std::memcpy(at, grey.constScanLine(y), static_cast<std::size_t>(grey.width()));
    return out;
}

} // namespace veltrane
