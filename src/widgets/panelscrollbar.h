#pragma once

#include <QRect>
#include <QScrollBar>
#include <QStyle>

#include <optional>

namespace veltrane {

// The data panel's scroll bar. Every line put in front changes its range,
// and a plain scroll bar repaints at each change; but once the text is a
// few pages long, most changes leave it looking the same to the pixel. This
// one repaints only when what the style draws it from has changed: where
// each of its parts is, worked out for the range, value and page step it
// has now, and their states.
class PanelScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit PanelScrollBar(QWidget* parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // What a paint of the bar is drawn from, but for the numbers that serve
    // only to place its parts.
    struct Look {
        QRect rect;
        QStyle::State state;
        QStyle::SubControls active;
        QRect parts[6];
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look& other) const;
    };
    Look look() const;

    // What the last paint of the whole bar drew.
    std::optional<Look> painted_;
};

} // namespace veltrane
