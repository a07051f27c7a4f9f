#pragma once

#include "imaging/canvasimage.h"

#include <QColor>
#include <QString>

#include <array>
#include <functional>

namespace veltrane {

class Canvas;

// What the console core reads and changes of the window, in the window's own
// terms. The window implements each for its controls; tests implement them
// in memory. Nothing here knows a widget.

// A label's caption or a box's text.
class TextView {
public:
    virtual ~TextView() = default;
    virtual QString text() const = 0;
    virtual void setText(const QString& text) = 0;
};

// A box the user types a number into. When its text cannot be taken, the box
// gets the focus with its text selected, so the user can type it again.
class EntryView : public TextView {
public:
    virtual void selectForCorrection() = 0;
};

// A button that can show a back colour.
class ColourView {
public:
    virtual ~ColourView() = default;
    virtual QColor backColor() const = 0;
    virtual void setBackColor(const QColor& colour) = 0;
};

// A check box.
class CheckView {
public:
    virtual ~CheckView() = default;
    virtual bool isChecked() const = 0;
};

// A frame or a picture box: shown or hidden, enabled or disabled (which
// disables every control inside it).
class PaneView {
public:
    virtual ~PaneView() = default;
    // The control's own visible flag, which holds even while the window itself
    // is not on the screen.
    virtual bool isVisible() const = 0;
    virtual void setVisible(bool visible) = 0;
    virtual void setEnabled(bool enabled) = 0;
};

// A picture box with a persistent image the size of its drawable area.
class PictureView : public PaneView {
public:
    // Puts the canvas 1:1 into the image and repaints it; while the box is
    // hidden the picture shows when it is shown.
    virtual void showCanvas(const Canvas& canvas) = 0;
    // The same for one area of a canvas that was shown whole before and has
    // changed since only there.
    virtual void showCanvasPart(const Canvas& canvas, CanvasArea area) = 0;
};

// The data panel: the report replaces its text, encoder lines go in front.
class PanelView {
public:
    virtual ~PanelView() = default;
    virtual void replace(const QString& text) = 0;
    virtual void prepend(const QString& block) = 0;
    virtual void clear() = 0;
};

// The port list: eight entries with their port numbers, a selection, a
// tooltip per entry.
class PortListView {
public:
    virtual ~PortListView() = default;
    virtual int count() const = 0;
    virtual int portAt(int index) const = 0;
    virtual int currentIndex() const = 0;
    // -1 clears the selection; a change made here raises no choice.
    virtual void setCurrentIndex(int index) = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual void setToolTip(int index, const QString& text) = 0;
};

// The console's one message box: modal, titled "Attention!", an information
// icon and an OK button. It does not wait inside the handler that shows it;
// `dismissed` runs once the user has closed it.
class Notice {
public:
    virtual ~Notice() = default;
    virtual void show(const QString& text, const QString& detail,
                      std::function<void()> dismissed) = 0;
};

inline const QString kNoticeTitle = QStringLiteral("Attention!");

// One panel column of bit labels, member i showing bit i.
using BitViews = std::array<TextView*, 8>;

} // namespace veltrane
