#pragma once

#include "cli/arguments.h"
#include "link/portmap.h"
#include "link/serialcontrol.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace veltrane::cli {

// Why the port would not open, in the words the console's box uses (one
// place for both, in the link): for Comm1..Comm8 the very same text, for a
// device path or address the same sentences about it. `group` owns the
// device, when known.
QString openFailureText(const PortName& port, const OpenResult& result, const QString& group);

// The open port went away.
QString portLostText(const PortName& port, const QString& device, const QString& reason);

// The `ports` listing: for each of Comm1..Comm8 a line "CommN DEVICE STATE",
// DEVICE "-" where the entry maps to none, STATE "present" or "absent".
QByteArray portsText(const PortMap& map, const std::function<bool(const QString&)>& present);

} // namespace veltrane::cli
