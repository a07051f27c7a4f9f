/*
 * Draws a RecordHistory by way of columns_, which holds its values gathered per pixel column for
 * the present span and width. recordAdded() must be called after each append, since it reads the
 * newest record and no older one; a new span, a new width or the end of a pause rebuilds the
 * columns from the history. Changes from records go through scheduleRepaint(), whose timer spaces
 * the paints, while user actions call update() directly. paintEvent() and readAt() share
 * plotRect() and columns_, so the pointer reads the strip and column drawn under it.
 */
#include "widgets/stripchart.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace veltrane {

namespace {

// Labels on the time axis stand at least this far apart.
constexpr int kTimeLabelSpacing = 90;
// Labels on a value axis.
constexpr int kValueLabelSpacing = 14;
// Below the header of each strip, before the next one.
constexpr int kStripGap = 6;
// The pointer reads a record this many columns either side of its own.
constexpr int kReadReach = 3;

const QColor kGrid(228, 228, 228);
const QColor kBorder(160, 160, 160);
const QColor kCursor(96, 96, 96);

// The lowest value lands on the bottom row, the highest on the top row. With rows 0 to 100 and an
// axis from 0 to 200 the step is 0.5, so the value 50 lies 25 rows up, at y = 75. A range of at
// least 1 avoids a division by zero; a value off the axis sticks to the nearer edge.
int yOf(const QRect& plot, const ValueAxis& axis, int value) {
    const int range = std::max(1, axis.highest - axis.lowest);
    const double step = double(plot.height() - 1) / range;
    const int y = plot.bottom() - int(std::lround((value - axis.lowest) * step));
    return std::clamp(y, plot.top(), plot.bottom());
}

} // namespace

QColor StripChart::traceColour(Series series) {
    static const std::array<QColor, kSeriesCount> kColours{
        QColor(0, 90, 200),  // SQUAL
        QColor(0, 140, 70),  // Average_Pixel
        QColor(200, 80, 0),  // Maximum_Pixel
        QColor(140, 0, 160), // Shutter
        QColor(0, 130, 140), // Fram_Period
        QColor(190, 0, 40),  // Delta_X
        QColor(120, 90, 0),  // Delta_y
        QColor(40, 40, 40),  // Motion
    };
    return kColours[std::size_t(series)];
}

StripChart::StripChart(const RecordHistory& history, QWidget* parent)
    : QWidget(parent), history_(history), columns_(1, 1) {
    shown_.fill(true);
    setMouseTracking(true);
    // Qt then erases nothing before a paint, so paintEvent() has to fill every exposed part
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(kAxisWidth + kRightMargin + 100, kTopMargin + kTimeAxis + kHeader + 40);
    frame_.setSingleShot(true);
    // A single-shot timer is no longer active when it fires, so scheduleRepaint() paints the
    // gathered area at once and starts the next frame. With nothing gathered the timer rests, and
    // the next change paints without waiting.
    connect(&frame_, &QTimer::timeout, this, [this] {
        if (!dirtyAll_ && dirty_.isEmpty())
            return;
        const QRegion area = std::exchange(dirtyAll_, false) ? QRegion(rect()) : dirty_;
        dirty_ = QRegion();
        scheduleRepaint(area);
    });
    relayColumns();
}

void StripChart::setShown(Series series, bool shown) {
    if (std::exchange(shown_[std::size_t(series)], shown) == shown)
        return;
    if (pointer_)
        readAt(*pointer_);
    update();
}

void StripChart::setSpan(std::int64_t spanNs) {
    spanNs_ = std::max<std::int64_t>(1, spanNs);
    // heldEdge() needs the new span but the old columns: spanNs_ is set before it, and
    // relayColumns() replaces columns_ after it.
    relayColumns(heldEdge());
    update();
}

void StripChart::setPaused(bool paused) {
    if (std::exchange(paused_, paused) == paused)
        return;
    if (!paused) {
        // What came meanwhile is drawn at once.
        relayColumns();
        update();
    }
}

