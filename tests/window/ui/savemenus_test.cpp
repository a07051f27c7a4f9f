// Saving from the window: the picture boxes' right-click menu, the data
// panel's "Save Text…", and the box a failed save shows. On the offscreen
// platform; the save dialog is replaced by a function that names the file.
#include "tests/support/goldens.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
#include "tests/window/ui/windowmenus.h"
#include "tests/window/widgets/drawable.h"
#include "ui/savemenus.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

// Saves and copies pictures and text through the right-click menus of the console's window and
// compares the result with what the control shows. A test sets nextFile, right-clicks a control,
// chooses an entry by its text, then reads back the file, the clipboard or the message box. The
// port comes first wherever PictureTest is used, as its menu does not open before that.
// WindowEntries builds on this fixture to add entries to the same menus and watch where they
// appear and when they run.
class SaveFromWindow : public WindowWithMenus {
protected:
    // A frame through the console, so PictureTest shows a known picture.
    void showFrame() {
        // The frame is asked for first and fed only when the line is idle, so that the bytes
        // arrive as the answer to this command. The last wait is for the counter to read 1, which
        // suits the first frame of a window.
        window->console().operations().CommandFrameClick();
        ASSERT_TRUE(idle());
        QByteArray frame(256, '\0');
        for (int n = 0; n < 256; ++n)
            frame[n] = static_cast<char>(n & 0x3F);
        comm->feed(frame);
        ASSERT_TRUE(waitFor([&] { return text("LabelNumFrame") == "1"; }));
    }
};

TEST_F(SaveFromWindow, PicturesOfferCopyThenSave) {
    choosePort();
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    for (const char* name : {"PictureTest", "PictureBoard"}) {
        SCOPED_TRACE(name);
        rightClick(control(name));
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList items = entries(menu);
        // Guards the comparison of the first two entries; more may follow them, which this test
        // leaves open.
        ASSERT_GE(items.size(), 2);
        EXPECT_EQ(items.mid(0, 2), (QStringList{"Copy Image", "Save Image…"}));
        menu->close();
        // The menu must be gone before the next right-click, or shownMenu() could still find the
        // old one.
        ASSERT_TRUE(waitFor([] { return shownMenu() == nullptr; }));
    }
}

// The window's further entries: each row shows in the menus it names, after
// the saves and in the order added, and runs from its entry and its key.
class WindowEntries : public SaveFromWindow {
protected:
    // The order matters: the base class sets up first, then the port and the track box make the
    // pictures' menus available, and only then are the entries noted, before a test adds its own.
    void SetUp() override {
        SaveFromWindow::SetUp();
        choosePort();
        QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
        before = {{"TextData", entriesOf(control<DataPanel>("TextData")->viewport())},
                  {"PictureTest", entriesOf(control("PictureTest"))},
                  {"PictureBoard", entriesOf(control("PictureBoard"))}};
    }
    // The entries of the menu that a right-click on `target` opens, closed again.
    QStringList entriesOf(QWidget* target) {
        rightClick(target);
        QMenu* menu = shownMenu();
        // Stays empty when no menu opens, so a missing menu shows up as a difference between lists
        // and not as a crash.
        QStringList items;
        if (menu) {
            items = entries(menu);
            menu->close();
            waitFor([] { return shownMenu() == nullptr; });
        }
        return items;
    }
    // Maps a menu's name to the widget to click. For the data panel that is the viewport, where a
    // scroll area receives its mouse events.
    QWidget* target(const QString& name) {
        return name == "TextData" ? control<DataPanel>("TextData")->viewport() : control(name);
    }

    // What each menu held before the test added anything, by control name. Tests compare against
    // this, so they need not know the window's own entries.
    QMap<QString, QStringList> before;
    // The entries that ran, in order; each action appends its own mark.
    QStringList ran;
};

