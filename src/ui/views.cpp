/*
 * Adapters that pass the console core's view calls on to Qt widgets. Live captions take a longer
 * path: LiveLabelText hands them to a shared TurnCaptions, which holds them in turn_ until a
 * queued endTurn writes them out, and its text() looks there before asking the label.
 */
#include "ui/views.h"

#include "widgets/datapanel.h"
#include "widgets/picturebox.h"

#include <QPalette>

#include <utility>

namespace veltrane {

void TurnCaptions::set(QLabel& label, const QString& text) {
    for (Turn& given : turn_)
        if (given.label == &label) {
            // Given "1", "2" and "3" in one turn, the label shows "1", then "3"; "2" is
            // overwritten here.
            given.waiting = text;
            return;
        }
    // Only a turn's first entry queues endTurn; that one call serves all its labels.
    if (turn_.empty())
        QMetaObject::invokeMethod(this, &TurnCaptions::endTurn, Qt::QueuedConnection);
    turn_.push_back({&label, std::nullopt});
    label.setText(text);
}

// The pointer leads into turn_, so it holds only until the next set or endTurn.
const QString* TurnCaptions::waiting(const QLabel& label) const {
    for (const Turn& given : turn_)
        if (given.label == &label)
            return given.waiting ? &*given.waiting : nullptr;
    return nullptr;
}

void TurnCaptions::endTurn() {
    // Emptied first, so a caption set during the loop starts a new turn.
    const std::vector<Turn> turn = std::exchange(turn_, {});
    for (const Turn& given : turn)
        if (given.label && given.waiting)
            given.label->setText(*given.waiting);
}

QString LiveLabelText::text() const {
    const QString* waiting = captions_.waiting(label_);
    return waiting ? *waiting : label_.text();
}

void BoxText::selectForCorrection() {
    box_.activateWindow();
    box_.setFocus(Qt::OtherFocusReason);
    box_.selectAll();
}

QColor ButtonColour::backColor() const {
    return button_.palette().color(QPalette::Active, QPalette::Button);
}

void ButtonColour::setBackColor(const QColor& colour) {
    QPalette palette = button_.palette();
    // With no group named, this sets every group, including the active one backColor reads.
    palette.setColor(QPalette::Button, colour);
    button_.setPalette(palette);
}

PictureBoxView::PictureBoxView(PictureBox& box) : box_(box) {}

// A box whose parent is hidden can still count as visible.
bool PictureBoxView::isVisible() const {
    return !box_.isHidden();
}

void PictureBoxView::setVisible(bool visible) {
    box_.setVisible(visible);
}

void PictureBoxView::setEnabled(bool enabled) {
    box_.setEnabled(enabled);
}

void PictureBoxView::showCanvas(const Canvas& canvas) {
    box_.showCanvas(canvas);
}

void PictureBoxView::showCanvasPart(const Canvas& canvas, CanvasArea area) {
    box_.showCanvasPart(canvas, area);
}

void DataPanelView::replace(const QString& text) {
    panel_.replace(text);
}

void DataPanelView::prepend(const QString& block) {
    panel_.prepend(block);
}

void DataPanelView::clear() {
    panel_.clear();
}

} // namespace veltrane
