#pragma once

#include "widgets/linedisposer.h"
#include "widgets/linelayout.h"
#include "widgets/paneltext.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

class QMenu;

namespace veltrane {

// The data panel: shows the scan report, or the encoder lines newest first.
// The user can select and copy but not edit. The keys, the wheel, the
// scroll bar and a triple click do what they do in a read-only text box;
// Ctrl+Home and Ctrl+End go to the ends of the text as well. Lines wrap at
// the panel's width (there is no horizontal scroll bar); the vertical scroll
// bar is always there and moves a line at a time.
//
// The panel gives back exactly the characters put in (text(), copying): the
// report's CR LF, the encoder's lone LF and a CR inside a line included. A
// lone CR shows as a line break, like CR LF and LF.
//
// The text and the selection are a PanelText. The lines are laid out and
// drawn as a plain text widget lays them out (LineLayout), so the panel
// looks the same to the pixel; a screen reader reads them as it reads a
// read-only text box (installPanelAccessible()). The panel itself takes the
// events and paints. The work after a change is what the eye can tell: with
// the view at the top, the lines already shown are moved down on the screen
// and only the new ones are laid out and painted (with the margin above and
// the line below them where a line may draw outside its rows, as an accent
// above a capital does); the scroll bar follows the text at every change
// but is repainted only when it looks different (PanelScrollBar). A panel
// under the widget given to setCoveredBy() paints nothing, its scroll bar
// included, and shows what it holds at once when uncovered.
class DataPanel : public QAbstractScrollArea {
    Q_OBJECT

public:
    // An encoder run keeps at most this many lines; the oldest, at the
    // bottom, go first.
    static constexpr int kMaxLines = 20000;

    using Position = TextPosition;

    explicit DataPanel(QWidget* parent = nullptr);
    ~DataPanel() override = default;

    // Replaces everything the panel held with `text` and shows its top. The
    // cost does not grow with what the panel held: a big old text is set
    // aside and freed a slice at a time after this returns. A text that
    // replaces one shown from its top is compared with what the screen
    // shows once the turn of the event loop is over, and only what differs
    // is painted: the reports of the records of one read, one after the
    // other, are compared once.
    void replace(const QString& text);

    // Puts `block` in front of the present text, then drops the oldest lines
    // beyond kMaxLines. A last line of `block` without a line end runs into
    // the present first line. The present lines are not touched, so the cost
    // does not depend on how much the panel holds. A view at the top stays
    // at the top, with the newest line; a view scrolled down keeps showing
    // the same lines.
    void prepend(const QString& block);

    // The panel's text, exactly as it was put in, and its selection.
    const PanelText& content() const { return text_; }
    QString text() const { return text_.text(); }
    // Lines held: a final line end does not start another line.
    int lineCount() const { return text_.lineCount(); }
    // The characters of line `index` (0 at the top) without its line end;
    // empty past the last line.
    QString line(int index) const { return text_.line(index); }

    // The line shown at `point` in the viewport, or -1 where there is none.
    int lineAt(const QPoint& point) const;
    // The place in the text nearest `point` in the viewport.
    Position positionAt(const QPoint& point) const;
    // Where the character at `at` is shown in the viewport; null where it
    // is not in view.
    QRect characterRect(Position at) const;
    // The line at the top of the view.
    int topLine() const { return top_; }

    // Whether the text of earlier replacements is still being freed.
    bool isDisposing() const { return !disposer_.idle(); }

    // `cover`, a sibling laid over the whole panel that paints all of its
    // own pixels, hides the panel whenever it is shown (the track graph over
    // the text). Null: nothing covers it.
    void setCoveredBy(QWidget* cover);

    // Whether the user can see the panel now: shown, in an exposed window,
    // not covered.
    bool canBeSeen() const;

    // Selection. The selected text is exact, line ends included where the
    // selection passes them.
    void select(Position anchor, Position end);
    bool hasSelection() const { return text_.hasSelection(); }
    QString selectedText() const { return text_.selectedText(); }

    // The panel's own context menu: Copy and Select All.
    QMenu* createStandardContextMenu(const QPoint& at = {});

public slots:
    // Empties the panel, as quickly as replace().
    void clear();
    void copy();
    void selectAll();

signals:
    // A double click on the text. The panel does nothing else with it (no
    // word selection): the window decides what a double click means. A
    // click right after it, a triple click, selects the line.
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Marks to be painted again what differs between the lines shown before
    // the reports that replaced them since and the lines now; nothing when
    // no report waits to be compared.
    void markChangedLines();
    void forgetShownLines();
    // After lines came in at the top of a view at the top: moves what was
    // shown down by the new lines' height and paints only what that leaves.
    void paintNewLinesAtTop(int added, bool endsWithLineEnd);
    // Sets the scroll bar to the text and the view, without moving the view
    // by it; the view keeps its top line where the text still reaches.
    void updateScrollBar();
    // The selection changed: shown again.
    void selectionChanged();
    // The selection as the X11 primary selection, where there is one.
    void offerSelection();
    // Has the panel fill its background itself where Qt would fill it with
    // one opaque colour.
    void settleBackground();
    bool fillsItsBackground() const;
    // The brush Qt fills the viewport's background with.
    const QBrush& background() const;

    PanelText text_;
    // While a report replaced the report shown, the lines shown then, until
    // markChangedLines() compares them with the newest.
    TextLines shown_;
    bool comparing_ = false;
    LineLayout layout_;
    LineDisposer disposer_;
    QPointer<QWidget> cover_;
    // The line at the top of the view; the scroll bar follows it.
    int top_ = 0;
    bool selecting_ = false;
    // Scrolls while the mouse drags a selection past the view's edge.
    QBasicTimer dragScroll_;
    QPoint dragAt_;
    // A press this soon after a double click, and near it, is a triple click.
    QBasicTimer tripleClick_;
    QPoint tripleClickAt_;
};

} // namespace veltrane
