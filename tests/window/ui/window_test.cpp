// The window as a user first meets it: every control in its place with its
// caption, size limits and start-up state, and the window's own handlers.
#include "core/console.h"
#include "tests/support/portenvironment.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using veltrane::test::waitFor;

namespace {

// Test bodies are classes derived from this one, so the protected base still gives them the
// window, its line and control(). Each test gets a fixture of its own, and what it does to the
// controls does not carry over to the next.
class WindowTest : public ::testing::Test, protected veltrane::test::MemoryWindow {};

} // namespace

TEST_F(WindowTest, IsAFixedSizeWindowWithItsCaption) {
    EXPECT_EQ(window->windowTitle(), "Veltrane v1.1");
    EXPECT_EQ(window->size(), QSize(630, 486));
    // Equal smallest and largest sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), QSize(630, 486));
    EXPECT_EQ(window->maximumSize(), QSize(630, 486));
    const Qt::WindowFlags flags = window->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
}

// The places in twips as the window's description gives them, written here
// rather than taken from the layout table they check.
TEST_F(WindowTest, ControlsStandAtTheirPlaces) {
    // Left and top count from the corner of the control's parent, as QWidget::geometry() does, so
    // controls inside a frame have small figures although the frame stands far to the right.
    struct Twips {
        int left, top, width, height;
    };
    const std::pair<const char*, Twips> places[] = {
        {"ComboPort", {5880, 180, 1575, 315}},
        {"FrameControls", {5880, 600, 3255, 6075}},
        {"TextBuffer", {7560, 180, 1335, 315}},
        {"CommandIbuffCount", {8880, 180, 375, 315}},
        {"FrameControl", {2760, 4380, 2895, 2295}},
        {"FrameMotion", {120, 4380, 2535, 2295}},
        {"PictureBoard", {120, 180, 5535, 4125}},
        {"TextData", {120, 180, 5535, 4095}},
        {"LabelTimer", {120, 6720, 5535, 315}},
        {"CommandEcodeOn", {1680, 300, 1455, 495}},
        {"CommandEcodeOff", {1680, 780, 1455, 495}},
        {"CommandReadReg", {1680, 1500, 1455, 495}},
        {"CommandWriteReg", {1680, 1980, 1455, 495}},
        {"TextReg", {120, 1680, 495, 285}},
        {"Label1", {720, 1740, 615, 255}},
        {"TextBuff", {120, 2160, 495, 285}},
        {"Label2", {720, 2220, 615, 255}},
        {"CommandSingleScan", {1680, 2700, 1455, 495}},
        {"CheckDetail", {120, 2880, 1215, 375}},
        {"CommandScanOn", {1680, 3240, 1455, 495}},
        {"CheckTrack", {120, 3420, 1335, 375}},
        {"CommandScanOff", {1680, 3720, 1455, 495}},
        {"CommandResetBoard", {960, 3900, 615, 315}},
        {"TextScaleImmage", {240, 3915, 735, 270}},
        {"Label3", {120, 3960, 135, 195}},
        {"CommandFrame", {1680, 4440, 1455, 495}},
        {"PictureTest", {120, 4620, 1020, 1020}},
        {"CommandScanFrameOn", {1680, 4980, 1455, 495}},
        {"CommandScanFrameOff", {1680, 5460, 1455, 495}},
        {"LabelNumFrame", {120, 5700, 975, 255}},
    };
    // 15 twips make a pixel at 96 dots per inch.
    const auto px = [](Twips t) {
        // Each figure in the table is a multiple of 15, so the whole-number division loses
        // nothing: ComboPort's 5880, 180, 1575, 315 become 392, 12, 105, 21.
        return QRect(t.left / 15, t.top / 15, t.width / 15, t.height / 15);
    };
    for (const auto& [name, twips] : places) {
        QWidget* w = control(name);
        // Stops the test at a name that is not found, before the pointer is used.
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->geometry(), px(twips)) << name;
    }
    // Pixel figures as the layout gives them, for a few controls.
    EXPECT_EQ(control("ComboPort")->geometry(), QRect(392, 12, 105, 21));
    EXPECT_EQ(control("PictureBoard")->geometry(), QRect(8, 12, 369, 275));
    EXPECT_EQ(control("TextData")->geometry(), QRect(8, 12, 369, 273));
    EXPECT_EQ(control("PictureTest")->geometry(), QRect(8, 308, 68, 68));
    // The label in the graph is placed from the drawable area's corner.
    EXPECT_EQ(control("LabelXY")->geometry(), QRect(8 + 2, 256 + 2, 201, 13));
}