void StripChart::recordAdded() {
    if (paused_ || history_.empty())
        return;
    const std::int64_t newest = history_.size() - 1;
    const std::int64_t t = history_.timeAt(newest);
    // The record's column, and whether it held records before.
    const std::int64_t x = columns_.columnOf(t) - (columns_.lastColumn() - columns_.width() + 1);
    // Asked before add(), after which the column would count the new record as well. With 600
    // columns and 1000 as the last, the first is 401, so a record in column 1000 has x = 599. A
    // column that was empty takes the whole repaint below.
    const bool held = x >= 0 && x < columns_.width() && columns_.count(int(x)) > 0;
    const PlotColumns::Change change = columns_.add(t, history_.sampleAt(newest));
    // A closed window keeps its columns up to date for when it opens again,
    // and asks for no paint meanwhile.
    if (change == PlotColumns::Change::None || !isVisible())
        return;
    // What lies under the pointer may have changed.
    if (pointer_)
        readAt(*pointer_);
    // Only the column's stroke grew: nothing else moves unless an axis does.
    if (change == PlotColumns::Change::Values && held && shownAxes() == paintedAxes_)
        scheduleRepaint(columnArea(int(x)));
    else
        scheduleRepaint();
}

QRegion StripChart::columnArea(int x) const {
    // In every strip, inside its frame: a mark reaches a pixel either side
    // of its column.
    QRegion area;
    // For x = 10 and a plot starting at 64 this covers 73 to 75; at the edges the part outside the
    // plot is cut off. With no strip shown the region stays empty, which scheduleRepaint() takes
    // as the whole chart.
    for (const SeriesInfo& info : kSeries)
        if (const QRect plot = plotRect(info.series); !plot.isEmpty())
            area += QRect(plot.left() + x - 1, plot.top(), 3, plot.height()).intersected(plot);
    return area;
}

// Hidden series keep the default axis, so comparing two of these arrays turns on the strips shown.
std::array<ValueAxis, kSeriesCount> StripChart::shownAxes() const {
    std::array<ValueAxis, kSeriesCount> axes{};
    for (const SeriesInfo& info : kSeries)
        if (isShown(info.series))
            axes[std::size_t(info.series)] = axis(info.series);
    return axes;
}

int StripChart::plotWidth() const {
    return std::max(1, width() - kAxisWidth - kRightMargin);
}

std::optional<std::int64_t> StripChart::heldEdge() const {
    // A paused chart keeps its right edge where it was; a running one
    // follows the newest record.
    if (!paused_)
        return std::nullopt;
    // Puts the last nanosecond shown into columns of the new width. endNs() itself is already past
    // the edge: on a column boundary it would give the next column, and a paused picture would
    // creep along with each resize.
    return PlotColumns(spanNs_ / plotWidth(), plotWidth()).columnOf(columns_.endNs() - 1);
}

void StripChart::relayColumns(std::optional<std::int64_t> lastColumn) {
    const int width = plotWidth();
    // Whole nanoseconds a column: 600 s over 700 pixels gives 857,142,857 ns, and the columns
    // together fall 100 ns short of the span. At least 1 ns, for a span with fewer nanoseconds
    // than the plot has pixels.
    columns_ = PlotColumns(std::max<std::int64_t>(1, spanNs_ / width), width);
    columns_.rebuild(history_, lastColumn ? *lastColumn : columns_.followingColumn(history_));
}

void StripChart::scheduleRepaint(const QRegion& area) {
    if (frame_.isActive()) {
        if (area.isEmpty())
            dirtyAll_ = true;
        else
            dirty_ += area;
        return;
    }
    if (area.isEmpty())
        update();
    else
        update(area);
    // Rounded up, so paints do not outrun the screen: 60 Hz gives 16.67 ms and so 17. A rate below
    // 1 counts as 1, which avoids a division by zero.
    const qreal rate = screen() ? screen()->refreshRate() : 60.0;
    frame_.start(int(std::ceil(1000.0 / std::max<qreal>(1.0, rate))));
}

// index counts the shown strips above this one. At a height of 400 with two shown, 374 pixels are
// shared, 187 each: the second plot starts at 4 + 187 + 16 = 207 and is 187 - 22 = 165 high. A
// strip takes at least 46 pixels, even where the strips together then need more than the height.
QRect StripChart::plotRect(Series series) const {
    int shownCount = 0;
    int index = -1;
    for (const SeriesInfo& info : kSeries) {
        if (info.series == series && isShown(series))
            index = shownCount;
        if (isShown(info.series))
            ++shownCount;
    }
    if (index < 0)
        return QRect();
    const int available = height() - kTopMargin - kTimeAxis;
    const int each = std::max(kHeader + kStripGap + kMinStripHeight, available / shownCount);
    const int top = kTopMargin + index * each + kHeader;
    return QRect(kAxisWidth, top, plotWidth(), std::max(1, each - kHeader - kStripGap));
}

ValueAxis StripChart::axis(Series series) const {
    const std::optional<PlotColumns::Range> range = columns_.range(series);
    return range ? valueAxis(series, range->lowest, range->highest)
                 : valueAxis(series, std::nullopt, std::nullopt);
}

