/*
 * Paints a flat-coloured button and a one-pixel line, and lets other code act just before a list
 * opens or when a widget gets a chosen event.
 */
#include "controls.h"

#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>

namespace veltrane {

void GraphicalButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // The order matters: the fill must cover the inside of the bevel, and the label comes last
    // because the fill would hide its text.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    // The face inside the bevel takes the back colour, flat.
    const QRect face = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    painter.fillRect(face, palette().color(QPalette::Button));
    painter.drawControl(QStyle::CE_PushButtonLabel, option);
}

LineControl::LineControl(int x1, int x2, int y, QWidget* parent) : QWidget(parent) {
    // Both end points belong to the line, hence the + 1: from 8 to 208 is 201 pixels.
    setGeometry(x1, y, x2 - x1 + 1, 1);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LineControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Disabled, QPalette::WindowText));
}

void PortList::showPopup() {
    emit aboutToShowPopup();
    QComboBox::showPopup();
}

namespace {

class EventHook : public QObject {
public:
    EventHook(QEvent::Type type, std::function<void()> handler, QObject* parent)
        : QObject(parent), type_(type), handler_(std::move(handler)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            handler_();
        return false;
    }

private:
    QEvent::Type type_;
    std::function<void()> handler_;
};

} // namespace

void onEvent(QWidget& watched, QEvent::Type type, std::function<void()> handler) {
    // The watched widget owns the hook and deletes it with itself, so whatever the handler
    // captures must stay valid that long.
    watched.installEventFilter(new EventHook(type, std::move(handler), &watched));
}

} // namespace veltrane
