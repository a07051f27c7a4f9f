#pragma once

#include "canvas.h"
#include "frameformat.h"

#include <array>
#include <cstdint>

namespace veltrane {

using FrameBlock = std::array<std::uint8_t, kFrameBytes>;

// Each sensor pixel is shown as a square of kFrameZoom x kFrameZoom.
inline constexpr int kFrameZoom = 4;
inline constexpr int kFrameSide = kSensorSide * kFrameZoom;

// Writes the frame into a 64 x 64 canvas, every byte once, so nothing of the
// previous frame survives. The grey level is the byte's low six bits, shown
// as it is, so the brightest pixel is a dark grey of 63. A canvas of another
// size is left untouched.
void loadFrame(const FrameBlock& frame, Canvas& frameBits);

} // namespace veltrane
