#pragma once

#include <QColor>

#include <cstdint>

namespace veltrane {

// What the board is expected to send next, and the few counters that live as
// long as the window. The dispatcher chooses a received block's path by these
// flags alone, never by the number of bytes that came.
struct ConsoleState {
    bool ScanActive = false;     // the next data block is a 15-byte register scan
    bool ScanContinuous = false; // continuous register scanning is on
    bool FramePending = false;   // a 256-byte frame was asked for and has not come
    std::int32_t FrameCount = 0; // frames received since start-up; never reset
    QColor NormalBackColor;      // un-highlights a mode button
};

} // namespace veltrane
