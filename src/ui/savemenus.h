#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QImage;
class QPoint;
class QWidget;

namespace veltrane {

class DataPanel;
class Notice;
class PictureBox;

// Saving from the window, only when the user asks: a right-click on a
// picture box offers "Copy Image" and "Save Image…", and the data panel's
// own menu gains "Save Text…". A file is written through a file of its own
// that takes the name only when whole, so a failed save leaves nothing
// behind; the failure is shown in the console's box, naming the file and
// the reason.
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

    void attachPicture(PictureBox& box, const QString& suggestedName);
    void attachPanel(DataPanel& panel, const QString& suggestedName);

    // For tests: another way to pick the file.
    void setChooseFile(ChooseFile choose) { choose_ = std::move(choose); }

    // The saves themselves; false when the box was shown.
    bool saveImage(const QImage& image, const QString& path);
    bool saveText(const QString& text, const QString& path);

    static const QString kCopyImage;
    static const QString kSaveImage;
    static const QString kSaveText;

private:
    void pictureMenu(PictureBox& box, const QPoint& at);
    void panelMenu(DataPanel& panel, const QPoint& at);
    void failed(const QString& path, const QString& reason);

    QWidget& window_;
    Notice& notice_;
    ChooseFile choose_;
};

} // namespace veltrane
