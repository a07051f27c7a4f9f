#include "widgets/datapanel.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTextCharFormat>
#include <QTextOption>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>

namespace veltrane {

namespace {

bool endsWithLineEnd(const QString& text) {
    return text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'));
}

// Lines around the view and at the bottom keep their layouts; beyond this
// many laid out, the others are freed.
constexpr int kLayoutsKept = 600;
constexpr int kLayoutsAroundView = 150;

// How often a selection dragged past the view's edge scrolls a line.
constexpr int kDragScrollMs = 50;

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
    void forgetLook() {
        painted_.reset();
        sameFrom_.reset();
    }

    // Whether the bar, at its top, would look as it was last painted with
    // any range from `maximum` up: the handle is already as small as it
    // gets. Once found, the answer holds until the bar's size or page step
    // changes.
    bool looksTheSameFrom(int maximum) {
        if (!painted_ || value() != minimum() || !painted_->atMinimum || painted_->atMaximum)
            return false;
        if (sameFrom_ && pageStep() == sameFrom_->pageStep && maximum >= sameFrom_->maximum)
            return true;
        if (maximum - minimum() < 2)
            return false;
        QStyleOptionSlider option;
        initStyleOption(&option);
        option.maximum = minimum() + (maximum - minimum()) / 2;
        const QRect handle = style()->subControlRect(QStyle::CC_ScrollBar, &option,
                                                     QStyle::SC_ScrollBarSlider, this);
        if (handle != painted_->handle)
            return false;
        sameFrom_ = SameFrom{option.maximum, pageStep()};
        return true;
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

    void resizeEvent(QResizeEvent* event) override {
        sameFrom_.reset();
        QScrollBar::resizeEvent(event);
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

    struct SameFrom {
        int maximum;
        int pageStep;
    };

    std::function<void()> beforeUse_;
    std::optional<Look> painted_;
    std::optional<SameFrom> sameFrom_;
};

} // namespace

DataPanel::DataPanel(QWidget* parent) : QAbstractScrollArea(parent) {
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBar(new PanelScrollBar(this, [this] { settleRange(); }));
    verticalScrollBar()->setSingleStep(1);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    settleBackground();
    layoutFont_ = layoutFont();
    measureRows();
}

DataPanel::~DataPanel() = default;

qreal DataPanel::margin() const {
    // A plain text widget's document margin.
    return 4;
}

QTextOption DataPanel::textOption() const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

QFont DataPanel::layoutFont() const {
    QFont font = this->font();
    // Kerning comes with shaping: only a fixed-pitch font, which has none,
    // looks the same without it.
    if (QFontInfo(font).fixedPitch())
        font.setStyleStrategy(QFont::StyleStrategy(font.styleStrategy() | QFont::PreferNoShaping));
    return font;
}

qreal DataPanel::layOut(const TextLine& line) const {
    if (line.layout)
        return line.height;
    // As a plain text widget lays out a paragraph: the leading inside each
    // line, lines one under the other, the margin on either side.
    auto layout = std::make_unique<QTextLayout>(line.text, layoutFont_);
    layout->setTextOption(textOption());
    layout->setCacheEnabled(true);
    const qreal m = margin();
    const qreal width = viewport()->width() > 0 ? viewport()->width() - 2 * m : qreal(INT_MAX);
    qreal height = 0;
    layout->beginLayout();
    for (QTextLine row = layout->createLine(); row.isValid(); row = layout->createLine()) {
        row.setLeadingIncluded(true);
        row.setLineWidth(width);
        row.setPosition(QPointF(m, height));
        height += row.height();
        if (row.leading() < 0)
            height += std::ceil(row.leading());
    }
    layout->endLayout();
    line.layout = std::move(layout);
    line.height = height;
    ++laidOut_;
    return height;
}

void DataPanel::measureRows() {
    rowHeight_ = 0;
    rowFont_ = QRawFont();
    rowInkInside_ = false;
    reachOutside_ = int(std::ceil(QFontMetricsF(layoutFont_).lineSpacing()));
    if (!QFontInfo(layoutFont_).fixedPitch())
        return;
    QString ascii;
    for (char16_t c = 0x20; c < 0x7F; ++c)
        ascii += QChar(c);
    QTextLayout sample(ascii, layoutFont_);
    sample.setTextOption(textOption());
    sample.beginLayout();
    QTextLine row = sample.createLine();
    row.setLeadingIncluded(true);
    row.setLineWidth(1e6);
    sample.endLayout();
    // Only where every character takes the same width and the row has no
    // leading to place: then a plain line's row is known without laying it
    // out.
    const qreal advance = row.naturalTextWidth() / qreal(ascii.size());
    const QFontMetricsF metrics(layoutFont_);
    for (const QChar c : ascii)
        if (std::abs(metrics.horizontalAdvance(c) - advance) > 1e-3)
            return;
    if (row.leading() != 0 || sample.lineCount() != 1)
        return;
    rowHeight_ = row.height();
    rowAscent_ = row.ascent();
    charAdvance_ = advance;

    // The glyphs the row's shaping chose, one a character, each where the
    // advances put it: a plain line is drawn from them without shaping it
    // again at every paint.
    const QList<QGlyphRun> runs = row.glyphRuns();
    if (runs.size() != 1)
        return;
    const QList<quint32> glyphs = runs.front().glyphIndexes();
    const QList<QPointF> positions = runs.front().positions();
    if (glyphs.size() != ascii.size() || positions.size() != ascii.size())
        return;
    for (qsizetype i = 0; i < glyphs.size(); ++i)
        if (std::abs(positions[i].x() - qreal(i) * advance) > 1e-6)
            return;
    std::copy(glyphs.begin(), glyphs.end(), rowGlyphs_.begin());
    rowFont_ = runs.front().rawFont();
    for (size_t i = 0; i < rowGlyphs_.size(); ++i)
        rowInked_[i] = !rowFont_.pathForGlyph(rowGlyphs_[i]).isEmpty();
    rowInkInside_ = drawsInsideItsRow(ascii);
}

bool DataPanel::drawsInsideItsRow(const QString& text) {
    // The text drawn as the panel draws a plain line, a row's height below
    // the top of an image three rows high: nothing may show outside the
    // pixel rows that are the row's alone.
    const int top = int(std::ceil(rowHeight_));
    const int bottom = top + int(std::floor(rowHeight_));
    QImage ink(int(std::ceil(margin() + qreal(text.size() + 1) * charAdvance_)), 3 * top,
               QImage::Format_ARGB32_Premultiplied);
    ink.fill(Qt::transparent);
    {
        QPainter painter(&ink);
        drawPlain(painter, text, QPointF(margin(), top + rowAscent_));
        drawQueuedPlain(painter);
    }
    for (int y = 0; y < ink.height(); ++y) {
        if (y >= top && y < bottom)
            continue;
        const auto* pixels = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        if (std::any_of(pixels, pixels + ink.width(), [](QRgb pixel) { return qAlpha(pixel); }))
            return false;
    }
    return true;
}

void DataPanel::drawPlain(QPainter& painter, const QString& text, QPointF at) {
    if (!rowFont_.isValid()) {
        painter.drawText(at, text);
        return;
    }
    // Each glyph where the line's own run would put it: Qt adds a run's
    // position to each glyph's, in this order.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const size_t c = text[i].unicode() - 0x20u;
        if (!rowInked_[c])
            continue;
        paintGlyphs_.push_back(rowGlyphs_[c]);
        paintPositions_.emplace_back(at.x() + qreal(i) * charAdvance_, at.y());
    }
}

void DataPanel::drawQueuedPlain(QPainter& painter) {
    if (paintGlyphs_.empty())
        return;
    QGlyphRun run;
    run.setRawFont(rowFont_);
    run.setRawData(paintGlyphs_.data(), paintPositions_.data(), int(paintGlyphs_.size()));
    painter.drawGlyphRun(QPointF(0, 0), run);
    paintGlyphs_.clear();
    paintPositions_.clear();
}

std::optional<DataPanel::CellTarget> DataPanel::cellTarget(QPainter& painter,
                                                           const QRegion& painted, QRect clip) {
    // Copies are Qt's pixels only over the background they were drawn on, in
    // whole pixel rows, into a picture of their own format, moved by whole
    // pixels.
    if (!rowFont_.isValid() || !rowInkInside_ || !fillsItsBackground() ||
        rowHeight_ != std::floor(rowHeight_))
        return std::nullopt;
    const QPaintEngine* engine = painter.paintEngine();
    const QPaintDevice* device = engine ? engine->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return std::nullopt;
    const auto* picture = static_cast<const QImage*>(device);
    const QTransform toPicture = painter.deviceTransform();
    if (!GlyphCells::takesFormat(picture->format()) || picture->devicePixelRatio() != 1 ||
        toPicture.type() > QTransform::TxTranslate ||
        toPicture.dx() != std::floor(toPicture.dx()) ||
        toPicture.dy() != std::floor(toPicture.dy()))
        return std::nullopt;
    cells_.setLook({rowFont_, rowGlyphs_, charAdvance_, rowAscent_, int(rowHeight_),
                    palette().text().color(), background().color(), picture->format()});
    if (!cells_.usable())
        return std::nullopt;
    return CellTarget{picture, QPoint(int(toPicture.dx()), int(toPicture.dy())), &painted, clip};
}

bool DataPanel::drawFromCells(QPainter& painter, int index, qreal y, const CellTarget& target) {
    if (y != std::floor(y) || !aloneInItsRows(index))
        return false;
    const QString& text = lines_[size_t(index)].text;
    switch (cells_.compose(text, margin(), int(y))) {
    case GlyphCells::Row::Unfit:
        return false;
    case GlyphCells::Row::Ready:
        if (!cells_.area().isEmpty()) {
            // The strip holds the background around the ink: it replaces the
            // pixels there rather than blending over them.
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(cells_.area().topLeft(), cells_.strip(),
                              QRect(QPoint(0, 0), cells_.area().size()));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        return true;
    case GlyphCells::Row::Unchecked:
        // Qt draws it, and where all of it was painted, the copies are
        // compared with what it drew.
        drawPlain(painter, text, QPointF(margin(), y + rowAscent_));
        drawQueuedPlain(painter);
        if (target.clip.contains(cells_.area()) &&
            QRegion(cells_.area()).subtracted(*target.painted).isEmpty())
            cells_.check(*target.picture, cells_.area().translated(target.offset));
        return true;
    }
    return false;
}

bool DataPanel::aloneInItsRows(int index) const {
    // Only a line that draws outside its rows reaches another's, and by at
    // most reachOutside_: the lines that near, above and below, stay in
    // theirs.
    const auto clearOn = [this, index](int step) {
        qreal gap = 0;
        for (int i = index + step; i >= top_ && i < lineCount() && gap < reachOutside_; i += step) {
            if (!staysInItsRows(lines_[size_t(i)]))
                return false;
            gap += heightOf(lines_[size_t(i)]);
        }
        return true;
    };
    return clearOn(-1) && clearOn(1);
}

bool DataPanel::staysInItsRows(const TextLine& line) const {
    return isPlain(line) && rowInkInside_;
}

bool DataPanel::isPlain(const TextLine& line) const {
    if (rowHeight_ <= 0)
        return false;
    if (line.plain < 0) {
        const auto printable = [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7F; };
        // A character's width short of the row, so that rounding cannot
        // wrap it.
        const qreal width = viewport()->width() - 2 * margin();
        line.plain = std::all_of(line.text.begin(), line.text.end(), printable) &&
                     (qreal(line.text.size()) + 1) * charAdvance_ <= width;
    }
    return line.plain > 0;
}

qreal DataPanel::heightOf(const TextLine& line) const {
    return isPlain(line) ? rowHeight_ : layOut(line);
}

void DataPanel::forgetLayouts() {
    for (const TextLine& line : lines_) {
        line.layout.reset();
        line.plain = -1;
    }
    laidOut_ = 0;
    bottomPage_ = -1;
    layoutWidth_ = viewport()->width();
}

void DataPanel::trimLayouts() {
    if (laidOut_ <= kLayoutsKept)
        return;
    const int n = lineCount();
    const int keepFrom = std::max(0, top_ - kLayoutsAroundView);
    const int keepTo = std::min(n, top_ + 2 * kLayoutsAroundView);
    const int bottomFrom = std::max(0, n - kLayoutsAroundView);
    laidOut_ = 0;
    for (int i = 0; i < n; ++i) {
        const TextLine& line = lines_[size_t(i)];
        if (!line.layout)
            continue;
        if ((i >= keepFrom && i < keepTo) || i >= bottomFrom)
            ++laidOut_;
        else
            line.layout.reset();
    }
}

void DataPanel::replace(const QString& text) {
    rangeBehind_ = false;
    anchor_ = cursor_ = {};
    // Few lines go at once, many a slice at a time.
    disposer_.dispose(std::move(lines_));
    laidOut_ = 0;
    bottomPage_ = -1;
    insertAtStart(text);
    top_ = 0;
    if (!canBeSeen()) {
        stale_ = true;
        return;
    }
    stale_ = false;
    updateScrollBar();
    viewport()->update();
}

void DataPanel::clear() {
    replace(QString());
}

int DataPanel::insertAtStart(const QString& text) {
    if (text.isEmpty())
        return 0;
    const std::vector<LineSpan> spans = splitLines(text);
    const int before = lineCount();
    // The text's last piece runs into the panel's first line, which keeps
    // its end.
    const LineSpan& last = spans.back();
    if (last.length > 0) {
        const QString piece = text.mid(last.start, last.length);
        if (lines_.empty()) {
            lines_.push_front(TextLine{piece, LineEnd::None, nullptr, 0});
        } else {
            TextLine& first = lines_.front();
            first.text.prepend(piece);
            first.layout.reset();
            first.plain = -1;
            for (Position* at : {&anchor_, &cursor_})
                if (at->line == 0)
                    at->column += int(piece.size());
        }
    }
    for (auto span = spans.rbegin() + 1; span != spans.rend(); ++span)
        lines_.push_front(TextLine{text.mid(span->start, span->length), span->end, nullptr, 0});
    // A selection moves down with the lines it was on.
    if (before > 0)
        for (Position* at : {&anchor_, &cursor_})
            at->line += int(spans.size()) - 1;
    return lineCount() - before;
}

void DataPanel::dropOldest() {
    if (lineCount() <= kMaxLines)
        return;
    while (lineCount() > kMaxLines)
        lines_.pop_back();
    bottomPage_ = -1;
    // A selection keeps what is left of it.
    const Position end{lineCount(), 0};
    anchor_ = std::min(anchor_, end);
    cursor_ = std::min(cursor_, end);
}

void DataPanel::prepend(const QString& block) {
    if (block.isEmpty())
        return;
    const bool seen = canBeSeen();
    if (seen && stale_)
        catchUp();
    const bool atTop = top_ == 0;
    const int before = lineCount();
    const int added = insertAtStart(block);
    const int shown = atTop ? 0 : top_ + added;
    dropOldest();
    const bool dropped = lineCount() < before + added;
    top_ = shown;

    if (!seen) {
        stale_ = true;
        return;
    }
    if (!atTop) {
        // The view keeps its lines; they are where they were on the screen,
        // unless the view stood on lines that went.
        settleRange();
        updateScrollBar();
        if (top_ != shown)
            viewport()->update();
        return;
    }
    // The scroll bar's range follows the text, with two exceptions where the
    // view is at the top and the bar would look the same to the pixel. A
    // full panel, where as many lines went at the bottom as came in at the
    // top: working out the range would lay out the lines that are now the
    // last page. A text a few pages long that only grew, with the handle as
    // small as it gets: setting the range has the bar and the panel look
    // themselves over. The range is worked out before anything uses it
    // (settleRange()).
    auto* bar = static_cast<PanelScrollBar*>(verticalScrollBar());
    if ((dropped && lineCount() == before) ||
        (!dropped && bottomPage_ >= 0 && bar->looksTheSameFrom(maxTop())))
        rangeBehind_ = true;
    else
        updateScrollBar();
    if (added == 0 || !endsWithLineEnd(block)) {
        viewport()->update();
        return;
    }
    // The view shows the top: what it showed moves down by the new lines'
    // height, and only they are laid out and painted.
    const QRect below = viewport()->rect().adjusted(0, qRound(margin()), 0, 0);
    qreal height = 0;
    for (int i = 0; i < added && height < below.height(); ++i)
        height += heightOf(lines_[size_t(i)]);
    const int shift = int(std::lround(height));
    // Moving the view moves its background too: only the panel's own, of one
    // colour, looks the same moved (a texture would not line up).
    if (shift >= below.height() || std::abs(height - shift) > 1e-6 || !fillsItsBackground()) {
        viewport()->update();
        return;
    }
    viewport()->scroll(0, shift, below);
    // A line that may draw outside its rows reaches the margin above the
    // text or a neighbour's rows, which moving the view does not bring
    // along: the margin is painted again with the new lines, and as far
    // down as the last of them may reach.
    const int firstOld = std::min(added, lineCount() - 1);
    bool inside = true;
    for (int i = 0; i <= firstOld && inside; ++i)
        inside = staysInItsRows(lines_[size_t(i)]);
    if (inside)
        return;
    const int reach = staysInItsRows(lines_[size_t(added - 1)]) ? 0 : reachOutside_;
    viewport()->update(0, 0, viewport()->width(), below.top() + shift + reach);
}

int DataPanel::maxTop() const {
    const int n = lineCount();
    if (bottomPage_ < 0) {
        // The last lines that fit above the bottom margin.
        const qreal room = viewport()->height() - margin();
        qreal used = 0;
        int fit = 0;
        for (int i = n - 1; i >= 0; --i) {
            used += heightOf(lines_[size_t(i)]);
            if (used > room && fit > 0)
                break;
            ++fit;
        }
        bottomPage_ = fit;
    }
    return std::max(0, n - bottomPage_);
}

void DataPanel::updateScrollBar() {
    QScrollBar* bar = verticalScrollBar();
    const int top = std::min(top_, maxTop());
    const int page = std::max(1, bottomPage_);
    settingBar_ = true;
    bar->setRange(0, maxTop());
    // Setting the page step has the bar look itself over even when it stays.
    if (bar->pageStep() != page)
        bar->setPageStep(page);
    bar->setValue(top);
    settingBar_ = false;
    top_ = top;
}

void DataPanel::settleRange() {
    if (!rangeBehind_)
        return;
    rangeBehind_ = false;
    updateScrollBar();
}

void DataPanel::catchUp() {
    if (!stale_)
        return;
    stale_ = false;
    rangeBehind_ = false;
    if (viewport()->width() != layoutWidth_)
        forgetLayouts();
    bottomPage_ = -1;
    updateScrollBar();
    static_cast<PanelScrollBar*>(verticalScrollBar())->forgetLook();
    verticalScrollBar()->update();
    viewport()->update();
}

void DataPanel::scrollContentsBy(int, int) {
    if (settingBar_)
        return;
    top_ = verticalScrollBar()->value();
    viewport()->update();
}

void DataPanel::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (viewport()->width() != layoutWidth_)
        forgetLayouts();
    bottomPage_ = -1;
    if (canBeSeen()) {
        rangeBehind_ = false;
        updateScrollBar();
    } else {
        stale_ = true;
    }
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
    // A window shown again after being minimised comes back through a paint.
    // (Under a cover that does not paint every pixel of its own, Qt paints
    // the panel too, where nobody sees it; that is no reason to catch up.)
    if (event->type() == QEvent::Paint && stale_ && canBeSeen())
        catchUp();
    // The mouse may scroll the view (the wheel, a selection dragged past the
    // edge).
    if (event->type() == QEvent::Wheel || event->type() == QEvent::MouseButtonPress)
        settleRange();
    return QAbstractScrollArea::viewportEvent(event);
}

void DataPanel::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (canBeSeen())
        catchUp();
}

