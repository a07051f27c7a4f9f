#pragma once

#include <cstddef>

namespace veltrane::sim {

// What becomes of bytes that reached the host's end of the line, of which
// the host's receive buffer took `accepted`.
struct Delivery {
    std::size_t taken = 0;    // let go of: in the host's buffer, or lost
    std::size_t lost = 0;     // of those, the ones no host will read
    bool waitForRoom = false; // the rest waits until the host reads
};

// With nobody holding the line every byte is lost, as a UART's bytes are with
// nobody listening. A full buffer makes the rest wait, unless the line
// overruns: then it loses them as a UART does, and the board keeps its pace.
Delivery deliver(std::size_t offered, std::size_t accepted, bool hostPresent, bool overrun);

} // namespace veltrane::sim
