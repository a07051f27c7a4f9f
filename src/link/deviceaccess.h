#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace veltrane {

// Who may open a device and who the user is, as the system tells it: the
// device's owner, group and permission bits, and the ids this process runs
// with. Plain data, so what to advise can be decided without a system.
struct DeviceAccess {
    QString kernelName; // the device's own name, such as "ttyS0", also behind a link
    unsigned ownerUid = 0;
    QString ownerName; // empty when the user database has no name for it
    unsigned groupGid = 0;
    QString groupName;
    unsigned mode = 0; // permission bits, such as 0660
    unsigned userUid = 0;
    QList<unsigned> userGids; // the groups this process runs with
    // The group database lists the user in the device's group, whether or
    // not this session was started after that.
    bool listedInGroup = false;
};

// Reads the facts for `device` (stat, getgroups, the user and group
// databases); nothing when the device cannot be looked at.
std::optional<DeviceAccess> readDeviceAccess(const QString& device);

// What a user whom the system refused a device can do about it.
enum class AccessRemedy {
    JoinGroup,      // the device's group may read and write it, and it is not root's
    LogInAgain,     // the user is in that group, but this session began before joining
    OwnerOnly,      // no group a user should join may open it: an administrator must help
    ChangeOwnMode,  // the user owns it, but its bits keep the owner out
    NotPermissions, // its bits let this user in; something else refused
};

struct AccessAdvice {
    AccessRemedy remedy = AccessRemedy::OwnerOnly;
    QString group; // the group to join (JoinGroup, LogInAgain)

    bool operator==(const AccessAdvice&) const = default;
};

AccessAdvice adviseAccess(const DeviceAccess& access);

} // namespace veltrane
