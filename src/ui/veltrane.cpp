/*
 * Builds the console's main window, joins its widgets to the logic behind them and keeps the
 * history of scanned records. The constructor goes in a fixed order: widgets first, then the views
 * that wrap them, PortSelection and Console, which work through those views, then the signals and
 * menus, and Console's Load() near the end. User actions go from the widgets to PortSelection,
 * Console, its BoardOperations or its TrackGraph; records come back through Console's scanShown
 * signal to keepRecord(), which feeds the history and the plots window.
 */
#include "ui/veltrane.h"

#include "core/bitpanels.h"
#include "core/console.h"
#include "core/portselection.h"
#include "link/netcomm.h"
#include "link/portmap.h"
#include "ui/controls.h"
#include "ui/layout.h"
#include "ui/messagebox.h"
#include "ui/registerplots.h"
#include "ui/savemenus.h"
#include "ui/sessionrecording.h"
#include "ui/views.h"
#include "widgets/datapanel.h"
#include "widgets/eventhooks.h"
#include "widgets/keypressfilter.h"
#include "widgets/linecontrol.h"
#include "widgets/panelframe.h"
#include "widgets/picturebox.h"
#include "widgets/portlist.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace veltrane {

using layout::px;

// Run once at start-up, so the tooltips exist before anything is lost, and again at each
// inputDropped signal; both totals are read afresh from the serial control.
void Veltrane::showLosses() {
    const QString tip =
        QStringLiteral("Received bytes waiting: the button counts them, a double-click on the "
                       "box discards them.\nLost since start because the input buffer was full: "
                       "%1 bytes (%2 whole replies or lines).")
            .arg(NETComm_->droppedBytes())
            .arg(NETComm_->droppedReplies());
    TextBuffer->setToolTip(tip);
    CommandIbuffCount->setToolTip(tip);
}