void DataPanel::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        layoutFont_ = layoutFont();
        measureRows();
        forgetLayouts();
        if (canBeSeen()) {
            updateScrollBar();
            viewport()->update();
        } else {
            stale_ = true;
        }
    }
}

qreal DataPanel::firstLineY() const {
    // A plain text widget leaves its margin above the text only while the
    // view is at the top.
    return top_ == 0 ? margin() : 0;
}

qreal DataPanel::lineY(int index) const {
    qreal y = firstLineY();
    const int bottom = viewport()->height();
    for (int i = top_; i < lineCount() && y <= bottom; ++i) {
        if (i == index)
            return y;
        y += heightOf(lines_[size_t(i)]);
    }
    return -1;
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
    area.setRight(std::min(area.right(), int(viewport()->width() - margin() + 1)));
    painter.setClipRect(area);
    painter.setPen(palette().text().color());
    painter.setFont(layoutFont_);

    const auto [from, to] = std::minmax(anchor_, cursor_);
    std::optional<QTextCharFormat> selected;
    if (from != to) {
        selected.emplace();
        selected->setBackground(palette().brush(QPalette::Highlight));
        selected->setForeground(palette().brush(QPalette::HighlightedText));
    }

    const std::optional<CellTarget> target = cellTarget(painter, event->region(), area);
    qreal y = firstLineY();
    const int bottom = viewport()->height();
    for (int i = top_; i < lineCount() && y <= bottom; ++i) {
        const TextLine& line = lines_[size_t(i)];
        const qreal height = heightOf(line);
        // A line drawn outside its rows may reach the area from next door.
        const int reach = staysInItsRows(line) ? 0 : reachOutside_;
        if (y + height + reach >= area.top() && y - reach <= area.bottom()) {
            const bool inSelection = selected && i >= from.line && i <= to.line;
            if (isPlain(line) && !inSelection) {
                // Where a laid-out row would put the same glyphs.
                if (!target || !drawFromCells(painter, i, y, *target))
                    drawPlain(painter, line.text, QPointF(margin(), y + rowAscent_));
            } else {
                QList<QTextLayout::FormatRange> selections;
                if (inSelection) {
                    const int start = i == from.line ? from.column : 0;
                    const int end = i == to.line ? to.column : int(line.text.size());
                    if (end > start)
                        selections.append({start, end - start, *selected});
                    // A selected line end shows as the rest of the row
                    // selected.
                    if (i < to.line) {
                        QTextCharFormat full = *selected;
                        full.setProperty(QTextFormat::FullWidthSelection, true);
                        selections.append({int(line.text.size()), 1, full});
                    }
                }
                // Lines are painted top to bottom, as a text widget does.
                drawQueuedPlain(painter);
                layOut(line);
                line.layout->draw(&painter, QPointF(0, y), selections, area);
            }
        }
        y += height;
    }
    drawQueuedPlain(painter);
    trimLayouts();
}

