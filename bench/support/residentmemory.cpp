#include "bench/support/residentmemory.h"

#include <fstream>
#include <sstream>
#include <string>

namespace veltrane::bench {

namespace {

double statusMiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) != 0)
            continue;
        std::istringstream fields(line.substr(key.size()));
        double kib = 0;
        fields >> kib;
        return kib / 1024.0;
    }
    return 0;
}

} // namespace

double residentMiB() {
    return statusMiB("VmRSS:");
}

double peakResidentMiB() {
    return statusMiB("VmHWM:");
}

void resetPeakResident() {
    // Writing 5 to clear_refs sets the peak back to the present resident size.
    std::ofstream("/proc/self/clear_refs") << "5";
}

} // namespace veltrane::bench