// Takes over `comm` when one is given and otherwise makes a NETComm. The window flags list each
// title bar item wanted, because CustomizeWindowHint turns the default set off; no maximize button
// is asked for, in keeping with the fixed size. historyStart_ becomes time zero for the records
// kept.
Veltrane::Veltrane(std::unique_ptr<SerialControl> comm, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      NETComm_(comm ? std::move(comm) : std::make_unique<NETComm>()),
      notice_(std::make_unique<MessageBoxNotice>(this)), historyStart_(LineClock::now()) {
    setObjectName(QStringLiteral("Veltrane"));
    setWindowTitle(QStringLiteral("Veltrane v1.1"));
    setFixedSize(layout::kClientWidth, layout::kClientHeight);
    // The places were laid out for a narrow sans serif of 8.25 pt; one with
    // Arial's widths keeps every caption inside its control.
    QFont interfaceFont(QStringLiteral("Liberation Sans"));
    interfaceFont.setStyleHint(QFont::SansSerif);
    interfaceFont.setPixelSize(layout::kInterfacePx);
    setFont(interfaceFont);

    createControls();
    setTabOrder();

    for (int port = 1; port <= PortSelection::kPortCount; ++port)
        ComboPort->addItem(PortSelection::entryText(port), port);
    // Qt makes the first entry added to an empty combo box current; this undoes it, so the window
    // starts with no port chosen.
    ComboPort->setCurrentIndex(-1);
    // view() keeps what it makes in views_, so the references given here stay good after this
    // statement. The last argument makes a new PortMap at each call.
    portSelection_ = std::make_unique<PortSelection>(
        *NETComm_,
        PortSelection::Controls{view<ComboPortView>(*ComboPort), view<WidgetPane>(*FrameControls),
                                view<BoxText>(*TextBuffer)},
        *notice_, [] { return PortMap(); });
    // Each entry's device is a tooltip for the list's popup, which looks the
    // devices up again as it opens. Listing the system's ports costs a good
    // part of the start-up, so the first look waits until the window shows.
    afterFirstPaint(*this, [this] { portSelection_->refreshDevices(); });
    showLosses();
    connect(NETComm_.get(), &SerialControl::inputDropped, this, &Veltrane::showLosses);

    // The track's position and the bits' values change with every record:
    // their labels show the last of a read's records.
    captions_ = std::make_unique<TurnCaptions>();
    // captions_ must exist first: the views made here and LabelXY's share it. The value views
    // serve twice, for Console and for filling the panels below.
    const BitViews motionValues = bitViews<LiveLabelText>(LabelBitMotion, *captions_);
    const BitViews controlValues = bitViews<LiveLabelText>(LabelBitControl, *captions_);
    console_ =
        std::make_unique<Console>(*NETComm_,
                                  ConsoleControls{
                                      .TextReg = view<BoxText>(*TextReg),
                                      .TextBuff = view<BoxText>(*TextBuff),
                                      .CommandScanOn = view<ButtonColour>(*CommandScanOn),
                                      .CommandEcodeOn = view<ButtonColour>(*CommandEcodeOn),
                                      .CommandScanFrameOn = view<ButtonColour>(*CommandScanFrameOn),
                                      .LabelTimer = view<LabelText>(*LabelTimer),
                                      .LabelNumFrame = view<LabelText>(*LabelNumFrame),
                                      .TextData = view<DataPanelView>(*TextData),
                                      .CheckDetail = view<CheckBoxState>(*CheckDetail),
                                      .FrameMotion = view<WidgetPane>(*FrameMotion),
                                      .FrameControl = view<WidgetPane>(*FrameControl),
                                      .LabelBitMotion = motionValues,
                                      .LabelBitControl = controlValues,
                                      .PictureTest = view<PictureBoxView>(*PictureTest),
                                      .PictureBoard = view<PictureBoxView>(*PictureBoard),
                                      .LabelXY = view<LiveLabelText>(*LabelXY, *captions_),
                                      .TextScaleImmage = view<BoxText>(*TextScaleImmage),
                                      .notice = *notice_,
                                  },
                                  this);
    // The meaning labels were created without text and get it here, so this has to come before the
    // tooltips that copy it. Each panel pairs its value views with the bit table of its own
    // register.
    fillBitPanel(motionValues, bitViews<LabelText>(LabelMotion), *kRegisterMap[kMotionIndex].bits);
    fillBitPanel(controlValues, bitViews<LabelText>(LabelControl),
                 *kRegisterMap[kConfigurationIndex].bits);
    // A meaning can be wider than its place; the whole of it is a hover away.
    for (const BitLabels* meanings : {&LabelMotion, &LabelControl})
        for (QLabel* label : *meanings)
            label->setToolTip(label->text());
    wire();
    // Pictures and text leave the window only when the user asks.
    saveMenus_ = std::make_unique<SaveMenus>(*this, *notice_);
    recording_ = std::make_unique<SessionRecording>(*this, *NETComm_, *notice_);
    saveMenus_->attachPicture(*PictureTest, MenuPlace::FramePicture, QStringLiteral("frame.png"));
    saveMenus_->attachPicture(*PictureBoard, MenuPlace::TrackPicture, QStringLiteral("track.png"));
    saveMenus_->attachPanel(*TextData, QStringLiteral("data.txt"));
    addMenuEntries();
    // Comes after wire(), so a signal sent while loading already finds its receiver.
    console_->Load();
    ComboPort->setFocus();
    // Records come 384 a second while scanning: each is handled in full, and
    // the screen shows the latest at the display's rate.
    paintAtDisplayRate(*this);
}

// Defined here, where the types the members own are complete, as unique_ptr needs to delete them.
Veltrane::~Veltrane() = default;

// Wraps a widget in a view and gives a reference that stays valid while views_ holds it: the view
// is a heap object of its own, so a growing list does not move it. Extra arguments, such as the
// shared TurnCaptions, go to the view's constructor by reference.
template <typename View, typename Widget, typename... More>
View& Veltrane::view(Widget& widget, More&... more) {
    auto made = std::make_shared<View>(widget, more...);
    View& ref = *made;
    views_.push_back(std::move(made));
    return ref;
}

// Makes one view for each label in the same order, so index i means the same bit in the labels and
// in the result. The labels must have been created, since they are dereferenced here.
template <typename View, typename... More>
BitViews Veltrane::bitViews(const BitLabels& labels, More&... more) {
    BitViews views{};
    for (int i = 0; i < kBitCount; ++i)
        views[i] = &view<View>(*labels[i], more...);
    return views;
}

// Siblings created later lie on top, so the order of creation is also the stacking order. The
// widgets are owned by their Qt parents; the members only point at them.
void Veltrane::createControls() {
    // TextData first, so that PictureBoard, created after it, lies above it.
    TextData = place(new DataPanel(this), "TextData", layout::TextData);
    TextData->setFont(courier(layout::kCourierSmallPx));

    PictureBoard = pictureBox(this, "PictureBoard", layout::PictureBoard);
    PictureBoard->hide();
    // While the graph is shown it covers the panel, which then paints nothing.
    TextData->setCoveredBy(PictureBoard);
    LabelXY = place(new QLabel(QStringLiteral("X = 000000   Y = 000000"), PictureBoard), "LabelXY",
                    layout::LabelXY);
    // Its place is measured from the drawable area, inside the border.
    LabelXY->move(LabelXY->pos() + QPoint(layout::kPictureBorder, layout::kPictureBorder));
    LabelXY->setFont(courier(layout::kCourierSmallPx));
    // These two settings keep the label's background unpainted, so the track shows through behind
    // the text.
    LabelXY->setAttribute(Qt::WA_TranslucentBackground);
    LabelXY->setAutoFillBackground(false);
    changesOften(LabelXY);

    ComboPort = place(new PortList(this), "ComboPort", layout::ComboPort);

    TextBuffer = place(new QLineEdit(this), "TextBuffer", layout::TextBuffer);
    TextBuffer->setAlignment(Qt::AlignCenter);
    TextBuffer->setReadOnly(true);

    CommandIbuffCount = button(this, "CommandIbuffCount", layout::CommandIbuffCount, QString());

    FrameControls = place(new QGroupBox(this), "FrameControls", layout::FrameControls);
    FrameControls->setEnabled(false);
    createControlPanel();

    // The bit panels' labels change with records: their frames paint from a
    // picture of their own.
    FrameMotion = place(new PanelFrame(QStringLiteral("Motion Register"), this), "FrameMotion",
                        layout::FrameMotion);
    FrameControl = place(new PanelFrame(QStringLiteral("Control Register"), this), "FrameControl",
                         layout::FrameControl);
    createBitPanels();
    FrameMotion->hide();
    FrameControl->hide();

    LabelTimer = place(new QLabel(this), "LabelTimer", layout::LabelTimer);
    LabelTimer->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Everything here is a child of FrameControls, so positions count from that frame's corner and the
// controls follow its enabled state. Labels and lines that nothing refers to later get only an
// object name; the frame owns them.
void Veltrane::createControlPanel() {
    QWidget* panel = FrameControls;
    CommandEcodeOn = graphicalButton(panel, "CommandEcodeOn", layout::CommandEcodeOn,
                                     QStringLiteral("Encoder On"));
    CommandEcodeOff =
        button(panel, "CommandEcodeOff", layout::CommandEcodeOff, QStringLiteral("Encoder Off"));
    CommandReadReg = graphicalButton(panel, "CommandReadReg", layout::CommandReadReg,
                                     QStringLiteral("Read SPI Reg"));
    CommandWriteReg =
        button(panel, "CommandWriteReg", layout::CommandWriteReg, QStringLiteral("Write SPI Reg"));
    TextReg = numberBox(panel, "TextReg", layout::TextReg, QStringLiteral("0"), 3);
    place(new QLabel(QStringLiteral("Address"), panel), "Label1", layout::Label1);
    TextBuff = numberBox(panel, "TextBuff", layout::TextBuff, QStringLiteral("0"), 3);
    place(new QLabel(QStringLiteral("Data"), panel), "Label2", layout::Label2);
    CommandSingleScan = button(panel, "CommandSingleScan", layout::CommandSingleScan,
                               QStringLiteral("Scan SPI Regs"));
    CheckDetail = place(new QCheckBox(QStringLiteral("Scan Details"), panel), "CheckDetail",
                        layout::CheckDetail);
    CommandScanOn = graphicalButton(panel, "CommandScanOn", layout::CommandScanOn,
                                    QStringLiteral("Scan SPI On"));
    CheckTrack = place(new QCheckBox(QStringLiteral("Graph Track"), panel), "CheckTrack",
                       layout::CheckTrack);
    CommandScanOff =
        button(panel, "CommandScanOff", layout::CommandScanOff, QStringLiteral("Scan SPI Off"));
    CommandResetBoard =
        button(panel, "CommandResetBoard", layout::CommandResetBoard, QStringLiteral("Reset"));
    TextScaleImmage =
        numberBox(panel, "TextScaleImmage", layout::TextScaleImmage, QStringLiteral("100"), 5);
    place(new QLabel(QStringLiteral("x"), panel), "Label3", layout::Label3);
    CommandFrame = button(panel, "CommandFrame", layout::CommandFrame, QStringLiteral("Frame"));
    PictureTest = pictureBox(panel, "PictureTest", layout::PictureTest);
    CommandScanFrameOn = graphicalButton(panel, "CommandScanFrameOn", layout::CommandScanFrameOn,
                                         QStringLiteral("Scan Frame On"));
    CommandScanFrameOff = button(panel, "CommandScanFrameOff", layout::CommandScanFrameOff,
                                 QStringLiteral("Scan Frame Off"));
    LabelNumFrame = place(new QLabel(panel), "LabelNumFrame", layout::LabelNumFrame);
    LabelNumFrame->setAlignment(Qt::AlignCenter);

    for (const auto& [name, line] :
         {std::pair{"Line1", layout::Line1}, std::pair{"Line2", layout::Line2},
          std::pair{"Line3", layout::Line3}}) {
        // The layout gives line ends in twips and LineControl takes pixels: at 15 twips to the
        // pixel, for example, 1500 becomes 100. One y serves both ends, so the lines are
        // horizontal.
        auto* control =
            new LineControl(line.x1 / layout::kTwipsPerPixel, line.x2 / layout::kTwipsPerPixel,
                            line.y / layout::kTwipsPerPixel, panel);
        control->setObjectName(QString::fromLatin1(name));
    }
}

// Index i ties a row together: in the control panel the toggle button, the bit's value and its
// meaning share it, and wire() passes the same number to CommandChangeControlClick().
void Veltrane::createBitPanels() {
    const QFont meaning = courier(layout::kCourierSmallPx);
    const QFont value = courier(layout::kCourierSmallPx, true);
    QPalette darkBlue = palette();
    darkBlue.setColor(QPalette::WindowText, QColor(0, 0, 128));

    auto bitLabel = [&](QWidget* panel, const char* array, int i, layout::BitColumn column) {
        auto* label = new QLabel(panel);
        label->setObjectName(arrayName(array, i));
        label->setGeometry(px(column.at(i)));
        return label;
    };

    for (int i = 0; i < kBitCount; ++i) {
        auto* toggle = new QPushButton(FrameControl);
        toggle->setObjectName(arrayName("CommandChangeControl", i));
        toggle->setGeometry(px(layout::CommandChangeControl.at(i)));
        CommandChangeControl[i] = toggle;

        LabelBitControl[i] = bitLabel(FrameControl, "LabelBitControl", i, layout::LabelBitControl);
        LabelControl[i] = bitLabel(FrameControl, "LabelControl", i, layout::LabelControl);
        LabelBitMotion[i] = bitLabel(FrameMotion, "LabelBitMotion", i, layout::LabelBitMotion);
        LabelMotion[i] = bitLabel(FrameMotion, "LabelMotion", i, layout::LabelMotion);
        for (QLabel* label : {LabelBitControl[i], LabelBitMotion[i]}) {
            label->setFont(value);
            label->setPalette(darkBlue);
            changesOften(label);
        }
        LabelControl[i]->setFont(meaning);
        LabelMotion[i]->setFont(meaning);
    }
}

void Veltrane::setTabOrder() {
    // The window's tab order, lowest place first; labels, frames and lines
    // take no focus.
    std::vector<QWidget*> order{ComboPort, TextData, TextBuffer};
    order.insert(order.end(), CommandChangeControl.begin(), CommandChangeControl.end());
    order.insert(order.end(),
                 {CommandIbuffCount, CommandScanFrameOff, CommandScanFrameOn, CommandFrame,
                  CheckDetail, CommandScanOff, CommandScanOn, CommandSingleScan, TextBuff, TextReg,
                  CommandWriteReg, CommandReadReg, CommandEcodeOff, CommandEcodeOn, PictureTest,
                  PictureBoard, CheckTrack, TextScaleImmage, CommandResetBoard});
    // Tab reaches the pictures, but a click does not give them the focus.
    for (QWidget* w : {static_cast<QWidget*>(PictureTest), static_cast<QWidget*>(PictureBoard)})
        w->setFocusPolicy(Qt::TabFocus);
    // Each call links one widget to the next, so n widgets need n - 1 calls and the loop starts at
    // 1. The class name is required: this method's own name hides QWidget's static one.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

// The lambdas hold references to the port selection, the console, its operations and its track
// graph, so those objects must not be replaced while the window can still send signals. The window
// is the context object of each connect() here, so those connections end with it.
void Veltrane::wire() {
    Console& c = *console_;
    BoardOperations& ops = c.operations();
    PortSelection& ports = *portSelection_;

    // activated comes only from a choice by the user, also of the entry already current; setting
    // the index in code does not send it.
    connect(ComboPort, &QComboBox::activated, this, [&ports] { ports.ComboPortClick(); });
    connect(ComboPort, &PortList::aboutToShowPopup, this, [&ports] { ports.refreshDevices(); });
    connect(CommandIbuffCount, &QPushButton::clicked, this,
            [&ports] { ports.CommandIbuffCountClick(); });
    onEvent(*TextBuffer, QEvent::MouseButtonDblClick, [&ports] { ports.TextBufferDblClick(); });

    const std::pair<QPushButton*, void (BoardOperations::*)()> buttons[] = {
        {CommandReadReg, &BoardOperations::CommandReadRegClick},
        {CommandWriteReg, &BoardOperations::CommandWriteRegClick},
        {CommandSingleScan, &BoardOperations::CommandSingleScanClick},
        {CommandScanOn, &BoardOperations::CommandScanOnClick},
        {CommandScanOff, &BoardOperations::CommandScanOffClick},
        {CommandEcodeOn, &BoardOperations::CommandEcodeOnClick},
        {CommandEcodeOff, &BoardOperations::CommandEcodeOffClick},
        {CommandFrame, &BoardOperations::CommandFrameClick},
        {CommandScanFrameOn, &BoardOperations::CommandScanFrameOnClick},
        {CommandScanFrameOff, &BoardOperations::CommandScanFrameOffClick},
    };
    // The handler is copied into the lambda, because the table is gone by the time a button is
    // clicked. clicked also carries a bool, which the lambda leaves out.
    for (const auto& [control, handler] : buttons)
        connect(control, &QPushButton::clicked, this,
                [&ops, handler = handler] { (ops.*handler)(); });

    // clicked, unlike toggled, is not sent when code sets the box, so such changes do not come
    // back as user actions.
    connect(CheckDetail, &QCheckBox::clicked, this, [&c] { c.CheckDetailClick(); });
    for (int i = 0; i < kBitCount; ++i)
        connect(CommandChangeControl[i], &QPushButton::clicked, this,
                [&c, i] { c.CommandChangeControlClick(i); });

    TrackGraph& track = c.track();
    connect(CheckTrack, &QCheckBox::clicked, this,
            [this, &track] { track.CheckTrackClick(CheckTrack->checkState() == Qt::Checked); });
    connect(CommandResetBoard, &QPushButton::clicked, this,
            [&track] { track.CommandResetBoardClick(); });
    // The character is passed by reference, which lets the graph alter it. installEventFilter()
    // does not take ownership, so scaleKeys_ keeps the filter alive.
    scaleKeys_ = std::make_unique<KeyPressFilter>(
        [&track](char16_t& keyCode) { track.TextScaleImmageKeyPress(keyCode); });
    TextScaleImmage->installEventFilter(scaleKeys_.get());

    onClick(*LabelTimer, [&c] { c.LabelTimerClick(); });
    connect(&c, &Console::scanShown, this, &Veltrane::keepRecord);
    connect(TextData, &DataPanel::doubleClicked, this, [&c] { c.TextDataDblClick(); });
}

// The last functions of the two recording rows are opposites, so exactly one of these entries is
// available at a time. An empty {} in the shortcut's place leaves a row without a key.
void Veltrane::addMenuEntries() {
    // The window's entries beyond the saves, one row each, in the order the
    // menus show them.
    // The data panel's menu and the graph's, which covers the panel while shown.
    const MenuPlaces panel = MenuPlace::DataPanel | MenuPlace::TrackPicture;
    std::vector<MenuEntry> rows{
        {RegisterPlots::kTitle, panel, [this] { showRegisterPlots(); },
         QKeySequence(Qt::CTRL | Qt::Key_R)},
        {SessionRecording::kRecordSession,
         panel,
         [this] {
             // Nothing starts until a path is chosen. The result of start() is not needed here,
             // since on false it has already shown the notice itself.
             saveMenus_->chooseFile(this, QStringLiteral("Record Session"),
                                    QStringLiteral("session.capture"),
                                    QStringLiteral("Recordings (*.capture);;All files (*)"),
                                    [this](const QString& path) { recording_->start(path); });
         },
         {},
         [this] { return !recording_->recording(); }},
        {SessionRecording::kStopRecording,
         panel,
         [this] { recording_->stop(); },
         {},
         [this] { return recording_->recording(); }},
    };
    for (MenuEntry& row : rows)
        saveMenus_->addEntry(std::move(row));
}

// The window is made on first use and then kept, so reopening it finds its span, ticks and place
// as they were. It can also show records from before it was opened, since history_ fills without
// it.
void Veltrane::showRegisterPlots() {
    if (!plots_)
        plots_ = std::make_unique<RegisterPlots>(history_, *saveMenus_);
    plots_->open(*this);
}

// Times are nanoseconds since historyStart_, taken from the moment of receipt: a record received
// 1.5 s after it is stored at 1'500'000'000. The append must come before recordAdded(), which
// announces a record already in the history.
void Veltrane::keepRecord(const ScanRecord& record, LineClock::time_point receivedAt) {
    history_.append(std::chrono::nanoseconds(receivedAt - historyStart_).count(), sampleOf(record));
    if (plots_)
        plots_->recordAdded();
}

// Also the path taken on SIGTERM and SIGINT, whose handler in main() calls close().
void Veltrane::closeEvent(QCloseEvent* event) {
    // Closing is never cancelled; the board is told to stop streaming first,
    // and a recording keeps those bytes before it ends.
    console_->Unload();
    recording_->stop();
    // The plots window has no parent, so closing this one would not close it; the pointer is null
    // if it was never opened.
    if (plots_)
        plots_->close();
    event->accept();
}

} // namespace veltrane
