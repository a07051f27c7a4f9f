#pragma once

#include "sim/options.h"
#include "sim/serialend.h"

namespace veltrane::sim {

// Runs the board on `end` until the peer hangs up, the hang-up fault fires
// or a signal arrives on `signalFd` (a signalfd). One thread, one poll():
// reads go to the board as they come, replies leave as the pacer allows,
// and writes the line refuses wait for it to drain without blocking.
// Returns the exit status.
int runBoard(SerialEnd& end, const Options& options, int signalFd);

} // namespace veltrane::sim
