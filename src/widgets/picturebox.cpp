#include "widgets/picturebox.h"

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
}

void PictureBox::showCanvas(const Canvas& canvas) {
    blitCanvas(canvas, image_);
    update();
}

QImage PictureBox::shownImage() {
    QImage shown(image_.size(), QImage::Format_RGB32);
    shown.setDevicePixelRatio(1);
    // The box's own paint puts the persistent image there; the children
    // follow over it.
    render(&shown, QPoint(), QRegion(contentsRect()));
    return shown;
}

void PictureBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.drawImage(contentsRect().topLeft(), image_);
    drawFrame(&painter);
}

} // namespace veltrane
