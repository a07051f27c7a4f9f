#pragma once

#include "documentdisposer.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QString>

class QMimeData;
class QKeyEvent;
class QMouseEvent;
class QTextCursor;
class QTextDocument;

namespace veltrane {

// The data panel: shows the scan report, or the encoder lines newest first.
// The user can select and copy but not edit. Lines wrap at the panel's width
// (there is no horizontal scroll bar); the vertical scroll bar is always
// there.
//
// The panel gives back exactly the characters put in (text(), copying): the
// report's CR LF, the encoder's lone LF and a CR inside a line included. A
// lone CR shows as a line break, like CR LF and LF.
//
// Fill it only through replace() and prepend(): setPlainText() and the like
// would lose the line ends, and cost time in proportion to what the panel
// held before.
//
// The work after a change is what the eye can tell: with the view at the
// top, the lines already shown are moved down on the screen and only the new
// ones are laid out and painted; the scroll bar is repainted only when its
// handle or arrows look different. A panel that cannot be seen (hidden, its
// window not exposed, or covered by the widget given to setCoveredBy())
// keeps its text exact but paints nothing until it can be seen again.
//
// The board's text is plain Latin: in a fixed-pitch font, as the console
// gives it, the panel skips the shaping that scripts such as Arabic need
// (QFont::PreferNoShaping). Latin text looks the same to the pixel, and
// laying out and painting a line costs about 30 % less. A proportional font
// keeps its shaping, which also gives it its kerning.
class DataPanel : public QPlainTextEdit {
    Q_OBJECT

public:
    // An encoder run keeps at most this many lines; the oldest, at the
    // bottom, go first.
    static constexpr int kMaxLines = 20000;

    explicit DataPanel(QWidget* parent = nullptr);
    ~DataPanel() override;

    // Replaces everything the panel held with `text` and shows its top. The
    // cost does not grow with what the panel held: a big old text is set
    // aside and freed a slice at a time after this returns.
    void replace(const QString& text);

    // Puts `block` in front of the present text, then drops the oldest lines
    // beyond kMaxLines. The present text is neither copied nor laid out
    // again, so the cost does not depend on how much the panel holds. A view
    // at the top stays at the top, with the newest line; a view scrolled down
    // keeps showing the same lines.
    void prepend(const QString& block);

    // The panel's text, exactly as it was put in.
    QString text() const;

    // Lines held: a final line end does not start another line.
    int lineCount() const;

    // Whether the text of earlier replacements is still being freed.
    bool isDisposing() const { return !disposer_.idle(); }

    // `cover`, a sibling laid over the panel, hides it whenever `cover` is
    // shown (the track graph over the text). Null: nothing covers it.
    void setCoveredBy(QWidget* cover);

    // Whether the user can see the panel now: shown, in an exposed window,
    // not covered.
    bool canBeSeen() const;

public slots:
    // Empties the panel, as quickly as replace().
    void clear();

signals:
    // A double click on the text. The panel does nothing else with it (no
    // word selection): the window decides what a double click means.
    void doubleClicked();

protected:
    // Copying and dragging give the exact characters of the selection.
    QMimeData* createMimeDataFromSelection() const override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Up to this many lines, emptying the panel in place takes no longer than
    // freeing one slice of a bigger one.
    static constexpr int kReplaceInPlaceLines = DocumentDisposer::kSliceLines;

    QTextDocument* newDocument();
    // Has the text's font skip shaping where the script does not need it.
    void preferNoShaping();
    void insertAtStart(QTextDocument* doc, const QString& text);
    void dropOldest();
    QString exactText(int from, int to) const;
    // Where the view must stand after lines were put in front: its top on
    // the line that was there before.
    void keepView(int topNumber, int lineInTop, int added);
    // Brings the scroll bar and the view up to the text after changes made
    // while the panel could not be seen.
    void catchUp();
    // Works out the scroll bar's range if it was left behind.
    void settleRange();

    DocumentDisposer disposer_;
    QPointer<QWidget> cover_;
    // Changes were made while the panel could not be seen: the scroll bar's
    // range and the picture are behind the text.
    bool stale_ = false;
    // While stale: the view's top line, as block number and line within it,
    // or -1 for the top of the text.
    int staleTop_ = -1;
    int staleLine_ = 0;
    // The scroll bar's range was not worked out after the last lines came
    // (see prepend()).
    bool rangeBehind_ = false;
};

} // namespace veltrane
