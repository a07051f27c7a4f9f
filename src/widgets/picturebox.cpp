#include "widgets/picturebox.h"

#include <QPaintEvent>
#include <QPainter>

namespace veltrane {

PictureBox::PictureBox(QSize drawable, QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(kBorder);
    setFixedSize(drawable.width() + 2 * frameWidth(), drawable.height() + 2 * frameWidth());
    image_ = QImage(drawable, QImage::Format_RGB32);
    // The box is made inside a panel that starts disabled; its plain
    // background is the active shade all the same.
    image_.fill(palette().color(QPalette::Active, backgroundRole()));
    // The border and the image cover the whole box: what lies beneath (the
    // data panel under the track) is not painted for it.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::showCanvas(const Canvas& canvas) {
    blitCanvas(canvas, image_);
    update(contentsRect());
}

void PictureBox::showCanvasPart(const Canvas& canvas, CanvasArea area) {
    const QRect copied = blitCanvas(canvas, image_, area);
    if (!copied.isEmpty())
        update(copied.translated(contentsRect().topLeft()));
}

QImage PictureBox::shownImage() {
    QImage shown(image_.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(1);
    // The box's own paint puts the persistent image there; the children
    // follow over it.
    render(&shown, QPoint(), QRegion(contentsRect()));
    return shown;
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the parts asked for: track marks and a caption over the picture
    // are a few pixels of it.
    const QRect inside = contentsRect();
    for (const QRect& asked : event->region()) {
        const QRect part = asked & inside;
        if (!part.isEmpty())
            painter.drawImage(part, image_, part.translated(-inside.topLeft()));
    }
    if (!inside.contains(event->rect()))
        drawFrame(&painter);
}

} // namespace veltrane
