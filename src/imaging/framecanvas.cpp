/*
 * Turns a received block into a magnified grey picture in two steps: frameBlockFrom copies it into
 * an array of fixed size, and loadFrame paints that array into a canvas.
 */
#include "imaging/framecanvas.h"

#include <algorithm>

namespace veltrane {

std::optional<FrameBlock> frameBlockFrom(QByteArrayView block) {
    if (block.size() < kFrameBytes)
        return std::nullopt;
    FrameBlock frame;
    std::copy_n(reinterpret_cast<const std::uint8_t*>(block.data()), frame.size(), frame.begin());
    return frame;
}

void loadFrame(const FrameBlock& frame, Canvas& frameBits) {
    if (frameBits.width() != kFrameSide || frameBits.height() != kFrameSide)
        return;
    // Row by row through the canvas, so it is written front to back once.
    for (int row = 0; row < kFrameSide; ++row) {
        // At a zoom of 4, canvas rows 0 to 3 all show sensor row 0; both count from the bottom, so
        // nothing is flipped.
        const int sensorRow = row / kFrameZoom;
        std::uint8_t* out = frameBits.row(row);
        for (int sensorColumn = 0; sensorColumn < kSensorSide; ++sensorColumn) {
            const std::uint8_t grey = frame[frameIndex(sensorColumn, sensorRow)] & kGreyMask;
            for (int k = 0; k < kFrameZoom; ++k) {
                *out++ = grey;
                *out++ = grey;
                *out++ = grey;
                *out++ = 0;
            }
        }
    }
}

} // namespace veltrane
