#pragma once

#include <QFlags>
#include <QKeySequence>
#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class QAction;
class QIODevice;
class QImage;
class QMenu;
class QPoint;
class QWidget;

namespace veltrane {

class DataPanel;
class Notice;
class PictureBox;

// The context menus that the window's entries go into.
enum class MenuPlace : unsigned {
    DataPanel = 1u << 0,    // the data panel's own menu
    FramePicture = 1u << 1, // the pixel frame's picture
    TrackPicture = 1u << 2, // the track graph, which covers the data panel while shown
};
Q_DECLARE_FLAGS(MenuPlaces, MenuPlace)
Q_DECLARE_OPERATORS_FOR_FLAGS(MenuPlaces)

// One entry that the window adds to its context menus besides the saves.
struct MenuEntry {
    QString caption;
    MenuPlaces places;
    std::function<void()> run;
    // Reaches the entry from any control of the window; none when empty.
    QKeySequence shortcut = {};
    // Asked each time a menu opens and before the shortcut runs: the entry
    // is greyed out, and its key does nothing, while this says false. Always
    // available when empty.
    std::function<bool()> available = {};
};

// The window's context menus, and saving from them, only when the user asks:
// a right-click on a picture box offers "Copy Image" and "Save Image…", and
// the data panel's own menu gains "Save Text…". A file is written through a
// file of its own that takes the name only when whole, so a failed save
// leaves nothing behind; the failure is shown in the console's box, naming
// the file and the reason.
//
// After the saves come the window's further entries (addEntry()), in the
// order they were added, in each menu their row names. Each is one action of
// the window: its key works from whichever control has the focus, and the
// menus show it beside the caption.
class SaveMenus : public QObject {
    Q_OBJECT

public:
    // Asks the user for the file to save to and calls `chosen` with it (not
    // at all when the user cancels). By default a save dialog that does not
    // wait inside the handler that opens it.
    using ChooseFile =
        std::function<void(QWidget* parent, const QString& caption, const QString& suggested,
                           const QString& filter, std::function<void(const QString&)> chosen)>;

    SaveMenus(QWidget& window, Notice& notice, QObject* parent = nullptr);

    void attachPicture(PictureBox& box, MenuPlace place, const QString& suggestedName);
    void attachPanel(DataPanel& panel, const QString& suggestedName);

    // Adds an entry after those added before; gives the window's action for it.
    QAction* addEntry(MenuEntry entry);

    // For tests: another way to pick the file.
    void setChooseFile(ChooseFile choose) { choose_ = std::move(choose); }
    // Asks for a file as the menus do, for saves from elsewhere in the console.
    void chooseFile(QWidget* parent, const QString& caption, const QString& suggested,
                    const QString& filter, std::function<void(const QString&)> chosen) {
        choose_(parent, caption, suggested, filter, std::move(chosen));
    }

    // The saves themselves; false when the box was shown.
    bool saveImage(const QImage& image, const QString& path);
    bool saveText(const QString& text, const QString& path);
    // Writes whatever `write` puts into the file: it gives false, with the
    // reason when the file itself did not fail, when it could not.
    using Writer = std::function<bool(QIODevice& file, QString& reason)>;
    bool saveWith(const QString& path, const Writer& write);

    static const QString kCopyImage;
    static const QString kSaveImage;
    static const QString kSaveText;

private:
    void pictureMenu(PictureBox& box, MenuPlace place, const QPoint& at);
    void panelMenu(DataPanel& panel, const QPoint& at);
    void addEntries(QMenu& menu, MenuPlace place);
    void failed(const QString& path, const QString& reason);

    struct Entry {
        QAction* action;
        MenuPlaces places;
        std::function<bool()> available;
    };

    QWidget& window_;
    Notice& notice_;
    ChooseFile choose_;
    std::vector<Entry> entries_;
};

} // namespace veltrane
