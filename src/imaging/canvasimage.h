#pragma once

#include "imaging/canvas.h"

#include <QImage>
#include <QRect>

namespace veltrane {

// A block of canvas pixels: `columns` columns from `column` on and `rows`
// rows from `row` up (row 0 the bottom row).
struct CanvasArea {
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
};

// Copies `canvas` 1:1 into `image` (Format_RGB32): canvas row r goes to image
// row height - 1 - r, so row 0 lands at the bottom. Only the part both share
// is written: a larger image keeps what it had outside the canvas, a smaller
// one gets the bottom-left part of the canvas that fits. Nothing is read past
// the canvas. Images of any other format are left alone.
void blitCanvas(const Canvas& canvas, QImage& image);

// The same copy for `area` of the canvas alone, where the image holds the
// rest of it already; returns where in the image the area went (empty when
// none of it did).
QRect blitCanvas(const Canvas& canvas, QImage& image, CanvasArea area);

} // namespace veltrane
