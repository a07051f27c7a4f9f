#pragma once

#include "imaging/framecanvas.h"

#include <QByteArray>
#include <QImage>

namespace veltrane {

// A frame taken out of the console for a file or a pipe. The grey levels are
// the picture's own, the byte's low six bits (0 to 63) as they are, unless
// `stretch` spreads 0..63 over 0..255 for a viewer.

// The largest magnification a frame file is made with: 1024 x 1024 pixels.
inline constexpr int kMaxFrameScale = 64;

// The 256 grey levels as 16 lines of 16 numbers, each line a sensor row, the
// top row first, the numbers separated by one blank, each line ended by LF.
QByteArray frameGreyText(const FrameBlock& frame);

// The text under which a frame image names its brightest possible grey:
// "63" for the sensor's own levels, "255" when stretched. A PNG carries it as
// a text chunk; a PGM takes it for its maximum, so that a viewer shows the
// levels as bright as the sensor saw them.
inline constexpr const char* kMaximumGreyKey = "Maximum grey";

// The frame as a grey image of 16 x 16 pixels times `scale` (1 to
// kMaxFrameScale; anything else gives a null image), the top row at the top,
// each sensor pixel a square of scale x scale; its kMaximumGreyKey says
// which range its levels are in.
QImage frameImage(const FrameBlock& frame, int scale, bool stretch = false);

// A grey image (Format_Grayscale8) as a binary PGM file ("P5"): its maximum
// is the image's kMaximumGreyKey, or 255 when the image names none or has a
// brighter pixel; empty for any other image.
QByteArray pgmBytes(const QImage& grey);

} // namespace veltrane
