#include "widgets/datapanel.h"

#include "widgets/panelaccessible.h"
#include "widgets/panelscrollbar.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleHints>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <optional>

namespace veltrane {

namespace {

constexpr qreal kMargin = LineLayout::kMargin;

// How often a selection dragged past the view's edge scrolls a line.
constexpr int kDragScrollMs = 50;

bool endsWithLineEnd(const QString& text) {
    return text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

} // namespace

DataPanel::DataPanel(QWidget* parent) : QAbstractScrollArea(parent) {
    installPanelAccessible();
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new PanelScrollBar(this));
    verticalScrollBar()->setSingleStep(1);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    settleBackground();
    layout_.setFont(font());
    layout_.setView(viewport()->size());
}

void DataPanel::replace(const QString& text) {
    // A report replacing the report before, while scanning: only the lines
    // whose values changed are painted again. The records of one read come
    // in one turn of the event loop, so the lines are compared once, after
    // the last of them, with what the screen showed before the first.
    const bool shownFromTheTop = top_ == 0 && !hasSelection() && canBeSeen();
    TextLines old = text_.replace(text);
    top_ = 0;
    if (!shownFromTheTop) {
        forgetShownLines();
        viewport()->update();
    } else if (!comparing_) {
        shown_ = std::move(old);
        comparing_ = true;
        QMetaObject::invokeMethod(this, &DataPanel::markChangedLines, Qt::QueuedConnection);
    }
    // Few lines go at once, many a slice at a time (none here when they are
    // the lines shown). The lines that stayed keep their layouts; the others
    // have none yet.
    disposer_.dispose(std::move(old));
    updateScrollBar();
}

void DataPanel::markChangedLines() {
    if (!comparing_)
        return;
    comparing_ = false;
    if (top_ == 0 && !hasSelection() && canBeSeen())
        viewport()->update(layout_.rowsThatDiffer(text_.lines(), shown_));
    else
        viewport()->update();
    disposer_.dispose(std::move(shown_));
}

void DataPanel::forgetShownLines() {
    comparing_ = false;
    disposer_.dispose(std::move(shown_));
}

void DataPanel::clear() {
    replace(QString());
}

void DataPanel::prepend(const QString& block) {
    if (block.isEmpty())
        return;
    // What changed on the screen is marked before the lines shown move.
    markChangedLines();
    const bool atTop = top_ == 0;
    const int added = text_.prepend(block);
    text_.keepNewest(kMaxLines);
    // A view scrolled down keeps its lines; one on lines that went goes to
    // the bottom.
    const int shown = atTop ? 0 : top_ + added;
    top_ = shown;
    // The handle's size and place follow the text at every change.
    updateScrollBar();
    if (!canBeSeen()) {
        // Painted when it is seen again (under the cover, not at all).
        viewport()->update();
        return;
    }
    if (!atTop) {
        // The lines in view are where they were on the screen.
        if (top_ != shown)
            viewport()->update();
        return;
    }
    paintNewLinesAtTop(added, endsWithLineEnd(block));
}

void DataPanel::paintNewLinesAtTop(int added, bool endsWithLineEnd) {
    if (added == 0 || !endsWithLineEnd) {
        viewport()->update();
        return;
    }
    // What the view showed moves down by the new lines' height, and only
    // they are laid out and painted.
    const QRect below = viewport()->rect().adjusted(0, qRound(kMargin), 0, 0);
    qreal height = 0;
    for (int i = 0; i < added && height < below.height(); ++i)
        height += layout_.heightOf(text_.at(i));
    const int shift = int(std::lround(height));
    // Moving the view moves its background too: only the panel's own, of one
    // colour, looks the same moved (a texture would not line up).
    if (shift >= below.height() || std::abs(height - shift) > 1e-6 || !fillsItsBackground()) {
        viewport()->update();
        return;
    }
    // Right of the ink of the lines shown before and after, the view is
    // background that stays where it is: only the lines' part moves, and of
    // the new lines' rows only that part is painted.
    QRect moved = below;
    if (!hasSelection())
        moved.setRight(layout_.inkRight(text_.lines(), shift + below.height()) - 1);
    viewport()->scroll(0, shift, moved);
    // A line that may draw outside its rows reaches the margin above the
    // text or a neighbour's rows, which moving the view does not bring
    // along: the margin is painted again with the new lines, and as far
    // down as the last of them may reach.
    const int firstOld = std::min(added, lineCount() - 1);
    bool inside = true;
    for (int i = 0; i <= firstOld && inside; ++i)
        inside = layout_.staysInItsRows(text_.at(i));
    if (inside)
        return;
    const int reach = layout_.staysInItsRows(text_.at(added - 1)) ? 0 : layout_.reachOutside();
    viewport()->update(0, 0, viewport()->width(), below.top() + shift + reach);
}

int DataPanel::lineAt(const QPoint& point) const {
    return layout_.lineAt(text_.lines(), top_, point);
}

DataPanel::Position DataPanel::positionAt(const QPoint& point) const {
    return layout_.positionAt(text_.lines(), top_, point);
}

QRect DataPanel::characterRect(Position at) const {
    return layout_.characterRect(text_.lines(), top_, text_.clamp(at));
}

void DataPanel::updateScrollBar() {
    // As a read-only text box pages: by the lines that fill the view at the
    // bottom of the text as it is now.
    const int page = layout_.bottomPage(text_.lines());
    const int maxTop = std::max(0, lineCount() - page);
    top_ = std::min(top_, maxTop);
    // The panel sets the bar itself: its moves are not the user's, and with
    // the bar always shown nothing needs telling that its range changed.
    QScrollBar* bar = verticalScrollBar();
    const QSignalBlocker quiet(bar);
    bar->setRange(0, maxTop);
    if (bar->pageStep() != page)
        bar->setPageStep(page);
    bar->setValue(top_);
}

void DataPanel::scrollContentsBy(int, int) {
    top_ = verticalScrollBar()->value();
    viewport()->update();
}

void DataPanel::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (layout_.setView(viewport()->size()))
        layout_.forget(text_.lines());
    updateScrollBar();
}

