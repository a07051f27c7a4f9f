#include "datapanel.h"

#include "lineend.h"

#include <QFontInfo>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <optional>

namespace veltrane {

namespace {

LineEnd endOf(const QTextBlock& block) {
    return lineEndFromState(block.userState());
}

void setEnd(QTextBlock block, LineEnd end) {
    block.setUserState(static_cast<int>(end));
}

bool endsWithLineEnd(const QString& text) {
    return text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

// While the staled view stood on lines that were dropped since.
constexpr int kStaleBottom = INT_MAX;

// The panel's scroll bar. Every line put in front changes the scroll bar's
// range, and a plain scroll bar repaints at each change; but once the text is
// a few pages long, the handle keeps its place and size to the pixel. This
// one repaints only when the handle or the arrows would look different.
class PanelScrollBar : public QScrollBar {
public:
    // `beforeUse` runs before the user's press or wheel acts on the bar.
    PanelScrollBar(QWidget* parent, std::function<void()> beforeUse)
        : QScrollBar(Qt::Vertical, parent), beforeUse_(std::move(beforeUse)) {}

    // The next change repaints, whatever it is.
    void forgetLook() { painted_.reset(); }

    // Whether the bar, at its top, would look as it was last painted with
    // any range from half its present one up: the handle is already as
    // small as it gets.
    bool keepsLookAsRangeGrows() const {
        if (!painted_ || value() != minimum() || maximum() - minimum() < 2)
            return false;
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.maximum = minimum() + (maximum() - minimum()) / 2;
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        return painted_->atMinimum && !painted_->atMaximum && painted_->handle == handle;
    }

protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel)
            beforeUse_();
        return QScrollBar::event(event);
    }

    void sliderChange(SliderChange change) override {
        if (change != SliderOrientationChange && painted_ && *painted_ == look())
            return;
        QScrollBar::sliderChange(change);
    }

    void paintEvent(QPaintEvent* event) override {
        painted_ = look();
        QScrollBar::paintEvent(event);
    }

private:
    struct Look {
        QRect handle;
        bool atMinimum;
        bool atMaximum;
        bool operator==(const Look&) const = default;
    };

    Look look() const {
        QStyleOptionSlider option;
        initStyleOption(&option);
        return {style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider,
                                        this),
                value() == minimum(), value() == maximum()};
    }

    std::function<void()> beforeUse_;
    std::optional<Look> painted_;
};

} // namespace

DataPanel::DataPanel(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new PanelScrollBar(this, [this] { settleRange(); });
    setVerticalScrollBar(bar);
    // A click beside the handle pages by what the view shows, wrapped lines
    // included, as on the scroll bar the widget comes with.
    if (metaObject()->indexOfSlot("_q_verticalScrollbarActionTriggered(int)") >= 0)
        connect(bar, SIGNAL(actionTriggered(int)), this,
                SLOT(_q_verticalScrollbarActionTriggered(int)));
    // The panel's documents are its own, so that a replaced one is not freed
    // inside setDocument() but handed to the disposer.
    setDocument(newDocument());
    preferNoShaping();
}

DataPanel::~DataPanel() = default;

QTextDocument* DataPanel::newDocument() {
    auto* doc = new QTextDocument(this);
    doc->setDocumentLayout(new QPlainTextDocumentLayout(doc));
    // No undo: the panel is read-only, and an undo stack would keep every
    // line ever shown.
    doc->setUndoRedoEnabled(false);
    if (const QTextDocument* old = document()) {
        doc->setDefaultFont(old->defaultFont());
        doc->setDefaultTextOption(old->defaultTextOption());
        doc->setDocumentMargin(old->documentMargin());
    }
    return doc;
}

void DataPanel::preferNoShaping() {
    QTextDocument* doc = document();
    QFont font = doc->defaultFont();
    // Kerning comes with shaping: only a fixed-pitch font, which has none,
    // looks the same without it.
    if ((font.styleStrategy() & QFont::PreferNoShaping) || !QFontInfo(font).fixedPitch())
        return;
    font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    doc->setDefaultFont(font);
}

void DataPanel::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    // The widget has just given its document the new font.
    if (event->type() == QEvent::FontChange)
        preferNoShaping();
}

void DataPanel::replace(const QString& text) {
    rangeBehind_ = false;
    // A report replacing a report, as in continuous scanning: emptying a
    // small document in place costs less than showing a new one.
    if (document()->blockCount() <= kReplaceInPlaceLines) {
        QTextDocument* doc = document();
        const bool seen = canBeSeen();
        {
            // Unseen (a report under the track graph), the widget does not
            // hear of it until it can be seen.
            const QSignalBlocker quiet(seen ? nullptr : doc->documentLayout());
            QTextCursor all(doc);
            all.select(QTextCursor::Document);
            all.removeSelectedText();
            setEnd(doc->firstBlock(), LineEnd::None);
            insertAtStart(doc, text);
        }
        if (seen) {
            verticalScrollBar()->setValue(0);
        } else {
            stale_ = true;
            staleTop_ = -1;
        }
        return;
    }
    // A new document: the widget lays out and shows it afresh anyway.
    stale_ = false;
    QTextDocument* doc = newDocument();
    insertAtStart(doc, text);
    QTextDocument* old = document();
    old->setParent(nullptr);
    setDocument(doc);
    disposer_.dispose(old);
}

