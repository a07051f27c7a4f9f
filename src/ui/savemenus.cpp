#include "ui/savemenus.h"

#include "core/view.h"
#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QAction>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QSaveFile>

#include <utility>

namespace veltrane {

const QString SaveMenus::kCopyImage = QStringLiteral("Copy Image");
const QString SaveMenus::kSaveImage = QStringLiteral("Save Image…");
const QString SaveMenus::kSaveText = QStringLiteral("Save Text…");

namespace {

void saveDialog(QWidget* parent, const QString& caption, const QString& suggested,
                const QString& filter, std::function<void(const QString&)> chosen) {
    auto* dialog = new QFileDialog(parent, caption, QDir::current().filePath(suggested), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets the suggested one: with "frame.png" suggested, "shot" is
    // saved as "shot.png".
    dialog->setDefaultSuffix(QFileInfo(suggested).suffix());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // fileSelected comes only when the dialog is accepted, so a cancel never reaches the callback.
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, std::move(chosen));
    dialog->open();
}

// A menu that goes away by itself; shown without waiting for the choice.
void popUp(QMenu* menu, const QPoint& global) {
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(global);
}

} // namespace

// The window and the notice are kept as references and must outlive this object.
SaveMenus::SaveMenus(QWidget& window, Notice& notice, QObject* parent)
    : QObject(parent), window_(window), notice_(notice), choose_(saveDialog) {}

void SaveMenus::attachPicture(PictureBox& box, MenuPlace place, const QString& suggestedName) {
    box.setContextMenuPolicy(Qt::CustomContextMenu);
    box.setProperty("suggestedName", suggestedName);
    connect(&box, &QWidget::customContextMenuRequested, this,
            [this, &box, place](const QPoint& at) { pictureMenu(box, place, at); });
}

void SaveMenus::attachPanel(DataPanel& panel, const QString& suggestedName) {
    panel.setContextMenuPolicy(Qt::CustomContextMenu);
    panel.setProperty("suggestedName", suggestedName);
    connect(&panel, &QWidget::customContextMenuRequested, this,
            [this, &panel](const QPoint& at) { panelMenu(panel, at); });
}

QAction* SaveMenus::addEntry(MenuEntry entry) {
    auto* action = new QAction(entry.caption, &window_);
    action->setShortcut(entry.shortcut);
    // The window's own shortcut: it fires whichever of its controls has the
    // focus, as long as none of them takes the key for itself.
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run = entry.run, available = entry.available] {
        if (!available || available())
            run();
    });
    window_.addAction(action);
    entries_.push_back(Entry{action, entry.places, std::move(entry.available)});
    return action;
}

void SaveMenus::addEntries(QMenu& menu, MenuPlace place) {
    bool first = true;
    for (const Entry& entry : entries_) {
        if (!entry.places.testFlag(place))
            continue;
        if (std::exchange(first, false))
            menu.addSeparator();
        // A menu's own copy, so that greying it out here leaves the window's
        // key alone; it runs what the window's action runs.
        QAction* action = menu.addAction(entry.action->text());
        action->setShortcut(entry.action->shortcut());
        action->setEnabled(!entry.available || entry.available());
        connect(action, &QAction::triggered, entry.action, &QAction::trigger);
    }
}

void SaveMenus::pictureMenu(PictureBox& box, MenuPlace place, const QPoint& at) {
    auto* menu = new QMenu(&box);
    menu->setObjectName(QStringLiteral("PictureMenu"));
    // The picture as it is when the menu opens: a frame that arrives while
    // the user chooses does not change what is copied or saved.
    const QImage image = box.shownImage();
    menu->addAction(kCopyImage, this, [image] { QGuiApplication::clipboard()->setImage(image); });
    menu->addAction(kSaveImage, this, [this, image, &box] {
        choose_(&window_, QStringLiteral("Save Image"), box.property("suggestedName").toString(),
                QStringLiteral("PNG images (*.png)"),
                [this, image](const QString& path) { saveImage(image, path); });
    });
    addEntries(*menu, place);
    popUp(menu, box.mapToGlobal(at));
}

void SaveMenus::panelMenu(DataPanel& panel, const QPoint& at) {
    // The panel's own entries (Copy, Select All) stay; copying keeps the
    // exact characters.
    QMenu* menu = panel.createStandardContextMenu(at);
    menu->setObjectName(QStringLiteral("DataPanelMenu"));
    menu->addSeparator();
    const QString text = panel.text();
    menu->addAction(kSaveText, this, [this, text, &panel] {
        choose_(&window_, QStringLiteral("Save Text"), panel.property("suggestedName").toString(),
                QStringLiteral("Text files (*.txt);;All files (*)"),
                [this, text](const QString& path) { saveText(text, path); });
    });
    addEntries(*menu, MenuPlace::DataPanel);
    // A scroll area reports the place in its viewport.
    popUp(menu, panel.viewport()->mapToGlobal(at));
}

bool SaveMenus::saveWith(const QString& path, const Writer& write) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        failed(path, file.errorString());
        return false;
    }
    QString reason;
    if (!write(file, reason)) {
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
        file.cancelWriting();
        failed(path, reason);
        return false;
    }
    if (!file.commit()) {
        failed(path, file.errorString());
        return false;
    }
    return true;
}

bool SaveMenus::saveImage(const QImage& image, const QString& path) {
    return saveWith(path, [&image](QIODevice& file, QString& reason) {
        reason = QStringLiteral("the picture could not be written as PNG");
        return image.save(&file, "PNG");
    });
}

bool SaveMenus::saveText(const QString& text, const QString& path) {
    // One byte a character, as the characters came off the line: a saved
    // report is the report's bytes, CR LF included.
    const QByteArray bytes = text.toLatin1();
    return saveWith(
        path, [&bytes](QIODevice& file, QString&) { return file.write(bytes) == bytes.size(); });
}

void SaveMenus::failed(const QString& path, const QString& reason) {
    notice_.show(QStringLiteral("Could not save %1.").arg(QDir::toNativeSeparators(path)), reason,
                 nullptr);
}

} // namespace veltrane
