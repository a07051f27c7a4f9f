#pragma once

namespace veltrane::bench {

// This process's resident memory in MiB, from /proc/self/status: now, and
// the most it has held since it started (or since resetPeakResident()).
double residentMiB();
double peakResidentMiB();
// Starts the peak afresh from what is resident now.
void resetPeakResident();

} // namespace veltrane::bench
