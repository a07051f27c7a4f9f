#pragma once

#include "link/serialcontrol.h"

#include <QString>

namespace veltrane {

// A port as the user named it: one of the console's entries, Comm1 to
// Comm8, which maps to a device; or a device path or a network address given
// as it is (veltrane-cli --port).
struct PortLabel {
    int comm = 0;  // 1 to 8 for an entry, 0 for a port given as it is
    QString given; // the path or address as given

    static PortLabel entry(int port) { return {port, {}}; }
    static PortLabel named(const QString& text) { return {0, text}; }
};

// What a user needs to mend a port that would not open or went away, in
// the same words for the console's box and for veltrane-cli. When the
// system refused the user, the advice follows the device's access facts
// carried in `result`; without them it can only name `group`, the group
// that owns the device, when known.
QString portFailureDetail(const PortLabel& port, const OpenResult& result, const QString& group);
QString portLostDetail(const PortLabel& port, const QString& device, const QString& reason);

// The same for the console's entry `port`.
inline QString portFailureDetail(int port, const OpenResult& result, const QString& group) {
    return portFailureDetail(PortLabel::entry(port), result, group);
}
inline QString portLostDetail(int port, const QString& device, const QString& reason) {
    return portLostDetail(PortLabel::entry(port), device, reason);
}

} // namespace veltrane
