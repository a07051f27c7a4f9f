#pragma once

#include "history/recordhistory.h"
#include "link/linetap.h"
#include "link/serialcontrol.h"
#include "wire/registermap.h"

#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace veltrane {

class Console;
class KeyPressFilter;
class Notice;
class TextView;
class TurnCaptions;
class DataPanel;
class PictureBox;
class PortList;
class PortSelection;
class RegisterPlots;
class SaveMenus;
class SessionRecording;

// The console's one window. It creates the controls at their places, hands
// them to the console core, and connects each control's event to its
// handler; the behaviour lives in core and below.
class Veltrane : public QWidget {
    Q_OBJECT

public:
    // With no serial control given, the window uses the real serial port.
    explicit Veltrane(std::unique_ptr<SerialControl> comm = nullptr, QWidget* parent = nullptr);
    ~Veltrane() override;

    Console& console() { return *console_; }
    SerialControl& comm() { return *NETComm_; }
    SaveMenus& saveMenus() { return *saveMenus_; }
    SessionRecording& recording() { return *recording_; }
    const RecordHistory& history() const { return history_; }
    // The "Registers over time" window; nullptr until the user first opens it.
    RegisterPlots* registerPlots() { return plots_.get(); }
    // Opens it (the same as its menu entry and key).
    void showRegisterPlots();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void createControls();
    void createControlPanel();
    void createBitPanels();
    void setTabOrder();
    void wire();
    void addMenuEntries();
    void keepRecord(const ScanRecord& record, LineClock::time_point receivedAt);
    // The waiting-count box and its button tell, as their tooltip, how much
    // the input buffer has lost.
    void showLosses();
    // The controls as the console core sees them.
    template <typename View, typename Widget, typename... More>
    View& view(Widget& widget, More&... more);
    // The same for each label of a bit panel.
    using BitLabels = std::array<QLabel*, kBitCount>;
    template <typename View, typename... More>
    std::array<TextView*, kBitCount> bitViews(const BitLabels& labels, More&... more);

    std::unique_ptr<SerialControl> NETComm_;
    std::unique_ptr<Notice> notice_;
    std::vector<std::shared_ptr<void>> views_;
    // What the labels that change with every record are yet to show.
    std::unique_ptr<TurnCaptions> captions_;

    // On the window.
    PortList* ComboPort = nullptr;
    QGroupBox* FrameControls = nullptr;
    QLineEdit* TextBuffer = nullptr;
    QPushButton* CommandIbuffCount = nullptr;
    QGroupBox* FrameControl = nullptr;
    QGroupBox* FrameMotion = nullptr;
    DataPanel* TextData = nullptr;
    PictureBox* PictureBoard = nullptr;
    QLabel* LabelXY = nullptr;
    QLabel* LabelTimer = nullptr;

    // In FrameControls.
    QPushButton* CommandEcodeOn = nullptr;
    QPushButton* CommandEcodeOff = nullptr;
    QPushButton* CommandReadReg = nullptr;
    QPushButton* CommandWriteReg = nullptr;
    QLineEdit* TextReg = nullptr;
    QLineEdit* TextBuff = nullptr;
    QPushButton* CommandSingleScan = nullptr;
    QCheckBox* CheckDetail = nullptr;
    QPushButton* CommandScanOn = nullptr;
    QCheckBox* CheckTrack = nullptr;
    QPushButton* CommandScanOff = nullptr;
    QPushButton* CommandResetBoard = nullptr;
    QLineEdit* TextScaleImmage = nullptr;
    QPushButton* CommandFrame = nullptr;
    PictureBox* PictureTest = nullptr;
    QPushButton* CommandScanFrameOn = nullptr;
    QPushButton* CommandScanFrameOff = nullptr;
    QLabel* LabelNumFrame = nullptr;

    // The bit panels' control arrays.
    std::array<QPushButton*, kBitCount> CommandChangeControl{};
    BitLabels LabelBitControl{};
    BitLabels LabelControl{};
    BitLabels LabelBitMotion{};
    BitLabels LabelMotion{};

    std::unique_ptr<KeyPressFilter> scaleKeys_;
    std::unique_ptr<PortSelection> portSelection_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<SaveMenus> saveMenus_;
    std::unique_ptr<SessionRecording> recording_;

    // Every scan record handled since start, for the plots over time; kept
    // whether their window is open or not, so that it shows what came before.
    RecordHistory history_;
    LineClock::time_point historyStart_;
    std::unique_ptr<RegisterPlots> plots_;
};

} // namespace veltrane
