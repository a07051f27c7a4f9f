#pragma once

#include "imaging/canvas.h"
#include "wire/frameformat.h"

#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <optional>

namespace veltrane {

using FrameBlock = std::array<std::uint8_t, kFrameBytes>;

// The frame in a received block: its first 256 bytes, anything after them
// dropped. Nothing when the block is shorter, since the missing bytes must
// not be read.
std::optional<FrameBlock> frameBlockFrom(QByteArrayView block);

// Each sensor pixel is shown as a square of kFrameZoom x kFrameZoom.
inline constexpr int kFrameZoom = 4;
inline constexpr int kFrameSide = kSensorSide * kFrameZoom;

// Writes the frame into a 64 x 64 canvas, every byte once, so nothing of the
// previous frame survives. The grey level is the byte's low six bits, shown
// as it is, so the brightest pixel is a dark grey of 63. A canvas of another
// size is left untouched.
void loadFrame(const FrameBlock& frame, Canvas& frameBits);

} // namespace veltrane
