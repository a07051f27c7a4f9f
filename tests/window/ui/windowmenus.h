#pragma once

// Reaching the window's context menus as a user does (a right-click, the
// menu that opens, its entries, a click on one of them), and the window
// over the in-memory line with its save dialog replaced by a function that
// names the file.

#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
#include "ui/savemenus.h"
#include "ui/veltrane.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrane::test {

// The right-click, as the window system delivers it.
inline void rightClick(QWidget* target, QPoint at = {10, 10}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
    QApplication::sendEvent(target, &event);
}

inline QMenu* shownMenu() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
            return menu;
    return nullptr;
}

inline void closeShownMenu() {
    if (QMenu* menu = shownMenu())
        menu->close();
    waitFor([] { return shownMenu() == nullptr; });
}

// The captions of the menu's entries, separators left out.
inline QStringList entries(QMenu* menu) {
    QStringList texts;
    for (QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text();
    return texts;
}

// A click on the entry, as the user picks it; the menu closes.
inline void choose(QMenu* menu, const QString& entry) {
    ASSERT_NE(menu, nullptr);
    for (QAction* action : menu->actions())
        if (action->text() == entry) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
            ASSERT_TRUE(waitFor([] { return shownMenu() == nullptr; }));
            return;
        }
    ADD_FAILURE() << "no entry " << entry.toStdString();
}

// The window shown and active, saving into a directory of its own: the next
// file the dialog "chooses" is `nextFile` (none: the user cancels), and
// `asked` keeps each dialog's caption and suggested name.
class WindowWithMenus : public ::testing::Test, protected MemoryWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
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
        closeShownMenu();
    }

    // The port is open and the control panel enabled, as after a choice.
    void choosePort() {
        ASSERT_TRUE(comm->setIsopen(true).ok());
        control("FrameControls")->setEnabled(true);
    }
    // Runs the event loop until no operation waits for the line any more:
    // the board answers once the request is out.
    bool idle() {
        return waitFor([this] { return !window->console().operations().busy(); });
    }
    QStringList filesHere() const {
        return QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    QTemporaryDir dir;
    QString nextFile;
    QStringList asked;
};

} // namespace veltrane::test
