#pragma once

#include "history/plotaxis.h"
#include "history/plotcolumns.h"
#include "history/recordhistory.h"
#include "history/registerseries.h"

#include <QColor>
#include <QElapsedTimer>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <optional>

namespace veltrane {

// Strip charts of the registers over time, drawn from a RecordHistory: one
// strip a chosen series, stacked in the order of kSeries, each with its own
// value axis on the left, and the time along the bottom (from the history's
// start). The newest record stands at the right edge; while paused the
// picture stays where it was and records still go into the history.
//
// A strip draws one stroke a pixel column, from the column's lowest to its
// highest value (PlotColumns), however many records the span holds. The
// chart paints again only when the picture changes (a new column, or a
// column whose lowest or highest value moved), and at most once a frame of
// the screen: records that come faster are drawn together. A column whose
// values moved within the axes it was drawn on repaints alone.
//
// The pointer reads the record nearest to it in the strip under it: its
// series, exact value and time.
class StripChart : public QWidget {
    Q_OBJECT

public:
    // Around the strips, in pixels.
    static constexpr int kAxisWidth = 64; // value labels, left of the strips
    static constexpr int kRightMargin = 12;
    static constexpr int kTopMargin = 4;
    static constexpr int kHeader = 16;   // a strip's name, above it
    static constexpr int kTimeAxis = 22; // time labels, below the last strip
    static constexpr int kMinStripHeight = 24;

    static constexpr std::int64_t kDefaultSpanNs = 600'000'000'000; // 10 minutes

    // The trace colour of each series.
    static QColor traceColour(Series series);
    static QColor backgroundColour() { return QColor(255, 255, 255); }

    explicit StripChart(const RecordHistory& history, QWidget* parent = nullptr);

    void setShown(Series series, bool shown);
    bool isShown(Series series) const { return shown_[std::size_t(series)]; }

    // The time the strips' width stands for.
    void setSpan(std::int64_t spanNs);
    std::int64_t span() const { return spanNs_; }

    void setPaused(bool paused);
    bool paused() const { return paused_; }

    // The history's newest record has just been appended.
    void recordAdded();

    // The area a series' values are drawn in; empty while it is not shown.
    // Its columns are those of columns(), left to right; its top row is the
    // axis's highest value, its bottom row the lowest.
    QRect plotRect(Series series) const;
    ValueAxis axis(Series series) const;
    const PlotColumns& columns() const { return columns_; }

    // What the pointer reads; empty when it is over no strip.
    QString readout() const { return readout_; }
    // Paints so far and the time they took: for benchmarks of how often the
    // chart draws and what that costs.
    int paintCount() const { return paints_; }
    std::chrono::nanoseconds paintTime() const { return std::chrono::nanoseconds(paintNs_); }

signals:
    void readoutChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int plotWidth() const;
    // Columns for the present width and span, ending at `lastColumn`, or
    // following the newest record when there is none.
    void relayColumns(std::optional<std::int64_t> lastColumn = std::nullopt);
    // Where the right edge stays when the span or the width changes: the
    // column, at the new span and width, of the present edge while paused.
    std::optional<std::int64_t> heldEdge() const;
    // Repaints `area` (the whole chart when empty) at the next frame.
    void scheduleRepaint(const QRegion& area = QRegion());
    // The part of the chart that shows pixel column x of every strip.
    QRegion columnArea(int x) const;
    // The axes of the strips shown, as they would be drawn now.
    std::array<ValueAxis, kSeriesCount> shownAxes() const;
    void readAt(QPoint at);
    void setReadout(const QString& text);
    // Paints what of the strip lies in `area`.
    void paintStrip(QPainter& painter, Series series, const QRect& plot,
                    const std::vector<std::int64_t>& ticks, const QRegion& area);
    std::vector<std::int64_t> timeTicks() const;

    const RecordHistory& history_;
    std::array<bool, kSeriesCount> shown_{};
    std::int64_t spanNs_ = kDefaultSpanNs;
    bool paused_ = false;
    PlotColumns columns_;
    QTimer frame_;  // at most one paint a frame of the screen
    QRegion dirty_; // what changed while the frame was running
    bool dirtyAll_ = false;
    // The axes of the last whole paint: a change within them repaints only
    // its column.
    std::array<ValueAxis, kSeriesCount> paintedAxes_{};
    std::optional<QPoint> pointer_;
    QString readout_;
    int paints_ = 0;
    qint64 paintNs_ = 0;
};

} // namespace veltrane