std::vector<std::int64_t> StripChart::timeTicks() const {
    const std::int64_t step = timeStepNs(columns_.columnNs(), kTimeLabelSpacing);
    std::vector<std::int64_t> ticks;
    const std::int64_t start = columns_.startNs();
    // Rounds the start up to a multiple of the step: 95 s with a step of 60 s gives 120 s. Ticks
    // on multiples keep their times while the picture moves.
    for (std::int64_t t = (start + step - 1) / step * step; t < columns_.endNs(); t += step)
        ticks.push_back(t);
    return ticks;
}

void StripChart::paintEvent(QPaintEvent* event) {
    ++paints_;
    QElapsedTimer took;
    took.start();
    // Counted however the paint ends.
    const auto count = qScopeGuard([&] { paintNs_ += took.nsecsElapsed(); });
    const QRegion& area = event->region();
    const bool whole = area.contains(rect());
    if (whole)
        paintedAxes_ = shownAxes();
    QPainter painter(this);
    for (const QRect& part : area)
        painter.fillRect(part, palette().window());
    const std::vector<std::int64_t> ticks = timeTicks();
    QRect last;
    for (const SeriesInfo& info : kSeries) {
        const QRect plot = plotRect(info.series);
        if (plot.isEmpty())
            continue;
        last = plot;
        if (area.intersects(plot.adjusted(-kAxisWidth, -kHeader, 1, 1)))
            paintStrip(painter, info.series, plot, ticks, area);
    }
    painter.setPen(palette().color(QPalette::WindowText));
    if (last.isEmpty()) {
        painter.drawText(rect(), Qt::AlignCenter, tr("No register chosen"));
        return;
    }
    // The time along the bottom, from the history's start.
    const QFontMetrics metrics(font());
    const bool timeAxis = area.intersects(QRect(0, last.bottom() + 2, width(), kTimeAxis));
    for (const std::int64_t t : timeAxis ? ticks : std::vector<std::int64_t>{}) {
        const int x = kAxisWidth + int((t - columns_.startNs()) / columns_.columnNs());
        const QString text = clockText(t);
        const int w = metrics.horizontalAdvance(text);
        const QRect label(std::clamp(x - w / 2, 0, width() - w), last.bottom() + 2, w,
                          metrics.height() + 3);
        if (!area.intersects(label.united(QRect(x, last.bottom() + 2, 1, 3))))
            continue;
        painter.drawLine(x, last.bottom() + 2, x, last.bottom() + 4);
        painter.drawText(label.left(), last.bottom() + 5 + metrics.ascent(), text);
    }
    if (pointer_ && pointer_->x() >= kAxisWidth && pointer_->x() < kAxisWidth + plotWidth()) {
        painter.setPen(QPen(kCursor, 1, Qt::DotLine));
        painter.drawLine(pointer_->x(), kTopMargin + kHeader, pointer_->x(), last.bottom());
    }
}

