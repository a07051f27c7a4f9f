#include "widgets/panelscrollbar.h"

#include <QPaintEvent>
#include <QStyleOptionSlider>

#include <algorithm>
#include <iterator>

namespace veltrane {

namespace {

constexpr QStyle::SubControl kParts[] = {
    QStyle::SC_ScrollBarSlider,  QStyle::SC_ScrollBarGroove,  QStyle::SC_ScrollBarAddLine,
    QStyle::SC_ScrollBarSubLine, QStyle::SC_ScrollBarAddPage, QStyle::SC_ScrollBarSubPage,
};

} // namespace

PanelScrollBar::PanelScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

bool PanelScrollBar::Look::operator==(const Look& other) const {
    return rect == other.rect && state == other.state && active == other.active &&
           std::equal(std::begin(parts), std::end(parts), std::begin(other.parts)) &&
           atMinimum == other.atMinimum && atMaximum == other.atMaximum;
}

PanelScrollBar::Look PanelScrollBar::look() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look look{option.rect,
              option.state,
              option.activeSubControls,
              {},
              option.sliderValue == option.minimum,
              option.sliderValue == option.maximum};
    for (size_t i = 0; i < std::size(kParts); ++i)
        look.parts[i] = style()->subControlRect(QStyle::CC_ScrollBar, &option, kParts[i], this);
    return look;
}

void PanelScrollBar::sliderChange(SliderChange change) {
    // A change of range, value or steps that leaves every part where it was
    // draws the same pixels again.
    if (change != SliderOrientationChange && painted_ && *painted_ == look())
        return;
    QScrollBar::sliderChange(change);
}

void PanelScrollBar::paintEvent(QPaintEvent* event) {
    if (QRegion(rect()).subtracted(event->region()).isEmpty())
        painted_ = look();
    else
        painted_.reset();
    QScrollBar::paintEvent(event);
}

} // namespace veltrane
