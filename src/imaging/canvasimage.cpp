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
    if (image.format() != QImage::Format_RGB32)
        return;
    const int columns = std::min(canvas.width(), image.width());
    const int rows = std::min(canvas.height(), image.height());
    if (columns <= 0 || rows <= 0)
        return;

    // One bits() call: it detaches a shared image once, not once per row.
    uchar* const top = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (int r = 0; r < rows; ++r)
        copyRowOpaque(canvas.row(r), top + (image.height() - 1 - r) * stride, columns);
}

} // namespace veltrane
