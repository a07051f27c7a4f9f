/*
 * Works out whether a device file's permissions keep the user out and what would help.
 * readDeviceAccess gathers the facts from stat, the user and group databases and the process's own
 * ids. adviseAccess judges by those facts alone, without a system call, and the order of its
 * checks matters because later ones rely on earlier ones having not applied.
 */
#include "link/deviceaccess.h"

#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace veltrane {

namespace {

constexpr unsigned kReadWrite = 06; // read and write bits of one class
constexpr unsigned kOwnerShift = 6;
constexpr unsigned kGroupShift = 3;

bool classMayReadWrite(unsigned mode, unsigned shift) {
    // Both bits must be set: mode 0640 shifted by 3 leaves 4 in the low digit, read without write,
    // and fails.
    return ((mode >> shift) & kReadWrite) == kReadWrite;
}

QString userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Whether the group database counts the user in group `gid`: as the user's
// primary group or among its members.
bool listedIn(gid_t gid, uid_t uid) {
    const passwd* user = ::getpwuid(uid);
    if (!user)
        return false;
    if (user->pw_gid == gid)
        return true;
    // The entry lies in storage the library owns and may reuse, so the name is copied before the
    // next lookup.
    const std::string name = user->pw_name;
    const group* entry = ::getgrgid(gid);
    if (!entry)
        return false;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (name == *member)
            return true;
    return false;
}

} // namespace

std::optional<DeviceAccess> readDeviceAccess(const QString& device) {
    const QByteArray path = QFile::encodeName(device);
    struct stat info {};
    if (::stat(path.constData(), &info) != 0)
        return std::nullopt;

    DeviceAccess access;
    const QFileInfo file(device);
    // Follows symbolic links to the real node; the name as given is the fallback when that yields
    // nothing.
    access.kernelName = QFileInfo(file.canonicalFilePath()).fileName();
    if (access.kernelName.isEmpty())
        access.kernelName = file.fileName();
    access.ownerUid = info.st_uid;
    access.ownerName = userName(info.st_uid);
    access.groupGid = info.st_gid;
    if (const group* entry = ::getgrgid(info.st_gid))
        access.groupName = QString::fromLocal8Bit(entry->gr_name);
    access.mode = info.st_mode & 07777;
    access.userUid = ::geteuid();
    // Added separately because getgroups need not include the effective group.
    access.userGids << ::getegid();
    const int count = ::getgroups(0, nullptr);
    if (count > 0) {
        std::vector<gid_t> gids(static_cast<std::size_t>(count));
        const int got = ::getgroups(count, gids.data());
        // A failed call returns -1, so the loop adds nothing.
        for (int i = 0; i < got; ++i)
            access.userGids << gids[static_cast<std::size_t>(i)];
    }
    access.listedInGroup = listedIn(info.st_gid, access.userUid);
    return access;
}

AccessAdvice adviseAccess(const DeviceAccess& access) {
    // The owner is judged by the owner bits alone, as the system does: with mode 0066 the owner is
    // refused although everyone else may read and write.
    if (access.userUid == access.ownerUid)
        return {classMayReadWrite(access.mode, kOwnerShift) ? AccessRemedy::NotPermissions
                                                            : AccessRemedy::ChangeOwnMode,
                {}};
    if (classMayReadWrite(access.mode, 0))
        return {AccessRemedy::NotPermissions, {}};

    // Group root may open much more than one device: never advise joining it.
    const bool rootGroup = access.groupGid == 0 || access.groupName == QLatin1String("root");
    if (!classMayReadWrite(access.mode, kGroupShift) || rootGroup)
        return {AccessRemedy::OwnerOnly, {}};

    const QString group =
        access.groupName.isEmpty() ? QString::number(access.groupGid) : access.groupName;
    // The process already holds the group, and the group bits were found sufficient above, so
    // permissions are not the obstacle.
    if (access.userGids.contains(access.groupGid))
        return {AccessRemedy::NotPermissions, {}};
    // The database names the user but this process lacks the group: a session takes its groups at
    // login, so a membership added later is missing until the next one.
    if (access.listedInGroup)
        return {AccessRemedy::LogInAgain, group};
    return {AccessRemedy::JoinGroup, group};
}

} // namespace veltrane
