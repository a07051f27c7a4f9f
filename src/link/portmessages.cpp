/*
 * Builds the sentences a user reads when a port will not open or is lost. A template is filled
 * with a subject for the port, a reason in brackets and, after a refusal, advice. The advice comes
 * from the device's access facts when the result carries them, and otherwise from the group name
 * alone. The pieces must fit together: a subject ends where a verb can follow, and advice closes
 * its own sentence.
 */
#include "link/portmessages.h"

namespace veltrane {

namespace {

// Pads to four digits, the way modes are usually written: decimal 384 gives "0600".
QString octal(unsigned mode) {
    return QString::number(mode, 8).rightJustified(4, u'0');
}

// The group most distributions give serial devices; an administrator can
// hand a device to it with a udev rule.
const QString kSerialGroup = QStringLiteral("dialout");

// Without a kernel name the rule shows ttyUSB0 as an example. Both values go into one arg() call,
// which fills all the places in a single pass, so a % sign in the name is not taken for a place
// marker.
QString udevAdvice(const QString& kernelName) {
    const QString name = kernelName.isEmpty() ? QStringLiteral("ttyUSB0") : kernelName;
    return QStringLiteral(
               "ask an administrator to let the %1 group open it with a udev rule, a line such as "
               "SUBSYSTEM==\"tty\", KERNEL==\"%2\", GROUP=\"%1\", MODE=\"0660\" in a file under "
               "/etc/udev/rules.d/, and to add you to %1; then log out and in again.")
        .arg(kSerialGroup, name);
}

// The -a matters: without it, usermod -G would replace the user's other supplementary groups.
// $USER is left for the shell to expand.
QString joinAdvice(const QString& group) {
    return QStringLiteral("join it with \"sudo usermod -aG %1 $USER\", then log out and in again.")
        .arg(group);
}

// After "... which you may not open (reason)."
QString permissionAdvice(const QString& device, const DeviceAccess& access) {
    const AccessAdvice advice = adviseAccess(access);
    // A uid without a name is shown as its number, so the sentence still says who the owner is.
    const QString owner =
        access.ownerName.isEmpty() ? QString::number(access.ownerUid) : access.ownerName;
    switch (advice.remedy) {
    case AccessRemedy::JoinGroup:
        return QStringLiteral("Members of the group %1 may open it: %2")
            .arg(advice.group, joinAdvice(advice.group));
    case AccessRemedy::LogInAgain:
        return QStringLiteral("Members of the group %1 may open it, and you are one, but this "
                              "session began before you joined: log out and in again.")
            .arg(advice.group);
    case AccessRemedy::ChangeOwnMode:
        return QStringLiteral("It is yours, but its mode (%1) keeps you out: \"chmod u+rw %2\" "
                              "lets you in until the device is made anew.")
            .arg(octal(access.mode), device);
    case AccessRemedy::NotPermissions:
        return QStringLiteral("Its permissions (%1, owner %2, group %3) let you in, so something "
                              "else refused it, such as a security policy; ask an administrator.")
            .arg(octal(access.mode), owner,
                 access.groupName.isEmpty() ? QString::number(access.groupGid) : access.groupName);
    // This case leaves the switch because its wording depends on the kind of device, which the
    // code below tells from the path.
    case AccessRemedy::OwnerOnly:
        break;
    }
    // A pseudo-terminal belongs to whoever made it; no rule applies to it.
    if (device.startsWith(QLatin1String("/dev/pts/")))
        return QStringLiteral("Only its owner, %1, may open it: start the program that made this "
                              "pseudo-terminal as your own user.")
            .arg(owner);
    return QStringLiteral("Only its owner, %1, may open it: %2")
        .arg(owner, udevAdvice(access.kernelName));
}

// Without the facts, all that is known is the group that owns the device.
QString permissionAdviceByGroup(const QString& group) {
    if (group.isEmpty())
        return QStringLiteral("Your user must be in a group that may open it, usually %1: %2")
            .arg(kSerialGroup, joinAdvice(kSerialGroup));
    // A device in the root group gets no advice to join that group; the udev rule, which hands the
    // device to dialout, is offered instead.
    if (group == QLatin1String("root"))
        return QStringLiteral("Only its owner may open it: %1").arg(udevAdvice({}));
    return QStringLiteral("If its group, %1, may read and write it, %2 If not, %3")
        .arg(group, joinAdvice(group), udevAdvice({}));
}

// How a sentence names the port: an entry by its name and its device, a
// port given as it is by what it is. The verb follows.
QString subject(const PortLabel& port, const QString& device) {
    if (port.comm == 0)
        return device.isEmpty() ? port.given : device;
    if (device.isEmpty())
        return QStringLiteral("Comm%1").arg(port.comm);
    // Ending in "which" lets the caller's verb follow: entry 3 on /dev/ttyUSB0 gives "Comm3 is
    // /dev/ttyUSB0, which is held open by another program". The path is filled in last, so a %
    // sign in it is not read as a marker.
    return QStringLiteral("Comm%1 is %2, which").arg(port.comm).arg(device);
}

// The leading space belongs to the result, so a template such as "not present%2." reads correctly
// with or without a reason.
QString inBrackets(const QString& reason) {
    return reason.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(reason);
}

} // namespace

QString portFailureDetail(const PortLabel& port, const OpenResult& result, const QString& group) {
    const QString who = subject(port, result.device);
    const QString reason = inBrackets(result.reason);
    switch (result.failure) {
    case OpenFailure::None:
        return {};
    case OpenFailure::NoDevice:
        // An entry without a device has no path to report, so it gets its own text. A port given
        // as it is has one, and falls through to the wording for a missing device.
        if (port.comm != 0)
            return QStringLiteral("Comm%1 maps to no serial device: none is present. Connect the "
                                  "board, or set VELTRANE_COMM%1 to the path of its device.")
                .arg(port.comm);
        [[fallthrough]];
    case OpenFailure::NotFound:
        return QStringLiteral("%1 is not present%2. Check that the board is connected.")
            .arg(who, reason);
    case OpenFailure::PermissionDenied:
        return QStringLiteral("%1 may not be opened by you%2. %3")
            .arg(who, reason,
                 result.access ? permissionAdvice(result.device, *result.access)
                               : permissionAdviceByGroup(group));
    case OpenFailure::Busy:
        return QStringLiteral("%1 is held open by another program%2. Close that program and try "
                              "again.")
            .arg(who, reason);
    case OpenFailure::BadAddress:
        return QStringLiteral("%1 is not a port address: a port on another machine is written "
                              "rfc2217://HOST:PORT or tcp://HOST:PORT.")
            .arg(who);
    // These failures share the general sentence below, where the bracketed reason carries the
    // detail. With no default label, a compiler can warn when a new failure is left out of the
    // switch.
    case OpenFailure::BadSettings:
    case OpenFailure::Unreachable:
    case OpenFailure::NotSerialServer:
    case OpenFailure::Other:
        break;
    }
    return QStringLiteral("%1 could not be opened%2.").arg(who, reason);
}

QString portLostDetail(const PortLabel& port, const QString& device, const QString& reason) {
    // The subject follows the same rule as for a failed open: with no device known, entry 2 reads
    // "Comm2 went away while open".
    return QStringLiteral("%1 went away while open%2. Reconnect the board and try again.")
        .arg(subject(port, device), inBrackets(reason));
}

} // namespace veltrane