void DataPanel::clear() {
    replace(QString());
}

void DataPanel::prepend(const QString& block) {
    if (block.isEmpty())
        return;
    const bool seen = canBeSeen();
    if (seen && stale_)
        catchUp();
    QTextDocument* doc = document();
    QAbstractTextDocumentLayout* layout = doc->documentLayout();
    QScrollBar* bar = verticalScrollBar();

    // Where the view stands: on the top, or on a line of the text.
    bool atTop = bar->value() == 0;
    int topNumber = 0;
    int lineInTop = 0;
    if (stale_) {
        atTop = staleTop_ < 0;
        topNumber = staleTop_;
        lineInTop = staleLine_;
    } else if (!atTop) {
        const QTextBlock top = firstVisibleBlock();
        topNumber = top.blockNumber();
        lineInTop = bar->value() - top.firstLineNumber();
    }
    const int blocksBefore = doc->blockCount();
    const int linesBefore = doc->lineCount();
    int added = 0;
    {
        // The layout would have the widget repaint the whole view and re-check
        // the scroll bar at each edit; the widget hears from us below instead.
        const QSignalBlocker quiet(layout);
        insertAtStart(doc, block);
        added = doc->blockCount() - blocksBefore;
        dropOldest();
    }

    if (!seen) {
        stale_ = true;
        if (!atTop && topNumber != kStaleBottom) {
            topNumber += added;
            if (topNumber >= doc->blockCount())
                topNumber = kStaleBottom;
        }
        staleTop_ = atTop ? -1 : topNumber;
        staleLine_ = lineInTop;
        return;
    }

    // The scroll bar's range follows the text, with two exceptions where the
    // view is at the top and the bar would look the same to the pixel,
    // handle at the top and as small as it gets. A full panel, where as many
    // lines went at the bottom as came in at the top: working out the range
    // would lay out the lines that are now the last page. A text a few pages
    // long that only grew: the range grows with it. The range is worked out
    // before anything uses it (settleRange()).
    const bool dropped = doc->blockCount() < blocksBefore + added;
    const bool grew = !dropped && doc->lineCount() >= linesBefore;
    if (atTop && ((dropped && doc->lineCount() == linesBefore) ||
                  (grew && static_cast<PanelScrollBar*>(bar)->keepsLookAsRangeGrows()))) {
        rangeBehind_ = true;
    } else {
        rangeBehind_ = false;
        emit layout->documentSizeChanged(layout->documentSize());
    }
    if (!atTop || added == 0 || !endsWithLineEnd(block)) {
        keepView(topNumber, lineInTop, atTop ? 0 : added);
        viewport()->update();
        return;
    }
    // The view shows the top: what it showed moves down by the new lines'
    // height, and only they are laid out and painted.
    const QRect below = viewport()->rect().adjusted(0, qRound(doc->documentMargin()), 0, 0);
    qreal height = 0;
    for (QTextBlock b = doc->firstBlock(); b.isValid() && b.blockNumber() < added; b = b.next()) {
        height += layout->blockBoundingRect(b).height();
        if (height >= below.height())
            break;
    }
    const int shift = int(std::lround(height));
    if (shift >= below.height() || std::abs(height - shift) > 1e-6)
        viewport()->update();
    else
        viewport()->scroll(0, shift, below);
}

void DataPanel::keepView(int topNumber, int lineInTop, int added) {
    QScrollBar* bar = verticalScrollBar();
    if (topNumber < 0) {
        bar->setValue(0);
        return;
    }
    if (topNumber == kStaleBottom) {
        bar->setValue(bar->maximum());
        return;
    }
    // The view keeps the number of its top line, which now belongs to a newer
    // line; move it down by the lines put in front. Lines dropped since leave
    // it at the bottom.
    const QTextBlock same = document()->findBlockByNumber(topNumber + added);
    bar->setValue(same.isValid() ? same.firstLineNumber() + lineInTop : bar->maximum());
}

void DataPanel::settleRange() {
    if (!rangeBehind_)
        return;
    rangeBehind_ = false;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
}