void StripChart::paintStrip(QPainter& painter, Series series, const QRect& plot,
                            const std::vector<std::int64_t>& ticks, const QRegion& area) {
    const SeriesInfo& info = seriesInfo(series);
    const ValueAxis a = axis(series);
    const QFontMetrics metrics(font());
    // The columns to draw: those in the area, and one either side for the
    // strokes that reach into it.
    const QRect inPlot = area.intersected(plot).boundingRect();
    const int fromX = std::max(0, inPlot.left() - plot.left() - 1);
    const int toX = std::min(plot.width() - 1, inPlot.right() - plot.left() + 1);

    // Text is the dearest part of a paint: only where the area reaches it.
    const bool labels = area.intersects(
        QRect(0, plot.top() - kHeader, kAxisWidth, plot.height() + kHeader + kTimeAxis));
    const QString name = QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
    if (area.intersects(QRect(plot.left(), plot.top() - kHeader, plot.width(), kHeader))) {
        painter.setPen(traceColour(series));
        painter.drawText(plot.left(), plot.top() - kHeader + metrics.ascent() + 1, name);
    }

    for (const QRect& part : area.intersected(plot))
        painter.fillRect(part, backgroundColour());
    painter.setPen(kBorder);
    // A one-pixel outline falls one pixel beyond a rectangle's width and height, so this frame
    // surrounds the plot without covering its first or last row or column.
    painter.drawRect(plot.adjusted(-1, -1, 0, 0));

    // The lowest and highest value labelled, and the whole steps between
    // that leave room for a label; the grid behind the trace at each.
    std::vector<int> labelled{a.lowest};
    const int lowestY = yOf(plot, a, a.lowest);
    const int highestY = yOf(plot, a, a.highest);
    // With lowest 0 on row 100, highest 50 on row 50 and a step of 10, the steps fall on rows 90,
    // 80, 70 and 60. Row 90 is too near 100, 80 is kept, 70 is too near 80 and 60 too near 50.
    for (int v = (a.lowest / a.step + 1) * a.step; v < a.highest; v += a.step) {
        const int y = yOf(plot, a, v);
        if (yOf(plot, a, labelled.back()) - y >= kValueLabelSpacing &&
            y - highestY >= kValueLabelSpacing)
            labelled.push_back(v);
    }
    if (highestY < lowestY)
        labelled.push_back(a.highest);
    for (const int v : labelled) {
        const int y = yOf(plot, a, v);
        painter.setPen(kGrid);
        if (y != plot.top() && y != plot.bottom())
            painter.drawLine(plot.left(), y, plot.right(), y);
        if (!labels)
            continue;
        painter.setPen(palette().color(QPalette::WindowText));
        const QString text = QString::number(v);
        painter.drawText(kAxisWidth - 6 - metrics.horizontalAdvance(text),
                         y + metrics.ascent() / 2 - 1, text);
    }
    painter.setPen(kGrid);
    for (const std::int64_t t : ticks) {
        const int x = plot.left() + int((t - columns_.startNs()) / columns_.columnNs());
        painter.drawLine(x, plot.top(), x, plot.bottom());
    }

    // A mark reaches a pixel beyond its stroke on each side; the clip keeps it off the frame, and
    // restore() lifts the clip for what is painted next.
    painter.save();
    painter.setClipRect(plot);
    const QColor colour = traceColour(series);
    painter.setPen(colour);
    for (const Stroke& s : strokes(columns_, series, fromX, toX)) {
        const QPoint from(plot.left() + s.x1, yOf(plot, a, s.value1));
        const QPoint to(plot.left() + s.x2, yOf(plot, a, s.value2));
        if (s.mark)
            painter.fillRect(QRect(from.x() - 1, std::min(from.y(), to.y()) - 1, 3,
                                   std::abs(to.y() - from.y()) + 3),
                             colour);
        else
            painter.drawLine(from, to);
    }
    painter.restore();
}

void StripChart::resizeEvent(QResizeEvent* /*event*/) {
    // width() is already the new one here, while columns_ still has the old width. Qt paints the
    // widget after a resize, so no update() is needed.
    relayColumns(heldEdge());
}

void StripChart::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const bool moved = !pointer_ || pointer_->x() != at.x();
    pointer_ = at;
    readAt(at);
    if (moved)
        update();
}

void StripChart::leaveEvent(QEvent* /*event*/) {
    pointer_.reset();
    setReadout(QString());
    update();
}

void StripChart::readAt(QPoint at) {
    for (const SeriesInfo& info : kSeries) {
        const QRect plot = plotRect(info.series);
        if (plot.isEmpty() || at.y() < plot.top() - kHeader || at.y() > plot.bottom() ||
            at.x() < plot.left() || at.x() > plot.right())
            continue;
        const int x = at.x() - plot.left();
        const std::int64_t col = columns_.columnNs();
        const std::int64_t start = columns_.columnStartNs(x);
        // With columns of 1 s and a start of 100 s, this looks from 97 s to 104 s for the record
        // nearest 100.5 s, the column's middle.
        const std::optional<std::int64_t> index = history_.nearest(
            start - kReadReach * col, start + (kReadReach + 1) * col, start + col / 2);
        const QString name = QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
        if (!index) {
            setReadout(tr("%1: no record near %2").arg(name, clockText(start, true)));
            return;
        }
        QString text = tr("%1 = %2 at %3")
                           .arg(name)
                           .arg(seriesValue(history_.sampleAt(*index), info.series))
                           .arg(clockText(history_.timeAt(*index), true));
        // The range belongs to the pointer's own column, though the record read may lie up to
        // three columns away.
        if (const int count = columns_.count(x); count > 1) {
            const PlotColumns::Values& v = columns_.values(info.series, x);
            text += tr("   (%1 to %2 in %3 records here)").arg(v.lowest).arg(v.highest).arg(count);
        }
        setReadout(text);
        return;
    }
    setReadout(QString());
}

void StripChart::setReadout(const QString& text) {
    if (text == readout_)
        return;
    readout_ = text;
    emit readoutChanged(readout_);
}

} // namespace veltrane
