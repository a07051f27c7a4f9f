#include "sim/delivery.h"

#include <algorithm>

namespace veltrane::sim {

Delivery deliver(std::size_t offered, std::size_t accepted, bool hostPresent, bool overrun) {
    if (!hostPresent)
        return {offered, offered, false};
    accepted = std::min(accepted, offered);
    if (overrun)
        return {offered, offered - accepted, false};
    // A buffer that took part of them may take the rest at the next try; one
    // that took none has no room until the host reads.
    return {accepted, 0, offered > 0 && accepted == 0};
}

} // namespace veltrane::sim
