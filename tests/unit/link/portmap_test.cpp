// Which device each of Comm1..Comm8 is: the environment's, then the system's
// ports in the order of their paths.
#include "link/portmap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

using namespace veltrane;

namespace {

using Env = std::map<int, QString>;

// The eight entries of a map built from `env` (CommN -> value) and the
// system's `ports`; "-" for an entry with no device.
QStringList entries(const Env& env, const QStringList& ports) {
    // The lambda plays the environment and holds `env` by reference, which works because the map
    // does not outlive this call. `ports` goes in as a ready list.
    const PortMap map(
        [&](const QString& name) {
            for (const auto& [n, value] : env)
                if (name == QStringLiteral("VELTRANE_COMM%1").arg(n))
                    return value;
            // A null string stands for a variable that is not set, so the entry falls to the
            // system's ports.
            return QString();
        },
        ports);
    QStringList out;
    // Entries count from 1, so Comm1 lands at index 0 of the result and Comm8 at index 7.
    for (int n = 1; n <= PortMap::kEntries; ++n)
        out << map.device(n).value_or(QStringLiteral("-"));
    return out;
}

} // namespace

TEST(PortMap, TheEnvironmentNamesEntriesAndTheSystemsPortsFillTheRest) {
    // These are not in path order. Sorted as text they run ttyACM0, ttyS0, ttyUSB0, so a map that
    // kept the order it was given would fail the first case.
    const QStringList system{"/dev/ttyUSB0", "/dev/ttyACM0", "/dev/ttyS0"};
    struct Case {
        const char* what;
        Env env;
        QStringList ports;
        QStringList expected;
    };
    // Ports fill the unnamed entries in path order: with Comm2 named, ttyACM0 goes to Comm1, ttyS0
    // to Comm3 and ttyUSB0 to Comm4. A named path is trimmed but otherwise kept as written, so
    // "/dev/../dev/ttyS0" stays in the result although it still counts as /dev/ttyS0 when
    // duplicates are dropped. In the last case eight ports meet seven free entries, and ttyS7 gets
    // none.
    const Case cases[] = {
        {"nothing named: the system's ports by path, from Comm1",
         {},
         system,
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "-", "-", "-", "-", "-"}},
        {"Comm1 named: the system's first port is Comm2",
         {{1, "/tmp/board"}},
         system,
         {"/tmp/board", "/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "-", "-", "-", "-"}},
        {"a named entry in the middle is skipped over",
         {{2, "/tmp/board"}},
         system,
         {"/dev/ttyACM0", "/tmp/board", "/dev/ttyS0", "/dev/ttyUSB0", "-", "-", "-", "-"}},
        {"a system port the environment names is not listed twice",
         {{3, "/dev/ttyUSB0"}},
         system,
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "-", "-", "-", "-", "-"}},
        {"named as the same path written differently",
         {{1, "/dev/../dev/ttyS0"}},
         system,
         {"/dev/../dev/ttyS0", "/dev/ttyACM0", "/dev/ttyUSB0", "-", "-", "-", "-", "-"}},
        {"a blank variable names nothing",
         {{1, "  "}, {4, "/tmp/board"}},
         system,
         {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB0", "/tmp/board", "-", "-", "-", "-"}},
        {"blanks around a path are dropped",
         {{2, " /tmp/board "}},
         {},
         {"-", "/tmp/board", "-", "-", "-", "-", "-", "-"}},
        {"more ports than entries: the first by path",
         {{8, "/tmp/board"}},
         {"/dev/ttyS7", "/dev/ttyS6", "/dev/ttyS5", "/dev/ttyS4", "/dev/ttyS3", "/dev/ttyS2",
          "/dev/ttyS1", "/dev/ttyS0"},
         {"/dev/ttyS0", "/dev/ttyS1", "/dev/ttyS2", "/dev/ttyS3", "/dev/ttyS4", "/dev/ttyS5",
          "/dev/ttyS6", "/tmp/board"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries(c.env, c.ports), c.expected) << c.what;
}

TEST(PortMap, ADeviceNamedThroughALinkIsNotListedTwice) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString port = dir.filePath("ttyUSB0");
    const QString other = dir.filePath("ttyUSB1");
    // Plain files take the place of devices. They have to exist, or the link below would have no
    // target to resolve to.
    for (const QString& path : {port, other}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const QString link = dir.filePath("by-id-board");
    ASSERT_TRUE(QFile::link(port, link));
    // `port` is dropped because Comm1 already reaches it through the link, so `other` moves up to
    // Comm2. Comparing the path texts alone would list the same device twice.
    EXPECT_EQ(entries({{1, link}}, {other, port}),
              (QStringList{link, other, "-", "-", "-", "-", "-", "-"}));
}

// Listing the system's ports is the costly part: only an entry left to
// them makes the map ask, once however often it is asked.
TEST(PortMap, AsksForTheSystemsPortsOnlyForAnEntryLeftToThem) {
    const auto onlyComm1 = [](const QString& name) {
        return name == "VELTRANE_COMM1" ? QStringLiteral("/tmp/board") : QString();
    };
    const auto allNamed = [](const QString& name) { return QStringLiteral("/tmp/") + name; };
    struct Case {
        const char* what;
        PortMap::EnvLookup env;
        std::vector<int> asked; // the entries looked up, in order
        int listings;
        std::optional<QString> last; // the device of the last entry looked up
    };
    // With a single system port, looking up 2, 3, 2, 1, 8 gives ttyS0, nothing, ttyS0, the named
    // board and nothing, all from one listing. Entries 0 and 9 lie outside 1 to 8 and must not
    // cause a listing either.
    const Case cases[] = {
        {"made, nothing looked up", onlyComm1, {}, 0, std::nullopt},
        {"a named entry", onlyComm1, {1}, 0, "/tmp/board"},
        {"an entry out of range", onlyComm1, {0, 9}, 0, std::nullopt},
        {"an entry left to the system", onlyComm1, {2}, 1, "/dev/ttyS0"},
        {"entries left to the system, again and again",
         onlyComm1,
         {2, 3, 2, 1, 8},
         1,
         std::nullopt},
        {"every entry named", allNamed, {1, 2, 3, 4, 5, 6, 7, 8}, 0, "/tmp/VELTRANE_COMM8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int listings = 0;
        // Here the ports come from a callable that counts its calls, where entries() passes a
        // finished list.
        const PortMap map(c.env, PortMap::PortList([&] {
                              ++listings;
                              return QStringList{"/dev/ttyS0"};
                          }));
        std::optional<QString> last;
        for (int n : c.asked)
            last = map.device(n);
        EXPECT_EQ(listings, c.listings);
        EXPECT_EQ(last, c.last);
    }
}

// The system's own list, as this machine reports it: read, never opened.
TEST(PortMap, WithComm1NamedTheSystemsFirstPortIsComm2) {
    const QStringList system = PortMap::systemPorts();
    // The comparison below relies on this order, since the map hands out ports sorted by path.
    EXPECT_TRUE(std::is_sorted(system.begin(), system.end()));
    // The named path does not exist, so it cannot be one of the system's ports. None is dropped as
    // a duplicate, and each port shifts by exactly one entry.
    const QStringList got = entries({{1, "/nonexistent/veltrane-comm1"}}, system);
    EXPECT_EQ(got.at(0), "/nonexistent/veltrane-comm1");
    // The list may be empty, and then nothing is compared here. With more than seven ports the
    // loop stops at Comm8, the last entry.
    for (int i = 0; i < system.size() && i + 1 < PortMap::kEntries; ++i)
        EXPECT_EQ(got.at(i + 1), system.at(i));
}
