#pragma once

#include "sim/options.h"
#include "sim/serialend.h"
#include "wire/capture.h"

namespace veltrane::sim {

// The exit status of a replay whose client went another way than the
// recorded one.
inline constexpr int kReplayDiverged = 3;

// Runs the board on `end` until the peer hangs up, the hang-up fault fires
// or a signal arrives on `signalFd` (a signalfd). One thread, one poll():
// reads go to the board as they come, replies leave as the pacer allows,
// and writes the line refuses wait for it to drain without blocking.
// With a `recording`, the board is the recording's (Replay): its
// divergences are said on standard error as they come. Returns the exit
// status.
int runBoard(SerialEnd& end, const Options& options, int signalFd,
             const capture::Capture* recording = nullptr);

} // namespace veltrane::sim
