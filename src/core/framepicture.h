#pragma once

#include "core/view.h"
#include "imaging/canvas.h"
#include "imaging/framecanvas.h"

namespace veltrane {

// The magnified sensor image in the picture box PictureTest. The box shows
// its plain background until the first FrameShow.
class FramePicture {
public:
    explicit FramePicture(PictureView& PictureTest) : PictureTest(PictureTest) {}

    void FrameLoad(const FrameBlock& frame) { loadFrame(frame, FrameBits_); }
    void FrameShow() { PictureTest.showCanvas(FrameBits_); }

private:
    PictureView& PictureTest;
    Canvas FrameBits_{kFrameSide, kFrameSide};
};

} // namespace veltrane
