#include "ui/sessionrecording.h"

#include "core/view.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace veltrane {

const QString SessionRecording::kRecordSession = QStringLiteral("Record Session…");
const QString SessionRecording::kStopRecording = QStringLiteral("Stop Recording");

namespace {

// The red of the mode buttons while their mode runs.
const QColor kRecordingRed(255, 0, 0);

} // namespace

SessionRecording::SessionRecording(QWidget& window, SerialControl& comm, Notice& notice,
                                   QObject* parent)
    : QObject(parent), window_(window), notice_(notice),
      recorder_(comm, QStringLiteral("veltrane"), QStringLiteral(VELTRANE_VERSION)) {
    connect(&recorder_, &SessionRecorder::stopped, this, &SessionRecording::ended);
    // A write that failed ended the recording, cut short: the sign goes, and
    // the box says why.
    connect(&recorder_, &SessionRecorder::failed, this,
            [this](const QString& path, const QString& reason) {
                ended();
                showFailure(path, reason);
            });
}

SessionRecording::~SessionRecording() = default;

bool SessionRecording::start(const QString& path) {
    // A recording that runs ends first (ended() follows from the recorder).
    if (const std::optional<QString> reason = recorder_.start(path)) {
        showFailure(path, *reason);
        return false;
    }
    normalIcon_ = window_.windowIcon();
    window_.setWindowIcon(recordingIcon(normalIcon_));
    emit changed(true);
    return true;
}

void SessionRecording::stop() {
    recorder_.stop();
}

void SessionRecording::ended() {
    window_.setWindowIcon(normalIcon_);
    emit changed(false);
}

void SessionRecording::showFailure(const QString& path, const QString& reason) {
    notice_.show(
        QStringLiteral("Could not record the session to %1.").arg(QDir::toNativeSeparators(path)),
        reason, nullptr);
}

QIcon SessionRecording::recordingIcon(const QIcon& icon) {
    QIcon marked;
    for (const int side : {16, 22, 32, 48, 64}) {
        QPixmap pixmap = icon.isNull() ? QPixmap() : icon.pixmap(side, side);
        if (pixmap.isNull() || pixmap.width() != side) {
            QPixmap blank(side, side);
            blank.fill(Qt::transparent);
            if (!pixmap.isNull()) {
                QPainter p(&blank);
                p.drawPixmap(QRect(0, 0, side, side), pixmap);
            }
            pixmap = blank;
        }
        // A red light in the lower right corner, ringed in white so that it
        // shows on any icon and any panel.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal d = side * 0.5;
        const QRectF light(side - d - side * 0.02, side - d - side * 0.02, d, d);
        p.setPen(QPen(Qt::white, std::max(1.0, side / 16.0)));
        p.setBrush(kRecordingRed);
        p.drawEllipse(light);
        p.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

} // namespace veltrane
