// A frame block into the frame canvas, and a canvas into the picture's image.
// Every byte of the 64 x 64 canvas is written whatever it held before (two
// canvases, one of zeros and one of 0xFF, must come out the same), each
// sensor byte n shows as the 4 x 4 square of column n / 16, row n % 16 from
// the bottom in the grey of its low six bits, and the fourth byte of every
// pixel is 0. A canvas of another size is left as it was. The copy into an
// RGB32 image of any size puts canvas row r at image row height - 1 - r,
// opaque, writes only the part both share and leaves images of other formats
// alone.
//
// Input: the image's size and format, the size of a canvas of the wrong
// size, then the frame (cut short frames are padded with zeros).
#include "fuzz/framemodel.h"
#include "fuzz/fuzzcheck.h"
#include "imaging/canvasimage.h"
#include "imaging/framecanvas.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

constexpr QRgb kUntouched = 0xFF123456;

void checkCanvas(const Canvas& canvas, const std::vector<std::uint8_t>& expected,
                 const char* before) {
    FUZZ_CHECK(canvas.sizeInBytes() == expected.size(), "the frame canvas holds %zu bytes",
               canvas.sizeInBytes());
    if (std::memcmp(canvas.data(), expected.data(), expected.size()) == 0)
        return;
    std::size_t at = 0;
    while (canvas.data()[at] == expected[at])
        ++at;
    FUZZ_CHECK(false,
               "a canvas of %s: byte %zu (channel %zu, column %zu, row %zu) is %d, expected %d",
               before, at, at % 4, at / 4 % 64, at / 256, canvas.data()[at], expected[at]);
}

// The image the copy must leave: canvas row r at image row height - 1 - r,
// opaque, where both have pixels; the image's own pixels elsewhere, and all
// of them when it is not RGB32.
QImage expectedImage(const Canvas& canvas, int width, int height, QImage::Format format) {
    QImage image(width, height, format);
    image.fill(kUntouched);
    if (format != QImage::Format_RGB32)
        return image;
    for (int row = 0; row < std::min(height, canvas.height()); ++row) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - row));
        for (int x = 0; x < std::min(width, canvas.width()); ++x)
            line[x] = qRgb(canvas.at(Canvas::kRed, x, row), canvas.at(Canvas::kGreen, x, row),
                           canvas.at(Canvas::kBlue, x, row));
    }
    return image;
}

void checkImage(const QImage& image, const QImage& expected) {
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        const auto* want = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        if (std::memcmp(line, want, std::size_t(image.width()) * sizeof(QRgb)) == 0)
            continue;
        int x = 0;
        while (line[x] == want[x])
            ++x;
        FUZZ_CHECK(false, "image %dx%d (format %d), pixel %d,%d is %08x, expected %08x",
                   image.width(), image.height(), int(image.format()), x, y, line[x], want[x]);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const int imageWidth = in.ConsumeIntegralInRange(0, 80);
    const int imageHeight = in.ConsumeIntegralInRange(0, 80);
    // ARGB32 has the same pixel size, so a copy into it would go unnoticed
    // by the sanitizer: only the check sees it.
    const QImage::Format format = in.ConsumeBool() ? QImage::Format_RGB32 : QImage::Format_ARGB32;
    int otherWidth = in.ConsumeIntegralInRange(0, 80);
    const int otherHeight = in.ConsumeIntegralInRange(0, 80);
    if (otherWidth == kFrameSide && otherHeight == kFrameSide)
        ++otherWidth;
    const std::uint8_t otherFill = in.ConsumeIntegral<std::uint8_t>();
    FrameBlock frame{};
    in.ConsumeData(frame.data(), frame.size());

    const std::vector<std::uint8_t> expected = frameCanvasBytes(frame.data());
    Canvas zeros(kFrameSide, kFrameSide);
    loadFrame(frame, zeros);
    checkCanvas(zeros, expected, "zeros");
    Canvas ones(kFrameSide, kFrameSide);
    std::memset(ones.data(), 0xFF, ones.sizeInBytes());
    loadFrame(frame, ones);
    checkCanvas(ones, expected, "0xFF bytes");

    Canvas other(otherWidth, otherHeight);
    std::memset(other.data(), otherFill, other.sizeInBytes());
    loadFrame(frame, other);
    const std::vector<std::uint8_t> untouched(other.sizeInBytes(), otherFill);
    FUZZ_CHECK(untouched.empty() ||
                   std::memcmp(other.data(), untouched.data(), untouched.size()) == 0,
               "a frame changed a canvas of %dx%d", otherWidth, otherHeight);

    QImage image(imageWidth, imageHeight, format);
    image.fill(kUntouched);
    blitCanvas(zeros, image);
    checkImage(image, expectedImage(zeros, imageWidth, imageHeight, format));
    return 0;
}
