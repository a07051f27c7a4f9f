// Choosing a port in the real window: success, failure with exactly one
// message, and a port that goes away while open.
#include "console.h"
#include "fakecomm.h"
#include "portselection.h"
#include "veltrane.h"
#include "wait.h"
#include "windowprobe.h"
#include "wirebytes.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::bytes;
using veltrane::test::FakeComm;
using veltrane::test::scanRecord;
using veltrane::test::settle;
using veltrane::test::shownMessageBoxes;
using veltrane::test::waitFor;

namespace {

// Fixture with the window shown and no port chosen yet. Tests pick entries of the port list as a
// user would; refuseOpen and vanish() on the in-memory line play the failures.
class PortSelectionTest : public ::testing::Test, protected veltrane::test::FakeWindow {
protected:
    PortSelectionTest() {
        window->show();
        combo = window->findChild<QComboBox*>("ComboPort");
        panel = window->findChild<QWidget*>("FrameControls");
    }
    ~PortSelectionTest() override {
        // A test that stops at a failed ASSERT can leave its box open. Closing it here keeps it
        // out of the count in the next test, which runs in the same application.
        for (QMessageBox* box : shownMessageBoxes())
            box->done(QMessageBox::Ok);
    }
    // The user picks entry `index`.
    void choose(int index) {
        // setCurrentIndex() alone does not emit activated(), which Qt sends only for a choice by
        // the user, so the signal is raised by hand.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }
    // Exactly one message box is up, as the failure path shows it; dismisses it.
    void expectOneMessageAndDismiss(const QString& detailPart) {
        ASSERT_TRUE(waitFor([] { return !shownMessageBoxes().isEmpty(); }));
        // A second box might open a little later than the first; the pause gives it time to appear
        // before the boxes are counted.
        settle(20);
        const QList<QMessageBox*> boxes = shownMessageBoxes();
        ASSERT_EQ(boxes.size(), 1);
        QMessageBox* box = boxes.first();
        EXPECT_EQ(box->windowTitle(), "Attention!");
        EXPECT_EQ(box->text(), "Selected Comm Port Not Available");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        EXPECT_TRUE(box->isModal());
        EXPECT_TRUE(box->informativeText().contains(detailPart))
            << box->informativeText().toStdString();
        EXPECT_EQ(combo->currentIndex(), -1) << "the selection is cleared before the message";
        EXPECT_FALSE(comm->isopen());
        box->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(waitFor([] { return shownMessageBoxes().isEmpty(); }));
    }

    QComboBox* combo = nullptr;
    QWidget* panel = nullptr;
};

} // namespace

TEST_F(PortSelectionTest, AFreePortOpensAt57600N81AndTheChoiceIsFinal) {
    // Entries count from 0 and ports from 1, so entry 2 is Comm3.
    choose(2);
    EXPECT_TRUE(comm->isopen());
    EXPECT_EQ(comm->commport(), 3);
    EXPECT_EQ(comm->buffersize(), 2048);
    EXPECT_EQ(comm->settings(), "57600,N,8,1");
    EXPECT_EQ(comm->lastLine, (LineSettings{57600, Parity::None, 8, StopBits::One}));
    EXPECT_EQ(comm->inputlength(), 0);
    EXPECT_EQ(comm->oncommreceivethreshold(), 0);
    EXPECT_EQ(comm->inputmode(), InputMode::Text) << "set-up leaves the input mode alone";
    EXPECT_FALSE(combo->isEnabled());
    EXPECT_EQ(combo->currentText(), "Comm3");
    EXPECT_TRUE(panel->isEnabled());
    settle(20);
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
}

TEST_F(PortSelectionTest, AMissingPortShowsOneMessageAndALaterGoodChoiceWorks) {
    comm->refuseOpen = {OpenFailure::NotFound, "/dev/ttyUSB4", "No such file or directory"};
    choose(4);
    expectOneMessageAndDismiss("/dev/ttyUSB4");
    EXPECT_TRUE(combo->isEnabled());
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(panel->isEnabled()) << "the panel works without a port; nothing is sent";
    settle(50);
    EXPECT_TRUE(shownMessageBoxes().isEmpty()) << "one message per failed choice";

    // An empty result takes the refusal back, and the next choice opens normally.
    comm->refuseOpen = {};
    choose(0);
    EXPECT_TRUE(comm->isopen());
    EXPECT_EQ(comm->commport(), 1);
    EXPECT_FALSE(combo->isEnabled());
}

TEST_F(PortSelectionTest, TheMessageSaysWhatToMend) {
    struct Case {
        OpenResult refused;
        const char* mentions;
    };
    // Each phrase is absent from the system's own text in the refused result, so it has to come
    // from the advice the window adds. Entry 5 is Comm6. The cases can follow one another because
    // a failed choice leaves the list enabled.
    const Case cases[] = {
        {{OpenFailure::NoDevice, "", "No serial device for Comm6"}, "none is present"},
        {{OpenFailure::PermissionDenied, "/dev/ttyUSB0", "Permission denied"},
         "log out and in again"},
        {{OpenFailure::Busy, "/dev/ttyUSB0", "Device or resource busy"}, "another program holds"},
    };
    for (const Case& c : cases) {
        comm->refuseOpen = c.refused;
        choose(5);
        expectOneMessageAndDismiss(c.mentions);
    }
}

TEST_F(PortSelectionTest, APortLostWhileOpenIsReportedOnceAndTheListIsUsableAgain) {
    choose(0);
    ASSERT_TRUE(comm->isopen());
    // The loss is signalled 500 times in a row, but only one box may come of it. After the box is
    // dismissed, the list must accept a new choice.
    for (int i = 0; i < 500; ++i)
        comm->vanish("Input/output error");
    expectOneMessageAndDismiss("went away");
    EXPECT_TRUE(combo->isEnabled());
    settle(50);
    EXPECT_TRUE(shownMessageBoxes().isEmpty());

    // Every operation now sends nothing, and nothing fails.
    comm->written.clear();
    // Called directly and with the port closed: the requests have to end quietly without a byte
    // being written.
    window->console().operations().CommandSingleScanClick();
    window->console().operations().CommandFrameClick();
    EXPECT_TRUE(comm->written.isEmpty());

    choose(1);
    EXPECT_TRUE(comm->isopen());
    EXPECT_EQ(comm->commport(), 2);
}

TEST_F(PortSelectionTest, TheBufferDiagnosticsWorkBeforeAnyPortIsChosen) {
    // With no port open the count must be 0, and the double click must still clear the box.
    window->findChild<QPushButton*>("CommandIbuffCount")->click();
    EXPECT_EQ(window->findChild<QLineEdit*>("TextBuffer")->text(), "0");
    QTest::mouseDClick(window->findChild<QLineEdit*>("TextBuffer"), Qt::LeftButton);
    EXPECT_EQ(window->findChild<QLineEdit*>("TextBuffer")->text(), "");
}

TEST(PortFailureDetail, NamesTheDeviceAndTheRemedy) {
    struct Case {
        OpenResult result;
        QString group;
        QStringList mentions;
    };
    // The cases are all for port 2, hence Comm2 and, where no device was found, VELTRANE_COMM2 in
    // the text. Where a group name is passed, the advice has to use it; otherwise it names dialout
    // as the usual one.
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