void DataPanel::catchUp() {
    if (!stale_)
        return;
    stale_ = false;
    rangeBehind_ = false;
    QAbstractTextDocumentLayout* layout = document()->documentLayout();
    emit layout->documentSizeChanged(layout->documentSize());
    keepView(staleTop_, staleLine_, 0);
    static_cast<PanelScrollBar*>(verticalScrollBar())->forgetLook();
    verticalScrollBar()->update();
    viewport()->update();
}

void DataPanel::setCoveredBy(QWidget* cover) {
    if (cover_)
        cover_->removeEventFilter(this);
    cover_ = cover;
    if (cover_)
        cover_->installEventFilter(this);
}

bool DataPanel::canBeSeen() const {
    if (!isVisible() || (cover_ && cover_->isVisible()))
        return false;
    const QWindow* shown = window()->windowHandle();
    return shown && shown->isExposed();
}

bool DataPanel::eventFilter(QObject* watched, QEvent* event) {
    // Once the cover has gone (after its hide event has been handled).
    if (watched == cover_ && event->type() == QEvent::Hide)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (canBeSeen())
                    catchUp();
            },
            Qt::QueuedConnection);
    return QPlainTextEdit::eventFilter(watched, event);
}

bool DataPanel::viewportEvent(QEvent* event) {
    // A window shown again after being minimised comes back through a paint.
    // (Under a cover that does not paint every pixel of its own, Qt paints
    // the panel too, where nobody sees it; that is no reason to catch up.)
    if (event->type() == QEvent::Paint && stale_ && canBeSeen())
        catchUp();
    // The mouse may scroll the view (the wheel, a selection dragged past the
    // edge).
    if (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress)
        settleRange();
    return QPlainTextEdit::viewportEvent(event);
}

void DataPanel::keyPressEvent(QKeyEvent* event) {
    settleRange();
    QPlainTextEdit::keyPressEvent(event);
}

void DataPanel::showEvent(QShowEvent* event) {
    QPlainTextEdit::showEvent(event);
    if (canBeSeen())
        catchUp();
}

void DataPanel::insertAtStart(QTextDocument* doc, const QString& text) {
    if (text.isEmpty())
        return;
    QTextCursor cursor(doc);
    // One edit block: the widget hears of one change at the start, and lays
    // out only what was put there.
    cursor.beginEditBlock();
    const LineEnd firstEnd = endOf(doc->firstBlock());
    for (const LineSpan& span : splitLines(text)) {
        if (span.length > 0)
            cursor.insertText(text.mid(span.start, span.length));
        if (span.end == LineEnd::None)
            break;
        cursor.insertBlock();
        setEnd(cursor.block().previous(), span.end);
    }
    // The text's last line runs into the panel's first, which keeps its end.
    setEnd(cursor.block(), firstEnd);
    cursor.endEditBlock();
}

void DataPanel::dropOldest() {
    const int excess = lineCount() - kMaxLines;
    if (excess <= 0)
        return;
    // A separate edit from the insertion at the start: one change spanning
    // both ends would make the widget re-check every line in between.
    QTextDocument* doc = document();
    const QTextBlock firstDropped = doc->findBlockByNumber(kMaxLines);
    QTextCursor cut(doc);
    // Inside an edit block the cursor does not work out where on the screen
    // it stands, which would lay out the lines it passes over.
    cut.beginEditBlock();
    cut.setPosition(firstDropped.position());
    cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cut.removeSelectedText();
    // What is left ends with the line end of the last line kept, then the
    // empty last block, which ends with nothing.
    setEnd(doc->lastBlock(), LineEnd::None);
    cut.endEditBlock();
}

int DataPanel::lineCount() const {
    const QTextDocument* doc = document();
    const QTextBlock last = doc->lastBlock();
    return doc->blockCount() - (last.length() <= 1 ? 1 : 0);
}

QString DataPanel::text() const {
    return exactText(0, document()->characterCount() - 1);
}

QString DataPanel::exactText(int from, int to) const {
    QString out;
    if (from >= to)
        return out;
    out.reserve(to - from);
    const QTextDocument* doc = document();
    for (QTextBlock block = doc->findBlock(from); block.isValid(); block = block.next()) {
        const int start = block.position();
        if (start >= to)
            break;
        const QString body = block.text();
        const int bodyEnd = start + int(body.size());
        const int cutFrom = std::max(from, start) - start;
        const int cutTo = std::min(to, bodyEnd) - start;
        out += QStringView(body).mid(cutFrom, cutTo - cutFrom);
        // The block's line end sits at bodyEnd; it is in when the range
        // passes it. A line that was put in without going through the panel
        // (setPlainText) ends as the widget shows it, with a line feed.
        if (to > bodyEnd) {
            const LineEnd end = endOf(block);
            out += lineEndText(end == LineEnd::None ? LineEnd::Lf : end);
        }
    }
    return out;
}

QMimeData* DataPanel::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(exactText(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void DataPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

} // namespace veltrane