TEST_F(WindowTest, BitPanelRowsStandTopToBottomFromBit0) {
    for (int i = 0; i < 8; ++i) {
        // Rows are 240 twips apart and start at 240, which is 16 pixels for both: bit 0 stands at
        // 16, bit 1 at 32 and bit 7 at 128. The rows of both frames share these heights.
        const int top = (240 + 240 * i) / 15;
        EXPECT_EQ(control(QStringLiteral("CommandChangeControl_%1").arg(i))->geometry(),
                  QRect(8, top, 17, 13));
        EXPECT_EQ(control(QStringLiteral("LabelBitControl_%1").arg(i))->geometry(),
                  QRect(32, top, 9, 17));
        EXPECT_EQ(control(QStringLiteral("LabelControl_%1").arg(i))->geometry(),
                  QRect(48, top, 137, 17));
        EXPECT_EQ(control(QStringLiteral("LabelBitMotion_%1").arg(i))->geometry(),
                  QRect(8, top, 9, 17));
        EXPECT_EQ(control(QStringLiteral("LabelMotion_%1").arg(i))->geometry(),
                  QRect(24, top, 137, 17));
        // Geometry counts from the parent, so the same figures would fit in either frame; the
        // parent's name settles which one holds the row.
        EXPECT_EQ(
            control(QStringLiteral("CommandChangeControl_%1").arg(i))->parentWidget()->objectName(),
            "FrameControl");
        EXPECT_EQ(control(QStringLiteral("LabelBitMotion_%1").arg(i))->parentWidget()->objectName(),
                  "FrameMotion");
    }
    EXPECT_EQ(control<QLabel>("LabelMotion_0")->text(), "Bit0 - Resolution (0=400, 1=800)");
    EXPECT_EQ(control<QLabel>("LabelMotion_7")->text(), "Bit7 - Motion");
    EXPECT_EQ(control<QLabel>("LabelControl_0")->text(), "Bit0 - SleepMode");
    EXPECT_EQ(control<QLabel>("LabelControl_6")->text(), "Bit6 - Led Mode");
    const QPalette blue = control<QLabel>("LabelBitControl_3")->palette();
    EXPECT_EQ(blue.color(QPalette::WindowText), QColor(0, 0, 128));
    EXPECT_TRUE(control<QLabel>("LabelBitMotion_3")->font().bold());
}

TEST_F(WindowTest, PictureBoxesDrawExactlyTheirCanvasesAndTheGraphCoversTheDataPanel) {
    // The inside must match the canvas to the pixel, or the picture would be cut or leave a
    // margin. The box itself is 68 wide, 2 pixels of frame on each side more than the 64.
    EXPECT_EQ(control<PictureBox>("PictureTest")->drawableSize(), QSize(64, 64));
    EXPECT_EQ(control<PictureBox>("PictureTest")->contentsRect().size(), QSize(64, 64));
    EXPECT_EQ(control<PictureBox>("PictureBoard")->drawableSize(), QSize(365, 271));
    EXPECT_EQ(control<PictureBox>("PictureBoard")->contentsRect().size(), QSize(365, 271));

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QWidget* board = control("PictureBoard");
    QWidget* data = control("TextData");
    // The graph starts hidden, and childAt() passes over hidden children, so it has to be shown
    // before asking what lies on top.
    board->show();
    // Both boxes have their corner at 8,12 and the same width, and the graph is 2 pixels taller,
    // so even the panel's outermost corners must lie under it.
    for (const QPoint p :
         {data->geometry().topLeft(), data->geometry().bottomRight(), data->geometry().center()}) {
        QWidget* top = window->childAt(p);
        ASSERT_NE(top, nullptr);
        // The topmost widget may also be a child of the graph, such as its caption label.
        EXPECT_TRUE(top == board || board->isAncestorOf(top)) << p.x() << "," << p.y();
    }
}