void DataPanel::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    updateScrollBar();
}

void DataPanel::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layout_.setFont(font());
        layout_.forget(text_.lines());
        updateScrollBar();
        viewport()->update();
    }
}

void DataPanel::setCoveredBy(QWidget* cover) {
    if (cover_)
        cover_->removeEventFilter(this);
    cover_ = cover;
    if (cover_)
        cover_->installEventFilter(this);
    setUpdatesEnabled(!cover_ || cover_->isHidden());
}

bool DataPanel::canBeSeen() const {
    if (!isVisible() || (cover_ && cover_->isVisible()))
        return false;
    const QWindow* shown = window()->windowHandle();
    return shown && shown->isExposed();
}

bool DataPanel::eventFilter(QObject* watched, QEvent* event) {
    // Under the cover nothing of the panel is painted, its scroll bar
    // included, however often the cover paints (the graph at every record).
    // Once uncovered, all of it is painted afresh as it is now.
    if (watched == cover_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        setUpdatesEnabled(event->type() == QEvent::Hide);
    return QAbstractScrollArea::eventFilter(watched, event);
}

void DataPanel::settleBackground() {
    // Qt fills the viewport's background with a painter of its own before
    // each paint. Where that fill is one opaque colour the panel fills it
    // with the painter it draws the text with: one painter a paint, not two.
    // Any other background (translucent, a texture, a style sheet's) Qt
    // still paints.
    QWidget* view = viewport();
    const QBrush& brush = background();
    view->setAttribute(Qt::WA_OpaquePaintEvent,
                       view->autoFillBackground() && brush.style() == Qt::SolidPattern &&
                           brush.isOpaque() && !view->testAttribute(Qt::WA_StyledBackground));
}

bool DataPanel::fillsItsBackground() const {
    return viewport()->testAttribute(Qt::WA_OpaquePaintEvent);
}

const QBrush& DataPanel::background() const {
    return viewport()->palette().brush(viewport()->backgroundRole());
}

bool DataPanel::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        settleBackground();
    return QAbstractScrollArea::viewportEvent(event);
}

void DataPanel::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    if (fillsItsBackground()) {
        const QBrush& brush = background();
        for (const QRect& rect : event->region())
            painter.fillRect(rect, brush);
    }
    QRect area = event->rect();
    // Keeps the right margin clean, as a plain text widget does.
    area.setRight(std::min(area.right(), int(viewport()->width() - kMargin + 1)));
    painter.setClipRect(area);
    painter.setPen(palette().text().color());
    painter.setFont(layout_.font());
    qreal y = layout_.firstLineY(top_);
    for (int i = top_; i < lineCount() && y <= layout_.height(); ++i) {
        const TextLine& line = text_.at(i);
        const qreal height = layout_.heightOf(line);
        // A line drawn outside its rows may reach the area from next door.
        const int reach = layout_.staysInItsRows(line) ? 0 : layout_.reachOutside();
        // Lines between the parts of a paint (the values of a report that
        // changed) are left as they are; a line touching a part is drawn.
        const QRect rows = QRectF(0, y - reach, viewport()->width(), height + 2 * reach)
                               .toAlignedRect()
                               .adjusted(0, -1, 0, 1);
        if (event->region().intersects(rows))
            layout_.draw(painter, line, y, text_.selectionIn(i), palette(), area);
        y += height;
    }
    layout_.drawQueued(painter);
    layout_.trim(text_.lines(), top_);
}

