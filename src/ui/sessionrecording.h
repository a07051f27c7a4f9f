#pragma once

#include "link/sessionrecorder.h"

#include <QIcon>
#include <QObject>
#include <QString>

class QWidget;

namespace veltrane {

class Notice;
class SerialControl;

// The window's recording of its session, only on the user's word: every
// byte through the serial control, both ways, from the moment it starts or
// from the next open, into a capture file. While it runs the window's icon
// carries a red dot, so the user can see that it does without a caption or
// text of the window changing. It stops on the user's word, when the port
// goes away and when the window closes, and the file is then complete. A
// file that cannot be written says so once, in the console's box, naming
// the file and the reason.
class SessionRecording : public QObject {
    Q_OBJECT

public:
    SessionRecording(QWidget& window, SerialControl& comm, Notice& notice,
                     QObject* parent = nullptr);
    ~SessionRecording() override;

    // Starts recording into `path`; false when the box was shown instead.
    bool start(const QString& path);
    void stop();

    bool recording() const { return recorder_.recording(); }
    QString path() const { return recorder_.path(); }

    // The window's icon while a recording runs: the icon it had, with a red dot.
    static QIcon recordingIcon(const QIcon& icon);

    // Its entries in the data panel's and the graph's menus.
    static const QString kRecordSession;
    static const QString kStopRecording;

signals:
    // A recording started or ended.
    void changed(bool recording);

private:
    void ended();
    void showFailure(const QString& path, const QString& reason);

    QWidget& window_;
    Notice& notice_;
    SessionRecorder recorder_;
    QIcon normalIcon_;
};

} // namespace veltrane