DataPanel::Position DataPanel::positionAt(const QPoint& point) const {
    const int n = lineCount();
    if (n == 0)
        return {};
    qreal y = firstLineY();
    if (point.y() < y)
        return {top_, 0};
    for (int i = top_; i < n; ++i) {
        const TextLine& line = lines_[size_t(i)];
        const qreal height = heightOf(line);
        if (point.y() < y + height) {
            layOut(line);
            const QTextLayout& layout = *line.layout;
            for (int r = 0; r < layout.lineCount(); ++r) {
                const QTextLine row = layout.lineAt(r);
                if (point.y() < y + row.y() + row.height() || r == layout.lineCount() - 1)
                    return {i, row.xToCursor(point.x())};
            }
        }
        y += height;
        if (y > viewport()->height())
            break;
    }
    return {n, 0};
}

int DataPanel::lineAt(const QPoint& point) const {
    if (point.y() < 0 || point.y() >= viewport()->height())
        return -1;
    const Position at = positionAt(point);
    if (at.line >= lineCount())
        return -1;
    const qreal y = lineY(at.line);
    if (y < 0 || point.y() < y)
        return -1;
    return at.line;
}

QString DataPanel::line(int index) const {
    if (index < 0 || index >= lineCount())
        return {};
    return lines_[size_t(index)].text;
}

