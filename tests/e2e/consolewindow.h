#pragma once

// The real console window on a real X server with the real serial control,
// for tests that go through the kernel's tty layer to a peer: the scripted
// PtyPeer or the board simulator, reached directly or through ser2net (see
// BoardLine).

#include "core/console.h"
#include "tests/support/boardline.h"
#include "tests/support/portenvironment.h"
#include "tests/support/wait.h"
#include "tests/support/windowprobe.h"
#include "tests/support/wirebytes.h"
#include "ui/registerplots.h"
#include "ui/veltrane.h"
#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace veltrane::test {

class ConsoleWindow : public WindowProbe {
public:
    // Comm<N> is mapped to each given device, in order, from Comm1; the
    // other entries to paths that do not exist.
    explicit ConsoleWindow(const QStringList& devices = {}) {
        mapPorts(devices);
        window = std::make_unique<Veltrane>();
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Each scenario runs once more with the registers' plot window open
        // beside the console, which must change nothing in it.
        if (qgetenv("VELTRANE_TEST_PLOTS") == "open") {
            window->showRegisterPlots();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window->registerPlots()));
            window->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
    }
    ~ConsoleWindow() {
        for (QMessageBox* box : shownMessageBoxes())
            box->done(QMessageBox::Ok);
    }

    // The user picks Comm<index + 1>; true when the port opened. A port on
    // another machine opens without blocking: this waits for its outcome.
    bool choose(int index) {
        pick(index);
        waitFor([&] { return !window->comm().openPending(); }, 10000);
        return window->comm().isopen();
    }
    // The user picks Comm<index + 1>, and the test goes on at once.
    void pick(int index) {
        auto* combo = control<QComboBox>("ComboPort");
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Waits for the one message box, checks it is the only one and closes it;
    // gives its text and detail.
    std::pair<QString, QString> dismissMessage() {
        if (!waitFor([] { return !shownMessageBoxes().isEmpty(); }))
            return {};
        settle(30);
        const QList<QMessageBox*> boxes = shownMessageBoxes();
        EXPECT_EQ(boxes.size(), 1);
        QMessageBox* box = boxes.first();
        const std::pair<QString, QString> said{box->text(), box->informativeText()};
        EXPECT_EQ(box->windowTitle(), "Attention!");
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        box->button(QMessageBox::Ok)->click();
        waitFor([] { return shownMessageBoxes().isEmpty(); });
        return said;
    }

    // What the screen shows in a picture box's drawable area.
    QImage screenPicture(const QString& name) {
        auto* box = control<PictureBox>(name);
        const QRect area = box->contentsRect();
        settle(50); // let the repaint reach the X server
        const QPoint at = box->mapTo(window.get(), area.topLeft());
        return window->screen()
            ->grabWindow(window->winId(), at.x(), at.y(), area.width(), area.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
};

} // namespace veltrane::test
