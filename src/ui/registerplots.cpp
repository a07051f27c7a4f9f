/*
 * Shows the record history as strip charts in a window of its own and saves what is shown. The
 * constructor builds the controls and connects them to the chart, which reads the history by
 * reference; recordAdded() passes the news of each record on to it. The saves fix the picture or
 * the span at the click, then hand SaveMenus a callback that runs once a file is chosen. The
 * history and the SaveMenus must outlive this window, which keeps references to both.
 */
#include "ui/registerplots.h"

#include "history/historycsv.h"
#include "ui/savemenus.h"
#include "widgets/stripchart.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIODevice>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace veltrane {

const QString RegisterPlots::kTitle = QStringLiteral("Registers over time");

namespace {

constexpr QSize kStartSize(640, 640);
// Between the console's window and this one when placed beside it.
constexpr int kBeside = 8;
// The span shown at first.
constexpr int kStartSpan = 2; // 10 min
// CSV goes to the file in pieces of about this size, so that an hour's
// records never sit in memory as one text.
constexpr qsizetype kCsvPiece = 1 << 20;

QString seriesName(const SeriesInfo& info) {
    return QString::fromLatin1(info.name.data(), qsizetype(info.name.size()));
}

} // namespace

// Signals are connected after the controls have their first values, so none of the handlers runs
// during set-up; the first span is therefore given to the chart directly.
RegisterPlots::RegisterPlots(const RecordHistory& history, SaveMenus& saves)
    : QWidget(nullptr, Qt::Window), history_(history), saves_(saves) {
    setObjectName(QStringLiteral("RegisterPlots"));
    setWindowTitle(kTitle);
    // The console's window alone decides when the program ends.
    setAttribute(Qt::WA_QuitOnClose, false);

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("PlotSpan"));
    for (const SpanChoice& choice : kSpans)
        span_->addItem(QString::fromLatin1(choice.caption));
    pause_ = new QPushButton(tr("Pause"), this);
    pause_->setObjectName(QStringLiteral("PlotPause"));
    pause_->setCheckable(true);
    auto* saveImage = new QPushButton(tr("Save Image…"), this);
    saveImage->setObjectName(QStringLiteral("PlotSaveImage"));
    auto* saveCsv = new QPushButton(tr("Save CSV…"), this);
    saveCsv->setObjectName(QStringLiteral("PlotSaveCsv"));

    auto* spanLabel = new QLabel(tr("Span"), this);
    spanLabel->setBuddy(span_);
    auto* controls = new QHBoxLayout;
    controls->addWidget(spanLabel);
    controls->addWidget(span_);
    controls->addWidget(pause_);
    controls->addStretch(1);
    controls->addWidget(saveImage);
    controls->addWidget(saveCsv);

    auto* choices = new QGridLayout;
    for (const SeriesInfo& info : kSeries) {
        const int i = int(info.series);
        auto* box = new QCheckBox(seriesName(info), this);
        box->setObjectName(QStringLiteral("PlotShow_%1").arg(seriesName(info)));
        box->setChecked(true);
        // Four boxes to a row: series 5 goes to row 1, column 1.
        choices->addWidget(box, i / 4, i % 4);
        shown_[std::size_t(i)] = box;
    }

    chart_ = new StripChart(history_, this);
    chart_->setObjectName(QStringLiteral("PlotChart"));
    chart_->setSpan(kSpans[kStartSpan].ns);
    span_->setCurrentIndex(kStartSpan);

    readout_ = new QLabel(this);
    readout_->setObjectName(QStringLiteral("PlotReadout"));
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // One line high whatever it reads, so the charts never jump.
    readout_->setMinimumHeight(readout_->fontMetrics().height());

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addLayout(choices);
    layout->addWidget(chart_, 1);
    layout->addWidget(readout_);

    for (const SeriesInfo& info : kSeries)
        connect(shown_[std::size_t(info.series)], &QCheckBox::toggled, this,
                [this, series = info.series](bool on) { chart_->setShown(series, on); });
    // A combo box reports index -1 when nothing is selected, which must not reach the array.
    connect(span_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < int(kSpans.size()))
            chart_->setSpan(kSpans[std::size_t(index)].ns);
    });
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        chart_->setPaused(paused);
        pause_->setText(paused ? tr("Resume") : tr("Pause"));
    });
    connect(saveImage, &QPushButton::clicked, this, &RegisterPlots::saveImageClicked);
    connect(saveCsv, &QPushButton::clicked, this, &RegisterPlots::saveCsvClicked);
    connect(chart_, &StripChart::readoutChanged, readout_, &QLabel::setText);

    resize(kStartSize);
}

// Only the first call chooses a place; later ones leave the window where it was, even when the
// first found no room beside the console.
void RegisterPlots::open(QWidget& console) {
    if (!placed_) {
        placed_ = true;
        // Beside the console where the screen has room, so that neither
        // hides the other; otherwise where the window system puts it.
        const QRect frame = console.frameGeometry();
        if (QScreen* screen = console.screen()) {
            const QRect room = screen->availableGeometry();
            // QRect::right() is left + width - 1, hence the 1: a console frame at x = 100, 500
            // wide, has right() = 599 and puts this window at 608.
            const QPoint at(frame.right() + 1 + kBeside, frame.top());
            if (room.contains(QRect(at, size())))
                move(at);
        }
    }
    show();
    // For a window that is already open but lies behind others, where show() does nothing.
    raise();
    activateWindow();
}

void RegisterPlots::recordAdded() {
    chart_->recordAdded();
}

// grab() renders the window with its child widgets, so the controls and the readout are in the
// picture too.
QImage RegisterPlots::picture() {
    return grab().toImage();
}

void RegisterPlots::saveImageClicked() {
    // The picture as it is when asked for: what comes while the user
    // chooses the file does not change it.
    const QImage image = picture();
    saves_.chooseFile(this, tr("Save Image"), QStringLiteral("registers.png"),
                      tr("PNG images (*.png)"),
                      [this, image](const QString& path) { saves_.saveImage(image, path); });
}

void RegisterPlots::saveCsvClicked() {
    // The span shown when asked for.
    const std::int64_t from = chart_->columns().startNs();
    // The end is exclusive: saveCsv() stops at the first record whose time reaches it.
    const std::int64_t to = chart_->columns().endNs();
    saves_.chooseFile(this, tr("Save CSV"), QStringLiteral("registers.csv"),
                      tr("CSV files (*.csv);;All files (*)"),
                      [this, from, to](const QString& path) { saveCsv(path, from, to); });
}

// The records are read when this runs, after the file is chosen; only the span was fixed at the
// click. A false from the writer makes saveWith() drop the file and show the reason.
bool RegisterPlots::saveCsv(const QString& path, std::int64_t fromNs, std::int64_t toNs) {
    return saves_.saveWith(path, [this, fromNs, toNs](QIODevice& file, QString&) {
        // The header opens the first piece, so a span without records still gives a file with its
        // header.
        QByteArray piece = historyCsvHeader();
        for (std::int64_t i = history_.lowerBound(fromNs); i < history_.size(); ++i) {
            const std::int64_t t = history_.timeAt(i);
            if (t >= toNs)
                break;
            appendHistoryCsvRow(piece, t, history_.sampleAt(i));
            // 1 << 20 is 1,048,576 bytes; the check follows a whole row, so a piece ends between
            // rows and may run slightly over.
            if (piece.size() >= kCsvPiece) {
                if (file.write(piece) != piece.size())
                    return false;
                piece.resize(0);
            }
        }
        return file.write(piece) == piece.size();
    });
}

} // namespace veltrane
