#pragma once

#include "widgets/glyphcells.h"
#include "widgets/linedisposer.h"
#include "widgets/textlines.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPoint>
#include <QPointF>
#include <QPointer>
#include <QRawFont>
#include <QRegion>
#include <QString>

#include <array>
#include <optional>
#include <vector>

class QMenu;
class QTextOption;

namespace veltrane {

// The data panel: shows the scan report, or the encoder lines newest first.
// The user can select and copy but not edit. Lines wrap at the panel's width
// (there is no horizontal scroll bar); the vertical scroll bar is always
// there and moves a line at a time.
//
// The panel gives back exactly the characters put in (text(), copying): the
// report's CR LF, the encoder's lone LF and a CR inside a line included. A
// lone CR shows as a line break, like CR LF and LF.
//
// The panel keeps its lines in a plain list and lays out only the lines it
// shows, each as a plain text widget lays out a paragraph, so it looks the
// same to the pixel. The work after a change is what the eye can tell: with
// the view at the top, the lines already shown are moved down on the screen
// and only the new ones are laid out and painted (with the margin above and
// the line below them where a line may draw outside its rows, as an accent
// above a capital does); the scroll bar is repainted only when its handle or
// arrows look different. A panel that cannot be seen (hidden, its window not
// exposed, or covered by the widget given to setCoveredBy()) keeps its text
// exact but paints nothing until it can be seen again.
//
// The board's text is plain Latin: in a fixed-pitch font, as the console
// gives it, the panel skips the shaping that scripts such as Arabic need
// (QFont::PreferNoShaping). Latin text looks the same to the pixel, and
// laying out and painting a line costs less. A proportional font keeps its
// shaping, which also gives it its kerning. Where the panel fills its
// background with one colour and draws into a picture in memory, a plain row
// is put together from copies of the glyphs Qt drew before (GlyphCells),
// which gives the same pixels for less than blending each glyph again.
class DataPanel : public QAbstractScrollArea {
    Q_OBJECT

public:
    // An encoder run keeps at most this many lines; the oldest, at the
    // bottom, go first.
    static constexpr int kMaxLines = 20000;

    // A place in the text: a line (0 at the top) and a character in it (its
    // length: the end of the line, before the line end).
    struct Position {
        int line = 0;
        int column = 0;
        friend auto operator<=>(const Position&, const Position&) = default;
    };

    explicit DataPanel(QWidget* parent = nullptr);
    ~DataPanel() override;

    // Replaces everything the panel held with `text` and shows its top. The
    // cost does not grow with what the panel held: a big old text is set
    // aside and freed a slice at a time after this returns.
    void replace(const QString& text);

    // Puts `block` in front of the present text, then drops the oldest lines
    // beyond kMaxLines. A last line of `block` without a line end runs into
    // the present first line. The present lines are not touched, so the cost
    // does not depend on how much the panel holds. A view at the top stays
    // at the top, with the newest line; a view scrolled down keeps showing
    // the same lines.
    void prepend(const QString& block);

    // The panel's text, exactly as it was put in.
    QString text() const;

    // Lines held: a final line end does not start another line.
    int lineCount() const { return int(lines_.size()); }

    // The characters of line `index` (0 at the top) without its line end;
    // empty past the last line.
    QString line(int index) const;

    // The line shown at `point` in the viewport, or -1 where there is none.
    int lineAt(const QPoint& point) const;

    // The line at the top of the view.
    int topLine() const { return top_; }

    // How many plain rows paints have put together from copies of glyphs Qt
    // drew before, rather than had Qt draw (see GlyphCells).
    qint64 rowsCopied() const { return cells_.rowsCopied(); }

    // Whether the text of earlier replacements is still being freed.
    bool isDisposing() const { return !disposer_.idle(); }

    // `cover`, a sibling laid over the panel, hides it whenever `cover` is
    // shown (the track graph over the text). Null: nothing covers it.
    void setCoveredBy(QWidget* cover);

    // Whether the user can see the panel now: shown, in an exposed window,
    // not covered.
    bool canBeSeen() const;

    // Selection. The selected text is exact, line ends included where the
    // selection passes them.
    void select(Position anchor, Position end);
    bool hasSelection() const { return anchor_ != cursor_; }
    QString selectedText() const;

    // The panel's own context menu: Copy and Select All.
    QMenu* createStandardContextMenu(const QPoint& at = {});

public slots:
    // Empties the panel, as quickly as replace().
    void clear();
    void copy();
    void selectAll();

signals:
    // A double click on the text. The panel does nothing else with it (no
    // word selection): the window decides what a double click means.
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
    // Puts the lines of `text` in front of line 0; returns how many lines
    // were added (a last piece without a line end joins line 0).
    int insertAtStart(const QString& text);
    void dropOldest();

