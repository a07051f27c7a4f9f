#pragma once

#include "history/recordhistory.h"
#include "history/registerseries.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace veltrane {

class SaveMenus;
class StripChart;

// The "Registers over time" window: the strip charts of the history, the
// choice of which registers show and over what span, pause and resume, the
// reading under the pointer, and saving the span shown as a picture or as
// CSV. A window of its own beside the console's, opened by the user; closing
// it only hides it, and the history goes on filling meanwhile.
class RegisterPlots : public QWidget {
    Q_OBJECT

public:
    static const QString kTitle;

    // The spans the user can choose, shortest first.
    struct SpanChoice {
        const char* caption;
        std::int64_t ns;
    };
    static constexpr std::array<SpanChoice, 4> kSpans{{
        {"10 s", 10'000'000'000},
        {"1 min", 60'000'000'000},
        {"10 min", 600'000'000'000},
        {"1 h", 3'600'000'000'000},
    }};

    RegisterPlots(const RecordHistory& history, SaveMenus& saves);

    // Shows the window, the first time beside `console` where the screen
    // has room, and brings it to the front.
    void open(QWidget& console);

    // The history's newest record has just been appended.
    void recordAdded();

    StripChart& chart() { return *chart_; }

    // What "Save Image…" writes: the window as it shows now.
    QImage picture();
    // Writes the records of the span shown as CSV; false when the box was shown.
    bool saveCsv(const QString& path, std::int64_t fromNs, std::int64_t toNs);

private:
    void saveImageClicked();
    void saveCsvClicked();

    const RecordHistory& history_;
    SaveMenus& saves_;
    StripChart* chart_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* pause_ = nullptr;
    QLabel* readout_ = nullptr;
    std::array<QCheckBox*, kSeriesCount> shown_{};
    bool placed_ = false;
};

} // namespace veltrane