QString DataPanel::text() const {
    return exactText({0, 0}, {lineCount(), 0});
}

QString DataPanel::exactText(Position from, Position to) const {
    if (to < from)
        std::swap(from, to);
    QString out;
    const int last = std::min(to.line, lineCount() - 1);
    for (int i = from.line; i <= last; ++i) {
        const TextLine& line = lines_[size_t(i)];
        const int start = i == from.line ? from.column : 0;
        const int end = i == to.line ? to.column : int(line.text.size());
        out += QStringView(line.text).mid(start, std::max(0, end - start));
        if (i < to.line)
            out += lineEndText(line.end);
    }
    return out;
}

void DataPanel::select(Position anchor, Position end) {
    const Position last{lineCount(), 0};
    anchor_ = std::min(anchor, last);
    cursor_ = std::min(end, last);
    viewport()->update();
}

QString DataPanel::selectedText() const {
    return exactText(anchor_, cursor_);
}

void DataPanel::copy() {
    if (hasSelection())
        QApplication::clipboard()->setText(selectedText());
}

void DataPanel::selectAll() {
    select({0, 0}, {lineCount(), 0});
    offerSelection();
}

void DataPanel::offerSelection() {
    QClipboard* clipboard = QApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setText(selectedText(), QClipboard::Selection);
}