TEST_F(WindowEntries, EachRowShowsInTheMenusItNamesAfterTheSaves) {
    auto& menus = window->saveMenus();
    // Places combine as flags, so one entry can go into several menus. The overlapping choices
    // here put two of the three entries in each menu.
    menus.addEntry({"Panel and track", MenuPlace::DataPanel | MenuPlace::TrackPicture,
                    [this] { ran << "Panel and track"; }});
    menus.addEntry({"Frame only", MenuPlace::FramePicture, [this] { ran << "Frame only"; }});
    menus.addEntry({"Everywhere",
                    MenuPlace::DataPanel | MenuPlace::FramePicture | MenuPlace::TrackPicture,
                    [this] { ran << "Everywhere"; }});
    // The lists follow the order of the addEntry() calls. PictureTest, for example, skips the
    // first entry and gets "Frame only" and then "Everywhere".
    const struct {
        const char* menu;
        QStringList added;
    } cases[] = {
        {"TextData", {"Panel and track", "Everywhere"}},
        {"PictureTest", {"Frame only", "Everywhere"}},
        {"PictureBoard", {"Panel and track", "Everywhere"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        // Comparing with the old list plus the added one checks three things at once: the old
        // entries are kept, the new ones come last, and their order holds.
        EXPECT_EQ(entriesOf(target(c.menu)), before[c.menu] + c.added);
    }
    EXPECT_TRUE(ran.isEmpty()) << "opening a menu runs nothing";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.menu);
        rightClick(target(c.menu));
        // The last added entry is "Everywhere" in all three cases. Taking one mark and finding the
        // list empty afterwards shows that the action ran exactly once.
        choose(shownMenu(), c.added.last());
        EXPECT_EQ(ran.takeLast(), "Everywhere");
        EXPECT_TRUE(ran.isEmpty());
    }
}

TEST_F(WindowEntries, AnUnavailableEntryIsGreyedAndItsKeyDoesNothing) {
    // Captured by reference, so the loop can change the answer after the entry was added. The menu
    // has to ask again each time; an answer kept from the first round would fail the second.
    bool available = false;
    window->saveMenus().addEntry({"Sometimes", MenuPlace::TrackPicture, [this] { ran << "run"; },
                                  QKeySequence(Qt::CTRL | Qt::Key_J),
                                  [&available] { return available; }});
    for (const bool now : {false, true}) {
        SCOPED_TRACE(now ? "available" : "unavailable");
        available = now;
        rightClick(control("PictureBoard"));
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        // The entry was added last, so it is the last action in the menu.
        QAction* entry = menu->actions().last();
        EXPECT_EQ(entry->text(), "Sometimes");
        EXPECT_EQ(entry->isEnabled(), now);
        EXPECT_EQ(entry->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_J)) << "shown beside it";
        menu->close();
        ASSERT_TRUE(waitFor([] { return shownMenu() == nullptr; }));
        // The key, after the menu showed the entry greyed or not.
        control("ComboPort")->setFocus();
        QTest::keyClick(control("ComboPort"), Qt::Key_J, Qt::ControlModifier);
        // Checked in both rounds: the key must respect the same condition as the menu, doing
        // nothing while unavailable and running once when available.
        EXPECT_EQ(ran, now ? QStringList{"run"} : QStringList{});
        ran.clear();
    }
}

TEST_F(SaveFromWindow, TheFramePicturesMenuWorksOnceAPortIsChosen) {
    rightClick(control("PictureTest"));
    // A menu that must not appear gives nothing to wait for, so the test lets some time pass
    // before it looks.
    settle(20);
    EXPECT_EQ(shownMenu(), nullptr) << "the control panel is disabled";
    choosePort();
    rightClick(control("PictureTest"));
    EXPECT_NE(shownMenu(), nullptr);
}

TEST_F(SaveFromWindow, CopyImagePutsTheDrawableAreaOnTheClipboard) {
    choosePort();
    showFrame();
    auto* box = control<PictureBox>("PictureTest");
    rightClick(box);
    choose(shownMenu(), "Copy Image");
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied.size(), QSize(64, 64));
    // Compares with the area inside the box's border, in the same pixel format, so the border must
    // not be part of the copy.
    EXPECT_TRUE(samePicture(copied, drawableOf(*box)));
    // The top-left sensor pixel (column 0, row 15) is grey 15.
    EXPECT_EQ(copied.pixel(0, 0), qRgb(15, 15, 15));
}