TEST_F(WindowTest, StartsAsAUserExpects) {
    window->show();
    window->activateWindow();
    // The application has a focus widget only while one of its windows is active, so the focus can
    // be checked only after this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(QApplication::focusWidget(), control("ComboPort"));

    auto* combo = control<QComboBox>("ComboPort");
    EXPECT_EQ(combo->currentIndex(), -1);
    EXPECT_TRUE(combo->isEnabled());
    ASSERT_EQ(combo->count(), 8);
    // The data of an entry is the port number, one more than its index: index 0 is Comm1 with data
    // 1.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(combo->itemText(i), QStringLiteral("Comm%1").arg(i + 1));
        EXPECT_EQ(combo->itemData(i).toInt(), i + 1);
    }
    EXPECT_FALSE(combo->isEditable());
    EXPECT_FALSE(control("FrameControls")->isEnabled());
    // The button is never disabled by itself here; in Qt a child of a disabled widget counts as
    // disabled too.
    EXPECT_FALSE(control("CommandReadReg")->isEnabled())
        << "everything in the panel ignores the user";
    // isHidden() asks whether the widget itself is hidden. Unlike a check for not being visible,
    // it does not depend on whether its parents are shown.
    EXPECT_TRUE(control("FrameMotion")->isHidden());
    EXPECT_TRUE(control("FrameControl")->isHidden());
    EXPECT_TRUE(control("PictureBoard")->isHidden());
    EXPECT_FALSE(control<QCheckBox>("CheckDetail")->isChecked());
    EXPECT_FALSE(control<QCheckBox>("CheckTrack")->isChecked());
    EXPECT_EQ(control<QLineEdit>("TextReg")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("TextBuff")->text(), "0");
    EXPECT_EQ(control<QLineEdit>("TextScaleImmage")->text(), "100");
    EXPECT_EQ(control<QLabel>("LabelTimer")->text(), "");
    EXPECT_EQ(control<QLabel>("LabelNumFrame")->text(), "");
    EXPECT_EQ(control<QLineEdit>("TextBuffer")->text(), "");
    EXPECT_EQ(control<DataPanel>("TextData")->text(), "");
    EXPECT_EQ(control<QLabel>("LabelXY")->text(), "X = 000000   Y = 000000");
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(control<QLabel>(QStringLiteral("LabelBitMotion_%1").arg(i))->text(), "0");
        EXPECT_EQ(control<QLabel>(QStringLiteral("LabelBitControl_%1").arg(i))->text(), "0");
    }
    EXPECT_FALSE(comm->isopen());
    const ConsoleState& s = window->console().state();
    EXPECT_FALSE(s.ScanActive);
    EXPECT_FALSE(s.ScanContinuous);
    EXPECT_FALSE(s.FramePending);
    EXPECT_EQ(s.FrameCount, 0);
    // Taken while the panel is disabled, yet the normal (active) shade.
    EXPECT_EQ(s.NormalBackColor, control<QPushButton>("CommandEcodeOn")
                                     ->palette()
                                     .color(QPalette::Active, QPalette::Button));
}

