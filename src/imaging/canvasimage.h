#pragma once

#include "imaging/canvas.h"

#include <QImage>

namespace veltrane {

// Copies `canvas` 1:1 into `image` (Format_RGB32): canvas row r goes to image
// row height - 1 - r, so row 0 lands at the bottom. Only the part both share
// is written: a larger image keeps what it had outside the canvas, a smaller
// one gets the bottom-left part of the canvas that fits. Nothing is read past
// the canvas. Images of any other format are left alone.
void blitCanvas(const Canvas& canvas, QImage& image);

} // namespace veltrane
