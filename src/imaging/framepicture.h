#pragma once

#include "canvas.h"
#include "picturebox.h"

#include <array>
#include <cstdint>

namespace veltrane {

// The sensor's image as the board sends it: 256 bytes, column by column from
// the bottom-left (byte n is column n / 16, row n % 16 from the bottom).
inline constexpr int kSensorSide = 16;
inline constexpr int kFrameBytes = kSensorSide * kSensorSide;
using FrameBlock = std::array<std::uint8_t, kFrameBytes>;

// Each sensor pixel is shown as a square of kFrameZoom x kFrameZoom.
inline constexpr int kFrameZoom = 4;
inline constexpr int kFrameSide = kSensorSide * kFrameZoom;

// Only the low six bits of a sensor byte are its grey level; the picture
// shows it as it is, so the brightest pixel is a dark grey of 63.
inline constexpr std::uint8_t kGreyMask = 0x3F;

// Writes the frame into a 64 x 64 canvas, every byte once, so nothing of
// the previous frame survives. A canvas of another size is left untouched.
void loadFrame(const FrameBlock& frame, Canvas& frameBits);

// The magnified sensor image in the picture box PictureTest. The box shows
// its plain background until the first FrameShow.
class FramePicture {
public:
    explicit FramePicture(PictureBox& PictureTest);

    void FrameLoad(const FrameBlock& frame);
    void FrameShow();

    const Canvas& FrameBits() const { return frameBits_; }

private:
    PictureBox& PictureTest;
    Canvas frameBits_{kFrameSide, kFrameSide};
};

} // namespace veltrane
