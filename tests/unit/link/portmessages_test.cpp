// What the failure box advises when the system refuses the user a device:
// decided from the device's owner, group and mode and the user's own ids.
#include "link/deviceaccess.h"
#include "link/portmessages.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace veltrane;

namespace {

// What counts about these ids is that the user is not 0 and that the device groups differ from the
// user's own groups. User and group ids are separate number spaces, so both may be 1000.
constexpr unsigned kUser = 1000;
constexpr unsigned kUserGroup = 1000;
constexpr unsigned kDialout = 20;
constexpr unsigned kUucp = 10;
constexpr unsigned kTty = 5;

// A user who is in no group that owns a serial device.
DeviceAccess device(unsigned ownerUid, const char* owner, unsigned gid, const char* group,
                    unsigned mode) {
    // The facts are filled in by hand, so the tests need neither a real device nor special rights.
    // `listedInGroup` is not set here; inSession() and listedOnly() set it on their own copy.
    DeviceAccess access;
    access.kernelName = QStringLiteral("ttyS0");
    access.ownerUid = ownerUid;
    access.ownerName = QString::fromLatin1(owner);
    access.groupGid = gid;
    access.groupName = QString::fromLatin1(group);
    access.mode = mode;
    access.userUid = kUser;
    access.userGids = {kUserGroup, 24, 100};
    return access;
}

// The user is in the group both in the group database and in the running session, so group access
// already applies.
DeviceAccess inSession(DeviceAccess access, unsigned gid) {
    access.userGids << gid;
    access.listedInGroup = true;
    return access;
}

// The database lists the user, but `userGids` still lacks the group. This is the state after
// usermod and before the next login, because a session keeps the group ids it got when it began.
DeviceAccess listedOnly(DeviceAccess access) {
    access.listedInGroup = true;
    return access;
}

// The path is passed apart from the facts because it may be a link, while `access` describes the
// device behind it.
OpenResult refused(const QString& path, const DeviceAccess& access) {
    return {.failure = OpenFailure::PermissionDenied,
            .device = path,
            .reason = QStringLiteral("Permission denied"),
            .access = access};
}

// Advice that would hand the user far more than one device.
void expectNothingUnsafe(const QString& detail) {
    // These are plain substring searches. The blank after "-aG 0 " limits that one to the group id
    // 0 itself, and "chmod u+rw", which the owner may well be told to run, matches none of them.
    for (const char* unsafe : {"-aG root", "-aG 0 ", "-aG wheel", "-aG sudo", "as root",
                               "sudo veltrane", "sudo ./", "chmod 666", "chmod a+"})
        EXPECT_FALSE(detail.contains(QLatin1String(unsafe)))
            << detail.toStdString() << " suggests " << unsafe;
}

} // namespace

