#include "imaging/canvasimage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace veltrane {

namespace {

// The fourth byte of each pixel set, for two pixels and for one, in memory
// order: OR-ing these sets that byte whatever the machine's byte order.
constexpr std::uint64_t kOpaqueTwo =
    std::bit_cast<std::uint64_t>(std::array<std::uint8_t, 8>{0, 0, 0, 0xFF, 0, 0, 0, 0xFF});
constexpr std::uint32_t kOpaqueOne =
    std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{0, 0, 0, 0xFF});

// Copies a row of canvas pixels into an RGB32 row. RGB32 keeps each pixel in
// memory as blue, green, red, 0xFF on a little-endian machine: the canvas's
// own layout except for the fourth byte, which the canvas keeps at 0 and
// RGB32 needs opaque. So the row is copied as it is, and the fourth bytes
// are set on the way, four pixels (two 64-bit words) at a time, which the
// compiler turns into vector ORs: the copy costs little more than a memcpy.
void copyRowOpaque(const std::uint8_t* in, std::uint8_t* out, int pixels) {
    if constexpr (std::endian::native == std::endian::little) {
        int c = 0;
        for (; c + 4 <= pixels; c += 4, in += 16, out += 16) {
            std::uint64_t words[2];
            std::memcpy(words, in, sizeof words);
            words[0] |= kOpaqueTwo;
            words[1] |= kOpaqueTwo;
            std::memcpy(out, words, sizeof words);
        }
        for (; c < pixels; ++c, in += 4, out += 4) {
            std::uint32_t word;
            std::memcpy(&word, in, sizeof word);
            word |= kOpaqueOne;
            std::memcpy(out, &word, sizeof word);
        }
    } else {
        // Elsewhere RGB32 keeps its bytes in another order: build each pixel.
        auto* rgb = reinterpret_cast<QRgb*>(out);
        for (int c = 0; c < pixels; ++c, in += Canvas::kBytesPerPixel)
            rgb[c] = qRgb(in[Canvas::kRed], in[Canvas::kGreen], in[Canvas::kBlue]);
    }
}

} // namespace

void blitCanvas(const Canvas& canvas, QImage& image) {
    blitCanvas(canvas, image, CanvasArea{0, 0, canvas.width(), canvas.height()});
}

QRect blitCanvas(const Canvas& canvas, QImage& image, CanvasArea area) {
    if (image.format() != QImage::Format_RGB32)
        return {};
    // What the canvas, the image and the area all share.
    const int left = std::max(area.column, 0);
    const int bottom = std::max(area.row, 0);
    const int right = std::min({area.column + area.columns, canvas.width(), image.width()});
    const int top = std::min({area.row + area.rows, canvas.height(), image.height()});
    if (right <= left || top <= bottom)
        return {};

    // One bits() call: it detaches a shared image once, not once per row.
    uchar* const first = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int r = bottom; r < top; ++r)
        copyRowOpaque(canvas.row(r) + std::size_t(left) * Canvas::kBytesPerPixel,
                      first + (image.height() - 1 - r) * stride + qsizetype(left) * 4,
                      right - left);
    return QRect(left, image.height() - top, right - left, top - bottom);
}

} // namespace veltrane