TEST_F(SaveFromWindow, SaveImageWritesThePictureAsPng) {
    choosePort();
    showFrame();
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    struct Case {
        const char* box;
        QSize size;
        const char* suggested;
    };
    // The sizes are those of the drawable areas without the border, and each picture has a
    // suggested file name of its own.
    for (const Case& c : {Case{"PictureTest", {64, 64}, "frame.png"},
                          Case{"PictureBoard", {365, 271}, "track.png"}}) {
        SCOPED_TRACE(c.box);
        auto* box = control<PictureBox>(c.box);
        // Set anew for each case, before the menu entry brings up the dialog.
        nextFile = dir.filePath(QString::fromLatin1(c.suggested));
        rightClick(box);
        choose(shownMenu(), "Save Image…");
        // The note holds the dialog's title, a colon and the file name, so this checks which save
        // was asked for.
        EXPECT_EQ(asked.takeLast(), QStringLiteral("Save Image:") + c.suggested);
        const QImage saved(nextFile, "PNG");
        ASSERT_FALSE(saved.isNull());
        EXPECT_EQ(saved.size(), c.size);
        // What the screen shows inside the border, the graph's caption too.
        EXPECT_TRUE(samePicture(saved.convertToFormat(QImage::Format_RGB32), drawableOf(*box)));
    }
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
}

TEST_F(SaveFromWindow, SaveTextWritesThePanelsCharactersOneByteEach) {
    auto* panel = control<DataPanel>("TextData");
    // Bytes above 0x7F show the encoding: 0xE9 must stay one byte, where UTF-8 would write two.
    // The length 18 counts the 17 characters and the literal's closing zero, so a zero byte has to
    // reach the file too.
    const QByteArray encoderText("ENC \xE9\x80\xFF 2\nENC 1\r\n", 18);
    for (const QByteArray& bytes : {QByteArray(kEdgeCaseReport), encoderText}) {
        // Latin-1 maps each byte to the character of the same number, which is what lets the saved
        // file be compared byte for byte. The mixed line ends must come through unchanged as well.
        panel->replace(QString::fromLatin1(bytes));
        nextFile = dir.filePath("data.txt");
        rightClick(panel->viewport());
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList items = entries(menu);
        ASSERT_GT(items.size(), 1) << "the panel's own entries stay";
        // After them, before the window's further entries.
        EXPECT_EQ(items.mid(items.indexOf("Save Text…")),
                  (QStringList{"Save Text…", "Registers over time", "Record Session…",
                               "Stop Recording"}));
        choose(menu, "Save Text…");
        EXPECT_EQ(asked.takeLast(), "Save Text:data.txt");
        QFile saved(nextFile);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_EQ(saved.readAll(), bytes);
    }
}

TEST_F(SaveFromWindow, AFailedSaveNamesTheFileAndTheReasonAndLeavesNothing) {
    choosePort();
    showFrame();
    struct Case {
        const char* name;
        QString path;
        QWidget* target;
        const char* entry;
    };
    // Makes a folder where the third case wants its file, so that the save fails although the
    // path's parent exists.
    QDir(dir.path()).mkdir("taken");
    const Case cases[] = {
        {"image into a missing folder", dir.filePath("gone/frame.png"), control("PictureTest"),
         "Save Image…"},
        {"text into a missing folder", dir.filePath("gone/data.txt"),
         control<DataPanel>("TextData")->viewport(), "Save Text…"},
        {"image over a folder", dir.filePath("taken"), control("PictureTest"), "Save Image…"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nextFile = c.path;
        rightClick(c.target);
        choose(shownMenu(), c.entry);
        ASSERT_TRUE(waitFor([] { return !shownMessageBoxes().isEmpty(); }));
        QMessageBox* box = shownMessageBoxes().first();
        EXPECT_EQ(box->windowTitle(), "Attention!");
        EXPECT_TRUE(box->text().contains(QDir::toNativeSeparators(c.path)))
            << box->text().toStdString();
        EXPECT_FALSE(box->informativeText().isEmpty()) << "the reason";
        box->close();
        ASSERT_TRUE(waitFor([] { return shownMessageBoxes().isEmpty(); }));
        // The folder made above must be all there is: neither the missing folder nor a
        // half-written file may appear.
        EXPECT_EQ(filesHere(), QStringList{"taken"}) << "no partial file";
    }
}

TEST_F(SaveFromWindow, ACancelledDialogWritesNothing) {
    choosePort();
    showFrame();
    rightClick(control("PictureTest"));
    choose(shownMenu(), "Save Image…"); // the user cancels the dialog
    // As with a missing menu, there is nothing to wait for, so time is given for a file or a
    // message box to turn up before both are ruled out.
    settle(20);
    EXPECT_EQ(filesHere(), QStringList());
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
}

} // namespace
