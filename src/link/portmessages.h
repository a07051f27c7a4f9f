#pragma once

#include "link/serialcontrol.h"

#include <QString>

namespace veltrane {

// What a user needs to mend a port that would not open or went away, shown
// beneath the message. When the system refused the user, the advice follows
// the device's access facts carried in `result`; without them it can only
// name `group`, the group that owns the device, when known.
QString portFailureDetail(int port, const OpenResult& result, const QString& group);
QString portLostDetail(int port, const QString& device, const QString& reason);

} // namespace veltrane
