#include "widgets/panelframe.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>

namespace veltrane {

PanelFrame::PanelFrame(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent, backgroundIsOneColour());
}

bool PanelFrame::backgroundIsOneColour() const {
    const QBrush& brush = palette().brush(QPalette::Window);
    return brush.style() == Qt::SolidPattern && brush.isOpaque();
}

void PanelFrame::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange)
        setAttribute(Qt::WA_OpaquePaintEvent, backgroundIsOneColour());
    QGroupBox::changeEvent(event);
}

bool PanelFrame::lookIsCurrent(const QStyleOptionGroupBox& option) const {
    return !look_.isNull() && look_.devicePixelRatio() == devicePixelRatioF() &&
           drawn_.rect == option.rect && drawn_.state == option.state &&
           drawn_.text == option.text && drawn_.palette == option.palette &&
           drawn_.subControls == option.subControls &&
           drawn_.activeSubControls == option.activeSubControls &&
           drawn_.features == option.features && drawn_.textAlignment == option.textAlignment &&
           drawn_.direction == option.direction && drawn_.lineWidth == option.lineWidth &&
           drawn_.midLineWidth == option.midLineWidth && drawnFont_ == font() &&
           drawn_.styleObject == option.styleObject;
}

void PanelFrame::drawLook() {
    lookAsked_ = false;
    if (!backgroundIsOneColour())
        return;
    // As Qt paints it: the window's background beneath, then the box's own
    // paint, through Qt's own rendering of the box (a painter of our own on
    // the picture blends the frame's edges a shade apart).
    const qreal ratio = devicePixelRatioF();
    look_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    look_.setDevicePixelRatio(ratio);
    QPainter painter(&look_);
    painter.fillRect(rect(), palette().brush(QPalette::Window));
    drawingLook_ = true;
    render(&painter, QPoint(), QRegion(), RenderFlags());
    drawingLook_ = false;
    initStyleOption(&drawn_);
    drawnFont_ = font();
    update();
}

void PanelFrame::paintEvent(QPaintEvent* event) {
    if (drawingLook_ || !backgroundIsOneColour()) {
        QGroupBox::paintEvent(event);
        return;
    }
    QStyleOptionGroupBox option;
    initStyleOption(&option);
    if (!lookIsCurrent(option)) {
        // Painted as a plain group box over its background this once; the
        // picture is drawn afresh outside the paint, which cannot render.
        {
            QPainter background(this);
            background.fillRect(event->rect(), palette().brush(QPalette::Window));
        }
        QGroupBox::paintEvent(event);
        if (!lookAsked_) {
            lookAsked_ = true;
            QMetaObject::invokeMethod(this, &PanelFrame::drawLook, Qt::QueuedConnection);
        }
        return;
    }
    QPainter painter(this);
    for (const QRect& part : event->region())
        painter.drawImage(part, look_,
                          QRectF(QPointF(part.topLeft()) * look_.devicePixelRatio(),
                                 QSizeF(part.size()) * look_.devicePixelRatio()));
}

} // namespace veltrane