TEST(AdviseAccess, JoinsOnlyAGroupThatMayReadAndWriteAndIsNotRoots) {
    struct Case {
        const char* what;
        DeviceAccess access;
        AccessAdvice expected;
    };
    // The owner's bits decide first when the user owns the device: 0600 is enough, while 0400
    // lacks write and asks for a mode change. Otherwise the group digit must grant both read and
    // write: 6 does, but 4 in 0640 and 2 in 0620 do not, so joining the group would not help.
    // Group 0 is ruled out by its id, whatever its name. A group with no name is given by its
    // number, as with "4242".
    const Case cases[] = {
        {"600 root:root", device(0, "root", 0, "root", 0600), {AccessRemedy::OwnerOnly, {}}},
        {"660 root:dialout",
         device(0, "root", kDialout, "dialout", 0660),
         {AccessRemedy::JoinGroup, "dialout"}},
        {"660 root:uucp",
         device(0, "root", kUucp, "uucp", 0660),
         {AccessRemedy::JoinGroup, "uucp"}},
        {"666 root:root", device(0, "root", 0, "root", 0666), {AccessRemedy::NotPermissions, {}}},
        {"600 owned by the user",
         device(kUser, "ann", kUserGroup, "ann", 0600),
         {AccessRemedy::NotPermissions, {}}},
        {"400 owned by the user",
         device(kUser, "ann", kUserGroup, "ann", 0400),
         {AccessRemedy::ChangeOwnMode, {}}},
        {"660 root:root: the group may, but it is root's",
         device(0, "root", 0, "root", 0660),
         {AccessRemedy::OwnerOnly, {}}},
        {"660 with group 0 under another name",
         device(0, "root", 0, "system", 0660),
         {AccessRemedy::OwnerOnly, {}}},
        {"640 root:dialout: the group may only read",
         device(0, "root", kDialout, "dialout", 0640),
         {AccessRemedy::OwnerOnly, {}}},
        {"620 root:tty, a pseudo-terminal",
         device(0, "root", kTty, "tty", 0620),
         {AccessRemedy::OwnerOnly, {}}},
        {"660 root:dialout, listed there since this session began",
         listedOnly(device(0, "root", kDialout, "dialout", 0660)),
         {AccessRemedy::LogInAgain, "dialout"}},
        {"660 root:dialout, and this session has dialout",
         inSession(device(0, "root", kDialout, "dialout", 0660), kDialout),
         {AccessRemedy::NotPermissions, {}}},
        {"660 with a group the database has no name for",
         device(0, "root", 4242, "", 0660),
         {AccessRemedy::JoinGroup, "4242"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(adviseAccess(c.access), c.expected) << c.what;
}

TEST(PortFailureDetail, PermissionAdviceIsRightAndNeverUnsafe) {
    struct Case {
        const char* what;
        OpenResult result;
        QStringList says;
    };
    // The same path serves most rows, and it agrees with the kernel name that device() fills in.
    const QString ttyS0 = QStringLiteral("/dev/ttyS0");
    // Each text in `says` must appear somewhere in the message, so the rows pin the facts and the
    // commands but not the whole wording. The rule for a root-only device gives it to dialout with
    // mode 0660, which opens that one device to a group instead of putting the user in root's
    // group.
    const Case cases[] = {
        {"600 root:root",
         refused(ttyS0, device(0, "root", 0, "root", 0600)),
         {"Comm2 is /dev/ttyS0", "Permission denied", "Only its owner, root, may open it",
          "SUBSYSTEM==\"tty\", KERNEL==\"ttyS0\", GROUP=\"dialout\", MODE=\"0660\"",
          "/etc/udev/rules.d/", "administrator"}},
        {"660 root:dialout",
         refused(ttyS0, device(0, "root", kDialout, "dialout", 0660)),
         {"Members of the group dialout may open it", "sudo usermod -aG dialout $USER",
          "log out and in again"}},
        {"660 root:uucp",
         refused(ttyS0, device(0, "root", kUucp, "uucp", 0660)),
         {"group uucp", "sudo usermod -aG uucp $USER", "log out and in again"}},
        {"666 root:root",
         refused(ttyS0, device(0, "root", 0, "root", 0666)),
         {"0666", "something else refused it", "administrator"}},
        {"600 owned by the user",
         refused(ttyS0, device(kUser, "ann", kUserGroup, "ann", 0600)),
         {"0600, owner ann, group ann", "something else refused it"}},
        {"400 owned by the user",
         refused(ttyS0, device(kUser, "ann", kUserGroup, "ann", 0400)),
         {"It is yours", "0400", "chmod u+rw /dev/ttyS0"}},
        {"listed in dialout since this session began",
         refused(ttyS0, listedOnly(device(0, "root", kDialout, "dialout", 0660))),
         {"you are one", "log out and in again"}},
        {"a link to the device names the device's own name in the rule",
         refused("/dev/serial/by-id/usb-board",
                 [] {
                     // A udev KERNEL match compares the name the kernel gave the device. A rule
                     // written with "usb-board", the name of the link, would not match, so the
                     // advice has to take `kernelName` and not the path.
                     DeviceAccess a = device(0, "root", 0, "root", 0600);
                     a.kernelName = QStringLiteral("ttyUSB3");
                     return a;
                 }()),
         {"KERNEL==\"ttyUSB3\""}},
        {"a pseudo-terminal of another user",
         refused("/dev/pts/7", device(0, "root", kTty, "tty", 0620)),
         {"Only its owner, root, may open it", "pseudo-terminal", "your own user"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The group argument is "root" on every row, even where the facts say dialout or uucp.
        // Those rows pass only if the facts in `access` win over the argument.
        const QString detail = portFailureDetail(2, c.result, QStringLiteral("root"));
        for (const QString& part : c.says)
            EXPECT_TRUE(detail.contains(part))
                << detail.toStdString() << "\n  lacks: " << part.toStdString();
        // This runs on every row, so a new kind of advice is checked as soon as it has a case
        // here.
        expectNothingUnsafe(detail);
    }
}

// A control that could not read the facts gives only the owning group.
TEST(PortFailureDetail, WithoutTheFactsTheGroupAloneNeverLeadsToRoot) {
    // No `access` is given, so the group name passed below is all the message can go by. The mode
    // is unknown.
    const OpenResult result{OpenFailure::PermissionDenied, "/dev/ttyUSB0", "Permission denied"};
    struct Case {
        const char* group;
        QStringList says;
    };
    // With no group name the advice falls back to the usual one, dialout. A named group gets both
    // branches, joining it if it may read and write and a udev rule if not, since the mode cannot
    // settle which applies. For root only the rule is offered.
    const Case cases[] = {
        {"", {"usually dialout", "sudo usermod -aG dialout $USER", "log out and in again"}},
        {"dialout", {"If its group, dialout, may read and write it", "-aG dialout", "If not"}},
        {"uucp", {"-aG uucp", "udev rule"}},
        {"root", {"Only its owner may open it", "udev rule", "GROUP=\"dialout\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const QString detail = portFailureDetail(1, result, QString::fromLatin1(c.group));
        for (const QString& part : c.says)
            EXPECT_TRUE(detail.contains(part))
                << detail.toStdString() << "\n  lacks: " << part.toStdString();
        expectNothingUnsafe(detail);
    }
}

TEST(ReadDeviceAccess, ReadsTheOwnerGroupModeAndTheUsersIds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ttyFake0");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // An explicit chmod sets the mode exactly, whereas the mode a file is created with depends on
    // the umask of whoever runs the test.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Reading through a link with another name shows that the facts come from the target: the
    // expected name is "ttyFake0", not "by-id".
    const QString link = dir.filePath("by-id");
    ASSERT_TRUE(QFile::link(path, link));

    const std::optional<DeviceAccess> access = readDeviceAccess(link);
    ASSERT_TRUE(access.has_value());
    EXPECT_EQ(access->kernelName, "ttyFake0") << "the device's own name, behind the link";
    EXPECT_EQ(access->mode, 0640u);
    EXPECT_EQ(access->ownerUid, ::geteuid());
    EXPECT_EQ(access->userUid, ::geteuid());
    // A new file normally takes the effective group of the process that makes it. A directory with
    // the setgid bit would pass on its own group instead.
    EXPECT_EQ(access->groupGid, ::getegid());
    // The effective group is checked by itself because POSIX leaves open whether getgroups()
    // reports it.
    EXPECT_TRUE(access->userGids.contains(::getegid()));
    // getpwuid() returns null for a user id with no entry, as can happen in a container, so the
    // test has to stop before `user` is read.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    // A primary group is recorded in the user's passwd entry and need not show up in the group's
    // member list, so looking at the members alone could miss it.
    EXPECT_EQ(access->listedInGroup, user->pw_gid == access->groupGid)
        << "the file's group is the user's primary group";

    // A path that cannot be read gives no value at all. Fields left at zero would read as a device
    // owned by root.
    EXPECT_FALSE(readDeviceAccess("/nonexistent/veltrane-comm1").has_value());
}

// One set of sentences for the console's box and for veltrane-cli: an entry
// is named with its device, a port given as it is by itself.
TEST(PortFailureDetail, TheSameSentencesNameAnEntryOrAPortGivenAsItIs) {
    // The label shapes the start of the sentence. An entry gives "Comm3 is /dev/ttyUSB7, which is
    // ...", while a named port is the subject itself: "/dev/ttyUSB7 is ...".
    const PortLabel comm3 = PortLabel::entry(3);
    const PortLabel path = PortLabel::named(QStringLiteral("/dev/ttyUSB7"));
    const PortLabel url = PortLabel::named(QStringLiteral("socket://labhost:1"));
    struct Case {
        PortLabel port;
        OpenResult result;
        const char* detail;
    };
    // Whole messages are compared here, punctuation included. An empty device leaves out the "is
    // ..., which" part, as in "Comm3 could not be opened". For NoDevice the variable to set is
    // named after the entry, VELTRANE_COMM3. For BadAddress the reason is left out and the
    // accepted forms are shown instead.
    const Case cases[] = {
        {comm3,
         {OpenFailure::NotFound, "/dev/ttyUSB7", "No such file or directory"},
         "Comm3 is /dev/ttyUSB7, which is not present (No such file or directory). Check that "
         "the board is connected."},
        {path,
         {OpenFailure::NotFound, "/dev/ttyUSB7", "No such file or directory"},
         "/dev/ttyUSB7 is not present (No such file or directory). Check that the board is "
         "connected."},
        {comm3,
         {OpenFailure::NoDevice, "", "No serial device for Comm3"},
         "Comm3 maps to no serial device: none is present. Connect the board, or set "
         "VELTRANE_COMM3 to the path of its device."},
        {path,
         {OpenFailure::Busy, "/dev/ttyUSB7", "Device or resource busy"},
         "/dev/ttyUSB7 is held open by another program (Device or resource busy). Close that "
         "program and try again."},
        {comm3,
         {OpenFailure::Busy, "/dev/ttyUSB7", "Device or resource busy"},
         "Comm3 is /dev/ttyUSB7, which is held open by another program (Device or resource "
         "busy). Close that program and try again."},
        {url,
         {OpenFailure::BadAddress, "socket://labhost:1", "not an address of the form ..."},
         "socket://labhost:1 is not a port address: a port on another machine is written "
         "rfc2217://HOST:PORT or tcp://HOST:PORT."},
        {comm3,
         {OpenFailure::Unreachable, "rfc2217://labhost:3001", "connection refused"},
         "Comm3 is rfc2217://labhost:3001, which could not be opened (connection refused)."},
        {comm3, {OpenFailure::Other, "", "no reason"}, "Comm3 could not be opened (no reason)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(portFailureDetail(c.port, c.result, {}), c.detail);

    // Advice on access is the same whoever asks: never the root group.
    const OpenResult denied{OpenFailure::PermissionDenied, "/dev/ttyUSB7", "Permission denied"};
    // `denied` carries no facts about the device, so the group "root" alone steers both labels to
    // the udev rule.
    for (const PortLabel& port : {comm3, path}) {
        const QString detail = portFailureDetail(port, denied, QStringLiteral("root"));
        // The text begins at "may not" because what precedes it differs between the two labels.
        EXPECT_TRUE(detail.contains("may not be opened by you (Permission denied)."))
            << detail.toStdString();
        EXPECT_TRUE(detail.contains("udev rule")) << detail.toStdString();
        expectNothingUnsafe(detail);
    }

    // This is for a port that had been open, so it takes the device and reason directly and no
    // OpenResult. With an empty reason, as in the second check, the parentheses go too.
    EXPECT_EQ(portLostDetail(comm3, "/dev/ttyUSB7", "the line hung up"),
              "Comm3 is /dev/ttyUSB7, which went away while open (the line hung up). Reconnect "
              "the board and try again.");
    EXPECT_EQ(portLostDetail(path, "/dev/ttyUSB7", ""),
              "/dev/ttyUSB7 went away while open. Reconnect the board and try again.");
}
