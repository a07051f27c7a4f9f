#pragma once

#include <cstdint>
#include <vector>

namespace veltrane::fuzz {

// The bytes of the 64 x 64 frame canvas a 256-byte frame must give, built
// from the rule as the board states it: byte n is sensor column n / 16, row
// n % 16 from the bottom, shown as a 4 x 4 square in the grey of its low six
// bits (blue, green and red alike, the fourth byte 0), row 0 of the canvas
// the bottom row.
inline std::vector<std::uint8_t> frameCanvasBytes(const std::uint8_t* frame) {
    constexpr int side = 64;
    std::vector<std::uint8_t> bytes(side * side * 4);
    for (int n = 0; n < 256; ++n) {
        const std::uint8_t grey = frame[n] & 0x3F;
        const int column = n / 16;
        const int row = n % 16;
        for (int dy = 0; dy < 4; ++dy) {
            std::uint8_t* pixel = &bytes[((row * 4 + dy) * side + column * 4) * 4];
            for (int dx = 0; dx < 4; ++dx, pixel += 4) {
                pixel[0] = pixel[1] = pixel[2] = grey;
                pixel[3] = 0;
            }
        }
    }
    return bytes;
}

} // namespace veltrane::fuzz
