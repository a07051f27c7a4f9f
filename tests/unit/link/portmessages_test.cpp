// What the user is told when a port fails to open or goes away.
#include "portmessages.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace veltrane;

TEST(PortFailureDetail, NamesTheDeviceAndTheRemedy) {
    struct Case {
        OpenResult result;
        QString group;
        QStringList mentions;
    };
    const Case cases[] = {
        {{OpenFailure::NoDevice, "", ""}, "", {"Comm2", "no serial device", "VELTRANE_COMM2"}},
        {{OpenFailure::NotFound, "/dev/ttyUSB1", "No such file"},
         "",
         {"Comm2", "/dev/ttyUSB1", "No such file"}},
        {{OpenFailure::PermissionDenied, "/dev/ttyS0", "Permission denied"},
         "dialout",
         {"/dev/ttyS0", "Permission denied", "group", "dialout", "log out and in again"}},
        {{OpenFailure::PermissionDenied, "/dev/ttyS0", "Permission denied"},
         "",
         {"usually dialout"}},
        {{OpenFailure::Busy, "/dev/ttyACM0", "busy"}, "", {"/dev/ttyACM0", "another program"}},
        {{OpenFailure::Other, "/dev/ttyS3", "Input/output error"},
         "",
         {"/dev/ttyS3", "Input/output error"}},
    };
    for (const Case& c : cases) {
        const QString detail = portFailureDetail(2, c.result, c.group);
        for (const QString& part : c.mentions)
            EXPECT_TRUE(detail.contains(part))
                << detail.toStdString() << " lacks " << part.toStdString();
    }
    EXPECT_TRUE(portLostDetail(3, "/dev/ttyUSB0", "Input/output error").contains("/dev/ttyUSB0"));
}