void DataPanel::extendTo(Position at) {
    if (at == cursor_)
        return;
    cursor_ = at;
    viewport()->update();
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
    const Position at = positionAt(event->position().toPoint());
    if (event->modifiers() & Qt::ShiftModifier) {
        extendTo(at);
    } else {
        anchor_ = at;
        cursor_ = at;
        viewport()->update();
    }
    selecting_ = true;
}

void DataPanel::mouseMoveEvent(QMouseEvent* event) {
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    dragAt_ = event->position().toPoint();
    if (viewport()->rect().contains(QPoint(viewport()->width() / 2, dragAt_.y()))) {
        dragScroll_.stop();
        extendTo(positionAt(dragAt_));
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
    if (event->timerId() != dragScroll_.timerId()) {
        QAbstractScrollArea::timerEvent(event);
        return;
    }
    QScrollBar* bar = verticalScrollBar();
    const bool up = dragAt_.y() < 0;
    bar->triggerAction(up ? QAbstractSlider::SliderSingleStepSub
                          : QAbstractSlider::SliderSingleStepAdd);
    const int y = up ? 0 : viewport()->height() - 1;
    extendTo(positionAt(QPoint(dragAt_.x(), y)));
}

void DataPanel::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
    emit doubleClicked();
}

void DataPanel::keyPressEvent(QKeyEvent* event) {
    settleRange();
    if (event == QKeySequence::Copy) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        selectAll();
    } else {
        // The keys that move the view, as the scroll bar's own actions.
        static constexpr std::pair<QKeySequence::StandardKey, QAbstractSlider::SliderAction>
            kMoves[] = {
                {QKeySequence::MoveToStartOfDocument, QAbstractSlider::SliderToMinimum},
                {QKeySequence::MoveToEndOfDocument, QAbstractSlider::SliderToMaximum},
                {QKeySequence::MoveToPreviousPage, QAbstractSlider::SliderPageStepSub},
                {QKeySequence::MoveToNextPage, QAbstractSlider::SliderPageStepAdd},
                {QKeySequence::MoveToPreviousLine, QAbstractSlider::SliderSingleStepSub},
                {QKeySequence::MoveToNextLine, QAbstractSlider::SliderSingleStepAdd},
            };
        const auto move = std::find_if(std::begin(kMoves), std::end(kMoves),
                                       [event](const auto& m) { return event == m.first; });
        if (move == std::end(kMoves)) {
            // Typing edits nothing; the key goes on to the window.
            event->ignore();
            return;
        }
        verticalScrollBar()->triggerAction(move->second);
    }
    event->accept();
}

} // namespace veltrane
