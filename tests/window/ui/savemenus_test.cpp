// Saving from the window: the picture boxes' right-click menu, the data
// panel's "Save Text…", and the box a failed save shows. On the offscreen
// platform; the save dialog is replaced by a function that names the file.
#include "tests/support/goldens.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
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
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace veltrane;
using namespace veltrane::test;

namespace {

class SaveFromWindow : public ::testing::Test, protected MemoryWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->saveMenus().setChooseFile([this](QWidget*, const QString& caption,
                                                 const QString& suggested, const QString&,
                                                 std::function<void(const QString&)> chosen) {
            asked << caption + ':' + suggested;
            if (!nextFile.isEmpty())
                chosen(nextFile);
        });
    }
    void TearDown() override {
        for (QMessageBox* box : shownMessageBoxes())
            box->close();
        if (QMenu* menu = shownMenu())
            menu->close();
    }

    // The port is open and the control panel enabled, as after a choice.
    void choosePort() {
        ASSERT_TRUE(comm->setIsopen(true).ok());
        control("FrameControls")->setEnabled(true);
    }
    // A frame through the console, so PictureTest shows a known picture.
    void showFrame() {
        window->console().operations().CommandFrameClick();
        // The board answers once the request is out.
        ASSERT_TRUE(waitFor([&] { return !window->console().operations().busy(); }));
        QByteArray frame(256, '\0');
        for (int n = 0; n < 256; ++n)
            frame[n] = static_cast<char>(n & 0x3F);
        comm->feed(frame);
        ASSERT_TRUE(waitFor([&] { return text("LabelNumFrame") == "1"; }));
    }
    // The right-click, as the window system delivers it.
    void rightClick(QWidget* target, QPoint at = {10, 10}) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
        QApplication::sendEvent(target, &event);
    }
    static QMenu* shownMenu() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                return menu;
        return nullptr;
    }
    static QStringList entries(QMenu* menu) {
        QStringList texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        return texts;
    }
    // A click on the entry, as the user picks it; the menu closes.
    static void choose(QMenu* menu, const QString& entry) {
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text() == entry) {
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                ASSERT_TRUE(waitFor([] { return shownMenu() == nullptr; }));
                return;
            }
        ADD_FAILURE() << "no entry " << entry.toStdString();
    }
    QStringList filesHere() const {
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    QTemporaryDir dir;
    QString nextFile;
    QStringList asked;
};

TEST_F(SaveFromWindow, PicturesOfferCopyThenSave) {
    choosePort();
    QTest::mouseClick(control<QCheckBox>("CheckTrack"), Qt::LeftButton);
    for (const char* name : {"PictureTest", "PictureBoard"}) {
        SCOPED_TRACE(name);
        rightClick(control(name));
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(entries(menu), (QStringList{"Copy Image", "Save Image…"}));
        menu->close();
        ASSERT_TRUE(waitFor([] { return shownMenu() == nullptr; }));
    }
}

TEST_F(SaveFromWindow, TheFramePicturesMenuWorksOnceAPortIsChosen) {
    rightClick(control("PictureTest"));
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
    for (const Case& c : {Case{"PictureTest", {64, 64}, "frame.png"},
                          Case{"PictureBoard", {365, 271}, "track.png"}}) {
        SCOPED_TRACE(c.box);
        auto* box = control<PictureBox>(c.box);
        nextFile = dir.filePath(QString::fromLatin1(c.suggested));
        rightClick(box);
        choose(shownMenu(), "Save Image…");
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
    const QByteArray encoderText("ENC \xE9\x80\xFF 2\nENC 1\r\n", 18);
    for (const QByteArray& bytes : {QByteArray(kEdgeCaseReport), encoderText}) {
        panel->replace(QString::fromLatin1(bytes));
        nextFile = dir.filePath("data.txt");
        rightClick(panel->viewport());
        QMenu* menu = shownMenu();
        ASSERT_NE(menu, nullptr);
        const QStringList items = entries(menu);
        ASSERT_GT(items.size(), 1) << "the panel's own entries stay";
        EXPECT_EQ(items.last(), "Save Text…");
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
        EXPECT_EQ(filesHere(), QStringList{"taken"}) << "no partial file";
    }
}

TEST_F(SaveFromWindow, ACancelledDialogWritesNothing) {
    choosePort();
    showFrame();
    rightClick(control("PictureTest"));
    choose(shownMenu(), "Save Image…"); // the user cancels the dialog
    settle(20);
    EXPECT_EQ(filesHere(), QStringList());
    EXPECT_TRUE(shownMessageBoxes().isEmpty());
}

} // namespace
