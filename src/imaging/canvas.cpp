#include "canvas.h"

#include <algorithm>

namespace veltrane {

Canvas::Canvas(int width, int height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      bytes_(std::make_unique<std::uint8_t[]>(sizeInBytes())) {}

void Canvas::fill(Bgr colour) {
    std::uint8_t* out = data();
    std::uint8_t* const end = out + sizeInBytes();
    while (out != end) {
        *out++ = colour.blue;
        *out++ = colour.green;
        *out++ = colour.red;
        *out++ = 0;
    }
}

} // namespace veltrane
