#include "imaging/canvas.h"

#include <algorithm>
#include <cstring>

namespace veltrane {

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      bytes_(std::make_unique<std::uint8_t[]>(sizeInBytes())) {}

void Canvas::fill(Bgr colour) {
    if (width_ == 0 || height_ == 0)
        return;
    // The first row pixel by pixel, every other row a copy of it.
    std::uint8_t* const first = row(0);
    std::uint8_t* out = first;
    for (int column = 0; column < width_; ++column) {
        *out++ = colour.blue;
        *out++ = colour.green;
        *out++ = colour.red;
        *out++ = 0;
    }
    for (int r = 1; r < height_; ++r)
        std::memcpy(row(r), first, bytesPerRow());
}

} // namespace veltrane