    // The space between the text and the panel's edges, as a plain text
    // widget leaves it.
    qreal margin() const;
    QTextOption textOption() const;
    // The font lines are laid out in: the panel's, without shaping where a
    // fixed-pitch font does not need it.
    QFont layoutFont() const;
    // Lays out `line` at the present width if it is not yet; gives its
    // height.
    qreal layOut(const TextLine& line) const;
    // The line's height, without laying it out where it is plain.
    qreal heightOf(const TextLine& line) const;
    // Whether `line` is plain: printable ASCII only, in one row of a
    // fixed-pitch font whose rows the panel has measured.
    bool isPlain(const TextLine& line) const;
    // Whether no pixel of `line` falls outside its own rows. Plain lines in
    // a font whose ASCII stays in its row do not reach out; any other line
    // may (an accent on a capital stands above the row), by at most
    // reachOutside_.
    bool staysInItsRows(const TextLine& line) const;
    // Measures one row of the layout font for plain lines.
    void measureRows();
    // Whether `text`, printable ASCII in the measured row, draws only inside
    // its row's pixels.
    bool drawsInsideItsRow(const QString& text);
    // Draws a plain line with its baseline's start at `at`: at once when
    // the row has no glyphs of its own, otherwise with the next
    // drawQueuedPlain().
    void drawPlain(QPainter& painter, const QString& text, QPointF at);
    // Draws the plain lines queued since the last call, in one glyph run.
    void drawQueuedPlain(QPainter& painter);
    // The picture a paint draws into, where plain rows can be put together
    // from copies of glyphs (GlyphCells), and where the viewport's (0, 0) is
    // in it; what the paint draws is the region painted inside clip.
    struct CellTarget {
        const QImage* picture;
        QPoint offset;
        const QRegion* painted;
        QRect clip;
    };
    std::optional<CellTarget> cellTarget(QPainter& painter, const QRegion& painted, QRect clip);
    // Draws plain line `index`, its row's top at `y`, from copies of its
    // glyphs; false where Qt must draw it.
    bool drawFromCells(QPainter& painter, int index, qreal y, const CellTarget& target);
    // Whether no other line in view draws into the rows of line `index`.
    bool aloneInItsRows(int index) const;
    // Has the panel fill its background itself where Qt would fill it with
    // one opaque colour.
    void settleBackground();
    // Whether the panel fills its background itself (one opaque colour).
    bool fillsItsBackground() const;
    // The brush Qt fills the viewport's background with.
    const QBrush& background() const;
    // Frees the layouts of lines far from the view.
    void trimLayouts();
    void forgetLayouts();

    // The top line furthest down: the last lines then fill the view.
    int maxTop() const;
    // Sets the scroll bar to the text and the view, without moving the view
    // by it.
    void updateScrollBar();
    // Works out the scroll bar's range if it was left behind.
    void settleRange();
    // Brings the scroll bar and the view up to the text after changes made
    // while the panel could not be seen.
    void catchUp();

    // Where the view shows its top line, and `line`, in viewport pixels
    // from the top (-1: not in view).
    qreal firstLineY() const;
    qreal lineY(int line) const;
    Position positionAt(const QPoint& point) const;
    QString exactText(Position from, Position to) const;
    // Moves the selection's moving end.
    void extendTo(Position at);
    // The selection as the X11 primary selection, where there is one.
    void offerSelection();

    TextLines lines_;
    LineDisposer disposer_;
    QPointer<QWidget> cover_;
    // The line at the top of the view; the scroll bar follows it.
    int top_ = 0;
    // The width lines are laid out for, and how many are laid out.
    int layoutWidth_ = -1;
    mutable int laidOut_ = 0;
    QFont layoutFont_;
    // One row of plain ASCII in the layout font, as a plain text widget
    // lays it out: its height, where its baseline falls, and each
    // character's advance. Zero height: lines are always laid out.
    qreal rowHeight_ = 0;
    qreal rowAscent_ = 0;
    qreal charAdvance_ = 0;
    // The glyph the row shows for each character from ' ' to '~', in the
    // font it takes them from; no font when the row does not draw one glyph
    // a character from a single font (plain lines are then drawn as text).
    QRawFont rowFont_;
    std::array<quint32, 0x7F - 0x20> rowGlyphs_{};
    // Whether the glyph has an outline: one without (the space) puts no
    // pixel anywhere, and is left out of what is drawn.
    std::array<bool, 0x7F - 0x20> rowInked_{};
    // Every glyph of the row draws inside the row's height.
    bool rowInkInside_ = false;
    // How far a line's pixels may reach past its rows, in pixels: a row of
    // the layout font.
    int reachOutside_ = 0;
    // The glyphs of the plain lines queued at a paint, and where they go.
    std::vector<quint32> paintGlyphs_;
    std::vector<QPointF> paintPositions_;
    GlyphCells cells_;
    // How many of the last lines fill the view, or -1 when not known.
    mutable int bottomPage_ = -1;
    // The scroll bar's range was not worked out after the oldest lines went
    // (see prepend()).
    bool rangeBehind_ = false;
    // The panel sets the scroll bar itself: its moves are not the user's.
    bool settingBar_ = false;
    // Changes were made while the panel could not be seen: the scroll bar
    // and the picture are behind the text.
    bool stale_ = false;
    // The selection runs from anchor_ to cursor_.
    Position anchor_;
    Position cursor_;
    bool selecting_ = false;
    // Scrolls while the mouse drags a selection past the view's edge.
    QBasicTimer dragScroll_;
    QPoint dragAt_;
};

} // namespace veltrane
