#include "widgets/panelscrollbar.h"

#include <QEvent>
#include <QStyle>
#include <QStyleOptionSlider>

#include <utility>

namespace veltrane {

PanelScrollBar::PanelScrollBar(QWidget* parent, std::function<void()> beforeUse)
    : QScrollBar(Qt::Vertical, parent), beforeUse_(std::move(beforeUse)) {}

void PanelScrollBar::forgetLook() {
    painted_.reset();
    sameFrom_.reset();
}

bool PanelScrollBar::looksTheSameFrom(int maximum) {
    if (!painted_ || value() != minimum() || !painted_->atMinimum || painted_->atMaximum)
        return false;
    if (sameFrom_ && pageStep() == sameFrom_->pageStep && maximum >= sameFrom_->maximum)
        return true;
    if (maximum - minimum() < 2)
        return false;
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.maximum = minimum() + (maximum - minimum()) / 2;
    const QRect handle =
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    if (handle != painted_->handle)
        return false;
    sameFrom_ = SameFrom{option.maximum, pageStep()};
    return true;
}

bool PanelScrollBar::event(QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
        beforeUse_();
    return QScrollBar::event(event);
}

void PanelScrollBar::sliderChange(SliderChange change) {
    if (change != SliderOrientationChange && painted_ && *painted_ == look())
        return;
    QScrollBar::sliderChange(change);
}

void PanelScrollBar::paintEvent(QPaintEvent* event) {
    painted_ = look();
    QScrollBar::paintEvent(event);
}

void PanelScrollBar::resizeEvent(QResizeEvent* event) {
    sameFrom_.reset();
    QScrollBar::resizeEvent(event);
}

PanelScrollBar::Look PanelScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return {
        style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this),
        value() == minimum(), value() == maximum()};
}

} // namespace veltrane