void DataPanel::select(Position anchor, Position end) {
    text_.select(anchor, end);
    selectionChanged();
}

void DataPanel::selectionChanged() {
    viewport()->update();
}

void DataPanel::copy() {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void DataPanel::selectAll() {
    select({}, text_.end());
    offerSelection();
}

void DataPanel::offerSelection() {
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

QMenu* DataPanel::createStandardContextMenu(const QPoint&) {
    auto* menu = new QMenu(this);
    QAction* copyAction = menu->addAction(tr("&Copy"), this, &DataPanel::copy);
    copyAction->setShortcut(QKeySequence::Copy);
    copyAction->setObjectName(QStringLiteral("edit-copy"));
    copyAction->setEnabled(hasSelection());
    menu->addSeparator();
    QAction* all = menu->addAction(tr("Select All"), this, &DataPanel::selectAll);
    all->setShortcut(QKeySequence::SelectAll);
    all->setObjectName(QStringLiteral("select-all"));
    all->setEnabled(lineCount() > 0);
    return menu;
}

void DataPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    const Position at = positionAt(point);
    if (tripleClick_.isActive() &&
        (point - tripleClickAt_).manhattanLength() < QApplication::startDragDistance()) {
        // A triple click selects the line, with its line end.
        tripleClick_.stop();
        text_.selectLine(at.line);
        selectionChanged();
        offerSelection();
        return;
    }
    if (event->modifiers() & Qt::ShiftModifier)
        text_.extendTo(at);
    else
        text_.select(at, at);
    selectionChanged();
    selecting_ = true;
}

void DataPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragAt_ = event->position().toPoint();
    if (viewport()->rect().contains(QPoint(viewport()->width() / 2, dragAt_.y()))) {
        dragScroll_.stop();
        if (positionAt(dragAt_) != text_.cursor()) {
            text_.extendTo(positionAt(dragAt_));
            selectionChanged();
        }
    } else if (!dragScroll_.isActive()) {
        dragScroll_.start(kDragScrollMs, this);
    }
}

void DataPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selecting_)
        return;
    selecting_ = false;
    dragScroll_.stop();
    offerSelection();
}

void DataPanel::timerEvent(QTimerEvent* event) {
    if (event->timerId() == tripleClick_.timerId()) {
        tripleClick_.stop();
        return;
    }
    if (event->timerId() != dragScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const bool up = dragAt_.y() < 0;
    bar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                          : QAbstractSlider::SliderSingleStepAdd);
    const int y = up ? 0 : viewport()->height() - 1;
    text_.extendTo(positionAt(QPoint(dragAt_.x(), y)));
    selectionChanged();
}

void DataPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    selecting_ = false;
    tripleClickAt_ = event->position().toPoint();
    tripleClick_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval(), this);
    emit doubleClicked();
}

void DataPanel::keyPressEvent(QKeyEvent* event) {
    // The keys of a read-only text box; and Ctrl+Home and Ctrl+End, which
    // take the view to either end of the text as Home and End do.
    std::optional<QAbstractSlider::SliderAction> move;
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else if (event->key() == Qt::Key_Space) {
        move = event->modifiers() & Qt::ShiftModifier ? QAbstractSlider::SliderPageStepSub
                                                      : QAbstractSlider::SliderPageStepAdd;
    } else if ((event->key() == Qt::Key_Home && event->modifiers() == Qt::NoModifier) ||
               event == QKeySequence::MoveToStartOfDocument) {
        move = QAbstractSlider::SliderToMinimum;
    } else if ((event->key() == Qt::Key_End && event->modifiers() == Qt::NoModifier) ||
               event == QKeySequence::MoveToEndOfDocument) {
        move = QAbstractSlider::SliderToMaximum;
    } else {
        // Page Up and Down, and the arrows with any modifier; typing edits
        // nothing and goes on to the window.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (move)
        verticalScrollBar()->triggerAction(*move);
    event->accept();
}

} // namespace veltrane
