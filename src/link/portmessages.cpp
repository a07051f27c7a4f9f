/*
 * Turns a failed open or a lost port into one English text with advice for the user.
 * portFailureDetail picks the sentence by the kind of failure; kinds without advice of their own
 * leave the switch for a general sentence. Neither function keeps state.
 */
#include "portmessages.h"

namespace veltrane {

QString portFailureDetail(int port, const OpenResult& result, const QString& group) {
    const QString comm = QStringLiteral("Comm%1").arg(port);
    // The space and brackets belong to the reason, so an empty one leaves no gap: "not present."
    // and not "not present ()."
    const QString reason =
        result.reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(result.reason);
    switch (result.failure) {
    case OpenFailure::None:
        return {};
    case OpenFailure::NoDevice:
        return QStringLiteral("%1 maps to no serial device: none is present. Connect the board, "
                              "or set VELTRANE_COMM%2 to the path of its device.")
            .arg(comm)
            .arg(port);
    case OpenFailure::NotFound:
        // A single arg() call fills all the markers in one pass, so a % inside a device path or a
        // reason is not taken for a marker.
        return QStringLiteral(
                   "%1 is %2, which is not present%3. Check that the board is connected.")
            .arg(comm, result.device, reason);
    case OpenFailure::PermissionDenied:
        return QStringLiteral("%1 is %2, which you may not open%3. Your user must be in the group "
                              "that owns the device (%4), for example with "
                              "\"sudo usermod -aG %4 $USER\"; then log out and in again.")
            .arg(comm, result.device, reason,
                 group.isEmpty() ? QStringLiteral("usually dialout") : group);
    case OpenFailure::Busy:
        return QStringLiteral("%1 is %2, which another program holds open%3. Close that program "
                              "and choose the port again.")
            .arg(comm, result.device, reason);
    case OpenFailure::BadSettings:
    case OpenFailure::BadAddress:
    case OpenFailure::Unreachable:
    case OpenFailure::NotSerialServer:
    case OpenFailure::Other:
        break;
    }
    // With no device the longer sentence would read "Comm3 is , which", so only the Comm name is
    // given.
    if (result.device.isEmpty())
        return QStringLiteral("%1 could not be opened%2.").arg(comm, reason);
    return QStringLiteral("%1 is %2, which could not be opened%3.")
        .arg(comm, result.device, reason);
}

QString portLostDetail(int port, const QString& device, const QString& reason) {
    return QStringLiteral("Comm%1 (%2) went away while open%3. Reconnect the board and choose the "
                          "port again.")
        .arg(port)
        .arg(device.isEmpty() ? QStringLiteral("no device") : device,
             reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason));
}

} // namespace veltrane
