#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <optional>

namespace veltrane {

// The data panel's scroll bar. Every line put in front changes its range,
// and a plain scroll bar repaints at each change; but once the text is a
// few pages long, most changes leave it looking the same to the pixel. This
// one repaints only when what the style draws it from has changed: the
// style's options as at the last paint, with the range, value and page step
// the bar has now, which move only its handle. (Everything else the style
// draws from comes with a repaint of its own when it changes: the bar's
// size, palette, state, the part under the mouse.)
class PanelScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit PanelScrollBar(QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Where the handle is and whether the value is at either end: `option`
    // given the bar's present numbers.
    struct Look {
        QRect handle;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };
    Look lookWith(QStyleOptionSlider& option) const;

    // What the last paint of the whole bar was drawn from (its numbers are
    // set anew for each look), and how it looked; none before the first
    // such paint.
    QStyleOptionSlider painted_;
    std::optional<Look> paintedLook_;
};

} // namespace veltrane
