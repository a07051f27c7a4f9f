#include "bench/support/consolerig.h"

#include "tests/support/portenvironment.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

namespace veltrane::bench {

ConsoleRig::ConsoleRig(std::unique_ptr<SerialControl> comm, const QString& device) {
    test::mapPorts(device.isEmpty() ? QStringList() : QStringList{device});
    window_ = std::make_unique<Veltrane>(std::move(comm));
    window_->show();
    settle(50);
}

ConsoleRig::~ConsoleRig() {
    // Closing runs the window's own shut-down: the board is told to stop.
    window_->close();
    settle(20);
}

DataPanel& ConsoleRig::TextData() {
    return *window_->findChild<DataPanel*>(QStringLiteral("TextData"));
}

void ConsoleRig::click(const char* name) {
    window_->findChild<QAbstractButton*>(QString::fromLatin1(name))->click();
    // A request after a stream waits for the line to go quiet: the click is
    // done once its request is out, as a user sees it.
    waitUntil([this] { return !console().operations().busy(); }, 5000);
}

void ConsoleRig::setText(const char* name, const QString& text) {
    window_->findChild<QLineEdit*>(QString::fromLatin1(name))->setText(text);
}

bool ConsoleRig::chooseComm1() {
    auto* combo = window_->findChild<QComboBox*>(QStringLiteral("ComboPort"));
    combo->setCurrentIndex(0);
    // Qt sends activated only for a user's choice, not for setCurrentIndex(), so it is raised
    // here.
    emit combo->activated(0);
    return comm().isopen();
}

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool waitUntil(const std::function<bool()>& done, int ms) {
    if (done())
        return true;
    QEventLoop loop;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    look.start(2);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    // Asked again, because the loop also ends on the timeout.
    return done();
}

} // namespace veltrane::bench