TEST_F(WindowTest, CaptionsAndLimitsOfTheControlPanel) {
    const std::pair<const char*, const char*> captions[] = {
        {"CommandEcodeOn", "Encoder On"},
        {"CommandEcodeOff", "Encoder Off"},
        {"CommandReadReg", "Read SPI Reg"},
        {"CommandWriteReg", "Write SPI Reg"},
        {"CommandSingleScan", "Scan SPI Regs"},
        {"CommandScanOn", "Scan SPI On"},
        {"CommandScanOff", "Scan SPI Off"},
        {"CommandResetBoard", "Reset"},
        {"CommandFrame", "Frame"},
        {"CommandScanFrameOn", "Scan Frame On"},
        {"CommandScanFrameOff", "Scan Frame Off"},
        {"CommandIbuffCount", ""},
    };
    for (const auto& [name, caption] : captions)
        EXPECT_EQ(control<QPushButton>(name)->text(), caption) << name;
    EXPECT_EQ(control<QCheckBox>("CheckDetail")->text(), "Scan Details");
    EXPECT_EQ(control<QCheckBox>("CheckTrack")->text(), "Graph Track");
    EXPECT_EQ(control<QLabel>("Label1")->text(), "Address");
    EXPECT_EQ(control<QLabel>("Label2")->text(), "Data");
    EXPECT_EQ(control<QLabel>("Label3")->text(), "x");
    EXPECT_EQ(control<QGroupBox>("FrameMotion")->title(), "Motion Register");
    EXPECT_EQ(control<QGroupBox>("FrameControl")->title(), "Control Register");

    // The limits are tried out as well as read: of the nine digits the register boxes keep 123 and
    // the scale box 12345.
    for (const auto& [name, limit] :
         {std::pair{"TextReg", 3}, std::pair{"TextBuff", 3}, std::pair{"TextScaleImmage", 5}}) {
        auto* box = control<QLineEdit>(name);
        EXPECT_EQ(box->maxLength(), limit) << name;
        // The alignment also carries a vertical part, so it is masked before the comparison.
        EXPECT_EQ(box->alignment() & Qt::AlignHCenter, Qt::AlignHCenter) << name;
        box->setText("123456789");
        EXPECT_EQ(box->text().size(), limit) << name;
    }
    EXPECT_EQ(control<QLineEdit>("TextBuffer")->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(WindowTest, TheDataPanelAndBitLabelsUseAFixedPitchFont) {
    for (const char* name :
         {"TextData", "LabelBitMotion_0", "LabelControl_0", "LabelXY", "TextReg"}) {
        // QFontInfo describes the font really in use, which can differ from the one asked for when
        // that is not installed. The pixel sizes below are read from the request itself.
        const QFontInfo info(control(name)->font());
        EXPECT_TRUE(info.fixedPitch()) << name << " got " << info.family().toStdString();
    }
    EXPECT_EQ(control("TextData")->font().pixelSize(), 11);
    EXPECT_EQ(control("TextReg")->font().pixelSize(), 13);
}

TEST_F(WindowTest, TextBoxesTheUserCannotTypeIntoStillSelectAndCopy) {
    auto* buffer = control<QLineEdit>("TextBuffer");
    auto* data = control<DataPanel>("TextData");
    EXPECT_TRUE(buffer->isReadOnly());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Read-only stops the user's typing, not the program: setText() still works, and the keys sent
    // below leave the text as it is.
    buffer->setText("12");
    buffer->setFocus();
    QTest::keyClicks(buffer, "99");
    EXPECT_EQ(buffer->text(), "12");
    buffer->selectAll();
    EXPECT_EQ(buffer->selectedText(), "12");
    data->setFocus();
    // The keys go to the viewport, the inner widget that shows the panel's contents.
    QTest::keyClicks(data->viewport(), "typed");
    EXPECT_EQ(data->text(), "");
    data->replace("line\r\n");
    QTest::keyClick(data, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(data, Qt::Key_C, Qt::ControlModifier);
    // The line end has to come back as \r\n, just as it was put in.
    EXPECT_EQ(QApplication::clipboard()->text(), "line\r\n");
}

TEST_F(WindowTest, AClickOnTheTimerLineEmptiesIt) {
    auto* label = control<QLabel>("LabelTimer");
    label->setText("Operation Time = 3 ms");
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(label->text(), "");
    // A click on a line that is already empty changes nothing.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(label->text(), "");
}

TEST_F(WindowTest, OnlyALeftClickOnTheTimerLineEmptiesIt) {
    auto* label = control<QLabel>("LabelTimer");
    const QString shown = "Operation Time = 3 ms";
    // The three incomplete clicks below share this one text, which is not set again in between, so
    // emptying it at any of them would fail that check and the ones after it.
    label->setText(shown);
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_EQ(label->text(), shown) << "another button";
    QTest::mouseRelease(label, Qt::LeftButton);
    EXPECT_EQ(label->text(), shown) << "a release of a press made elsewhere";
    QTest::mousePress(label, Qt::LeftButton);
    // The release lands 20 pixels to the right of the label's edge, which makes the press an
    // abandoned one.
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(label->width() + 20, 5));
    EXPECT_EQ(label->text(), shown) << "dragged off before the release";
    // A full click still works after the abandoned press, so the label must not be left waiting
    // for a release.
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(label->text(), "");
}

TEST_F(WindowTest, AFailedChoiceShowsOneModalAttentionBox) {
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Set before the choice is made, so that the opening it leads to fails with this reason.
    comm->refuseOpen = {OpenFailure::NotFound, "/dev/ttyUSB4", "No such file or directory"};
    auto* combo = control<QComboBox>("ComboPort");
    combo->setCurrentIndex(4);
    // Setting the index from code does not send activated(), which Qt keeps for a choice by the
    // user, so the test sends it. Index 4 is the entry Comm5.
    emit combo->activated(4);
    ASSERT_TRUE(waitFor([] { return !test::shownMessageBoxes().isEmpty(); }));
    const QList<QMessageBox*> boxes = test::shownMessageBoxes();
    ASSERT_EQ(boxes.size(), 1);
    QMessageBox* box = boxes.first();
    EXPECT_EQ(box->windowTitle(), "Attention!");
    EXPECT_EQ(box->text(), "Selected Comm Port Not Available");
    EXPECT_EQ(box->icon(), QMessageBox::Information);
    EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
    EXPECT_TRUE(box->isModal());
    EXPECT_TRUE(box->informativeText().contains("/dev/ttyUSB4"));
    // The failed entry does not stay selected: the list goes back to no choice, as at start-up.
    EXPECT_EQ(combo->currentIndex(), -1);
    box->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(waitFor([] { return test::shownMessageBoxes().isEmpty(); }));
    EXPECT_TRUE(combo->isEnabled());
    // The panel is disabled at start-up, but after a failed choice and the closing of its box it
    // is enabled, although the port did not open.
    EXPECT_TRUE(control("FrameControls")->isEnabled());
}

// What the input buffer lost is found where the waiting count is, without
// a log and without a caption of the window changing.
TEST_F(WindowTest, TheWaitingCountsTooltipTellsWhatTheFullBufferLost) {
    auto* box = control<QLineEdit>("TextBuffer");
    auto* button = control<QPushButton>("CommandIbuffCount");
    EXPECT_TRUE(box->toolTip().contains("0 bytes (0 whole replies or lines)"))
        << box->toolTip().toStdString();
    // Opens the line directly instead of through the port list, so no part of choosing a port runs
    // first.
    ASSERT_TRUE(comm->setIsopen(true).ok());
    window->console().operations().CommandScanOnClick();
    // The scan command must be finished before the flood arrives, so that the bytes come in as
    // streamed replies.
    ASSERT_TRUE(waitFor([&] { return !window->console().operations().busy(); }));
    // Two buffers' worth at once, as a host that stalled behind a network
    // port gets them.
    comm->arriveNow(QByteArray(15 * 4400, '\x56'));
    // The starting tooltip already has the same wording with zeros, so the wait also demands that
    // the zeros are gone.
    ASSERT_TRUE(waitFor([&] {
        return box->toolTip().contains("whole replies or lines)") &&
               !box->toolTip().contains("0 bytes (0 whole");
    }));
    // Only whole replies of 15 bytes are kept: 32000 / 15 gives 2133 of them, or 31995 bytes. Of
    // the 66000 that arrived, 34005 are lost, which is 2267 replies. Dividing before multiplying
    // is what drops the 5 bytes of room left over.
    const qint64 lost = 15 * 4400 - 15 * (32000 / 15);
    EXPECT_TRUE(box->toolTip().contains(
        QStringLiteral("%1 bytes (%2 whole replies or lines)").arg(lost).arg(lost / 15)))
        << box->toolTip().toStdString();
    EXPECT_EQ(button->toolTip(), box->toolTip());
    EXPECT_EQ(box->text(), "") << "the box itself says nothing until clicked";
}

TEST_F(WindowTest, ClosingTheWindowTellsTheBoardToStopStreaming) {
    ASSERT_TRUE(comm->setIsopen(true).ok());
    window->console().operations().CommandScanOnClick();
    // Forgets what the scan command wrote, so that the exact comparison below sees only the bytes
    // sent by closing.
    comm->written.clear();
    window->close();
    EXPECT_EQ(comm->written, QByteArray("\x30\x32\x30\x35"));
}

TEST_F(WindowTest, ADoubleClickOnTheDataPanelEmptiesItButKeepsTheUnfinishedEncoderLine) {
    auto* data = control<DataPanel>("TextData");
    ASSERT_TRUE(comm->setIsopen(true).ok());
    window->console().operations().CommandEcodeOnClick();
    ASSERT_TRUE(waitFor([&] { return !window->console().operations().busy(); }));
    // One whole line and the start of another arrive together; only the whole one may reach the
    // panel.
    comm->feed("first\nhalf a li");
    ASSERT_TRUE(waitFor([&] {
        // The timer's handler is called by hand on every try, so the test does not depend on when
        // the timer itself fires.
        window->console().TimerUpdCommTimer();
        return data->text() == "first\n";
    }));
    QTest::mouseDClick(data->viewport(), Qt::LeftButton);
    EXPECT_EQ(data->text(), "");
    // The unfinished part is kept in the console and not in the panel, which is why emptying the
    // panel cannot take it away.
    EXPECT_EQ(window->console().LineCarry(), "half a li");
    // The rest completes what was carried: "half a li" and "ne" come out as one line, and the line
    // shown before the double click does not return.
    comm->feed("ne\n");
    ASSERT_TRUE(waitFor([&] {
        window->console().TimerUpdCommTimer();
        return data->text() == "half a line\n";
    }));
}

TEST_F(WindowTest, ADoubleClickOnTheGraphLeavesTheDataPanelAlone) {
    auto* data = control<DataPanel>("TextData");
    data->replace("report\r\n");
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Both calls are needed: the check box cannot be used while the frame around it is disabled,
    // as it is until a port has been chosen.
    control<QCheckBox>("CheckTrack")->setEnabled(true);
    window->findChild<QWidget*>("FrameControls")->setEnabled(true);
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    ASSERT_FALSE(control("PictureBoard")->isHidden());
    // The point lies in the area the two boxes share, so the panel is directly beneath it, and it
    // is well above the caption label.
    QTest::mouseDClick(control("PictureBoard"), Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(data->text(), "report\r\n");
}

// A plain test without the fixture, because the ports have to be mapped before the window is made.
TEST(PortList, EachEntryShowsItsDeviceAsATooltipOnceTheWindowIsShown) {
    veltrane::test::mapPort(3, "/dev/ttyUSB9");
    veltrane::test::mapPort(8, "/tmp/board");
    // The line is handed over as a unique_ptr, so it belongs to the window from here on.
    Veltrane window(std::make_unique<MemoryComm>());
    auto* combo = window.findChild<QComboBox*>("ComboPort");
    EXPECT_TRUE(combo->itemData(2, Qt::ToolTipRole).toString().isEmpty())
        << "nothing is looked up before the window shows";
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The tooltips may come some time after the window is shown, so the test waits for one.
    // Entries count from 0 and ports from 1: port 3 is item 2 and port 8 is item 7.
    EXPECT_TRUE(waitFor([&] { return !combo->itemData(2, Qt::ToolTipRole).isNull(); }));
    veltrane::test::mapPorts();
    EXPECT_EQ(combo->itemData(2, Qt::ToolTipRole).toString(), "/dev/ttyUSB9");
    EXPECT_EQ(combo->itemData(7, Qt::ToolTipRole).toString(), "/tmp/board");
    // These ports were not mapped by the test, so only the presence of a tooltip is checked and
    // not its text.
    for (int i : {0, 1, 3, 4, 5, 6})
        EXPECT_FALSE(combo->itemData(i, Qt::ToolTipRole).toString().isEmpty()) << i;
}
