#pragma once

#include <QRect>
#include <QScrollBar>

#include <functional>
#include <optional>

namespace veltrane {

// The data panel's scroll bar. Every line put in front changes the scroll
// bar's range, and a plain scroll bar repaints at each change; but once the
// text is a few pages long, the handle keeps its place and size to the
// pixel. This one repaints only when the handle or the arrows would look
// different.
class PanelScrollBar : public QScrollBar {
    Q_OBJECT

public:
    // `beforeUse` runs before the user's press or wheel acts on the bar.
    PanelScrollBar(QWidget* parent, std::function<void()> beforeUse);

    // The next change repaints, whatever it is.
    void forgetLook();

    // Whether the bar, at its top, would look as it was last painted with
    // any range from `maximum` up: the handle is already as small as it
    // gets. Once found, the answer holds until the bar's size or page step
    // changes.
    bool looksTheSameFrom(int maximum);

protected:
    bool event(QEvent* event) override;
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Look {
        QRect handle;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };
    Look look() const;

    struct SameFrom {
        int maximum;
        int pageStep;
    };

    std::function<void()> beforeUse_;
    std::optional<Look> painted_;
    std::optional<SameFrom> sameFrom_;
};

} // namespace veltrane
