#pragma once

#include "wire/commands.h"

#include <cstdint>

namespace veltrane {

// The sensor's image as the board sends it: 256 bytes, column by column from
// the bottom-left (byte n is column n / 16, row n % 16 from the bottom).
inline constexpr int kSensorSide = 16;
inline constexpr int kFrameBytes = kSensorSide * kSensorSide;
static_assert(kFrameBytes == kFrameReplySize);

// Only the low six bits of a sensor byte are its grey level, 0 to 63.
inline constexpr std::uint8_t kGreyMask = 0x3F;

// Where pixel (column, row from the bottom) lies in a frame.
constexpr int frameIndex(int column, int row) {
    return kSensorSide * column + row;
}

} // namespace veltrane
