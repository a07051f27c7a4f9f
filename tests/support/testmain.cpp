#include "tests/support/portenvironment.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets one QApplication, so widgets, timers and the serial
// port's notifiers work as they do in the console. The platform comes from
// QT_QPA_PLATFORM, which the test registration sets (offscreen or xcb).
int main(int argc, char** argv) {
    // No console a test builds, nor one it starts, can reach the machine's
    // own serial ports; a test maps the entries it uses to its own devices.
    veltrane::test::mapPorts();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
