/*
 * Sends the recorded client's bytes to a live port on the recorded timetable, keeps both
 * directions of the live traffic and compares the two sets of exchanges. start() installs the
 * object as the port's tap and opens it, opened() starts the clock, and sendDue() re-arms itself
 * until the events run out, then leaves endTimer_ to call compare(). Live bytes reach live_
 * through the tap callbacks, not through reads. Runs end in finish(), whose flag turns late timers
 * and signals into no-ops.
 */
#include "cli/replayrun.h"

#include "cli/output.h"
#include "cli/porttext.h"
#include "cli/session.h"
#include "link/serialcontrol.h"
#include "wire/commands.h"
#include "wire/line.h"

#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace veltrane::cli {

namespace {

using std::chrono::nanoseconds;

// Rounds up, so that the timer is not set short of the due time: 1'500'000 ns gives 2 ms. A time
// already past gives 0.
int msUntil(nanoseconds left) {
    return int(std::max<std::int64_t>(0, (left.count() + 999'999) / 1'000'000));
}

} // namespace

// `recording` and `comm` are held by reference, so both must outlive this object; the settings are
// copied.
ReplayRun::ReplayRun(const capture::Capture& recording, const Settings& settings,
                     SerialControl& comm, int outFd, int errFd, QObject* parent)
    : QObject(parent), recording_(recording), settings_(settings), comm_(comm), outFd_(outFd),
      errFd_(errFd) {
    // The recording's time runs from its open; one that began with the port
    // open runs from its start.
    if (!recording_.header.port) {
        const auto open =
            std::find_if(recording_.events.begin(), recording_.events.end(),
                         [](const capture::Event& e) { return e.kind == capture::Kind::Open; });
        if (open != recording_.events.end())
            origin_ = open->micros;
    }
    live_.header = recording_.header;
    for (QTimer* timer : {&sendTimer_, &endTimer_}) {
        timer->setSingleShot(true);
        // Qt's default coarse timers may be off by 5 percent of the interval, which would blur the
        // recorded spacing.
        timer->setTimerType(Qt::PreciseTimer);
    }
    connect(&sendTimer_, &QTimer::timeout, this, &ReplayRun::sendDue);
    connect(&endTimer_, &QTimer::timeout, this, &ReplayRun::compare);
    // Everything the board sends is kept by the tap; the reads only make room.
    connect(&comm_, &SerialControl::PortEvent, this, [this] {
        if (comm_.eventcode() == SerialControl::kEvReceive)
            (void)comm_.input();
    });
    connect(&comm_, &SerialControl::portLost, this, [this](const QString& reason) {
        if (finished_)
            return;
        say(portLostText(settings_.port, device_, reason));
        finish(status::kPortLost);
    });
}

ReplayRun::~ReplayRun() {
    // After finish() the port has its earlier tap back; otherwise it would keep a pointer to a
    // destroyed object.
    if (comm_.tap() == this)
        comm_.setTap(next_);
}

void ReplayRun::start() {
    if (finished_)
        return;
    // The tap goes in before the port opens, since keep() measures its times from the opening
    // reported to the tap.
    next_ = comm_.tap();
    comm_.setTap(this);
    comm_.setBuffersize(line::kBufferSize);
    comm_.setSettings(
        QString::fromLatin1(line::kSettings.data(), qsizetype(line::kSettings.size())));
    const OpenResult result = comm_.setIsopen(true);
    if (result.pending) {
        connect(&comm_, &SerialControl::openFinished, this,
                [this](const OpenResult& outcome) { opened(outcome); });
        return;
    }
    opened(result);
}

void ReplayRun::opened(const OpenResult& result) {
    if (finished_)
        return;
    if (!result.ok()) {
        const QString group =
            result.device.isEmpty() ? QString() : QFileInfo(result.device).group();
        say(openFailureText(settings_.port, result, group));
        finish(status::kOpenFailed);
        return;
    }
    device_ = result.device;
    comm_.setInputmode(InputMode::Binary);
    comm_.setInputlength(0);
    comm_.setOncommreceivethreshold(1);
    sinceOpen_.start();
    sendDue();
}

nanoseconds ReplayRun::sinceOpen() const {
    return nanoseconds(sinceOpen_.nsecsElapsed());
}

// Leaves nextEvent_ on the first event not yet due, so the timer's next call resumes there. Due
// times count from the opening, not from the previous send, so one late send does not delay the
// rest.
void ReplayRun::sendDue() {
    if (finished_)
        return;
    // With origin_ 2'000'000, an event at 2'500'000 and speed 2, the 500'000 microseconds between
    // become 250 ms after the opening.
    const auto dueOf = [this](std::int64_t micros) {
        return nanoseconds(
            std::int64_t(std::llround(double(micros - origin_) * 1000.0 / settings_.speed)));
    };
    const std::vector<capture::Event>& events = recording_.events;
    for (; nextEvent_ < events.size(); ++nextEvent_) {
        const capture::Event& e = events[nextEvent_];
        if (e.kind != capture::Kind::ToBoard)
            continue;
        const nanoseconds due = dueOf(e.micros);
        if (sinceOpen() < due) {
            sendTimer_.start(msUntil(due - sinceOpen()));
            return;
        }
        comm_.setOutput(
            QByteArray(reinterpret_cast<const char*>(e.bytes.data()), qsizetype(e.bytes.size())));
    }
    // All sent: the last reply has the rest of the recording and --timeout.
    const std::int64_t last = events.empty() ? origin_ : events.back().micros;
    // The last event may be a reply, so its time counts too: with 300 ms left until it and a
    // timeout of 1000, compare() runs after 1300 ms.
    endTimer_.start(msUntil(dueOf(last) - sinceOpen()) + settings_.timeoutMs);
}

void ReplayRun::interrupt() {
    if (!finished_)
        compare();
}

void ReplayRun::compare() {
    if (finished_)
        return;
    sendTimer_.stop();
    endTimer_.stop();
    const std::vector<capture::Exchange> recorded = capture::exchanges(recording_);
    const std::vector<capture::Exchange> live = capture::exchanges(live_);
    // The board must not go on streaming to nobody; what it sends after the
    // span compared is not the replay's.
    std::vector<std::uint8_t> sentBytes;
    for (const capture::Event& e : live_.events)
        if (e.kind == capture::Kind::ToBoard)
            sentBytes.insert(sentBytes.end(), e.bytes.begin(), e.bytes.end());
    bool scanning = false, encoding = false;
    // The last start or stop of each stream decides: start, stop, start leaves `scanning` true.
    // The bytes come from live_, so an interrupted run looks only at what it really sent.
    for (const capture::Command& c : capture::commands(sentBytes)) {
        if (c.ask == capture::Ask::StartScan || c.ask == capture::Ask::StopScan)
            scanning = c.ask == capture::Ask::StartScan;
        if (c.ask == capture::Ask::StartEncoder || c.ask == capture::Ask::StopEncoder)
            encoding = c.ask == capture::Ask::StartEncoder;
    }
    // This object leaves the tap before the stops go out, so they are not kept in live_, though
    // the earlier tap still hears them.
    comm_.setTap(next_);
    if (comm_.isopen()) {
        for (const auto& [on, stop] :
             {std::pair{encoding, Operation::EncoderOff}, std::pair{scanning, Operation::ScanOff}})
            if (on)
                for (const std::uint8_t byte : ownBytes(stop).span())
                    comm_.setOutput(QByteArray(1, char(byte)));
    }

    const QStringList differences = replyDifferences(recorded, live, settings_.registers);
    QByteArray text;
    for (const QString& line : differences)
        text += line.toUtf8() + '\n';
    if (!text.isEmpty() && writeAll(outFd_, text) == WriteResult::Failed) {
        finish(status::kOutputFailed);
        return;
    }
    finish(differences.isEmpty() ? status::kDone : status::kReplayDiffered);
}

// finished_ is set before the port closes, so a signal raised by the closing cannot finish the run
// again. The signal goes last, when timers, tap and port are done with.
void ReplayRun::finish(int code) {
    if (finished_)
        return;
    finished_ = true;
    sendTimer_.stop();
    endTimer_.stop();
    if (comm_.tap() == this)
        comm_.setTap(next_);
    if (comm_.isopen())
        comm_.setIsopen(false);
    emit finished(code);
}

void ReplayRun::say(const QString& message) {
    (void)writeAll(errFd_, QStringLiteral("veltrane-cli: %1\n").arg(message).toLocal8Bit());
}

// Times are microseconds since openedAt_, and the bytes are copied because the view does not own
// them.
void ReplayRun::keep(LineClock::time_point at, capture::Kind kind, QByteArrayView bytes) {
    capture::Event e;
    e.micros = std::chrono::duration_cast<std::chrono::microseconds>(at - openedAt_).count();
    e.kind = kind;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    e.bytes.assign(data, data + bytes.size());
    live_.events.push_back(std::move(e));
}

void ReplayRun::opened(LineClock::time_point at, const QString& device, const QString& settings) {
    openedAt_ = at;
    if (next_)
        next_->opened(at, device, settings);
}

void ReplayRun::closed(LineClock::time_point at, const QString& lostReason) {
    if (next_)
        next_->closed(at, lostReason);
}

void ReplayRun::sent(LineClock::time_point at, QByteArrayView bytes) {
    keep(at, capture::Kind::ToBoard, bytes);
    if (next_)
        next_->sent(at, bytes);
}

void ReplayRun::received(LineClock::time_point at, QByteArrayView bytes) {
    keep(at, capture::Kind::FromBoard, bytes);
    if (next_)
        next_->received(at, bytes);
}

// Passed on but not kept: the comparison sees only what sent() and received() were given.
void ReplayRun::dropped(LineClock::time_point at, QByteArrayView bytes, DropReason why) {
    if (next_)
        next_->dropped(at, bytes, why);
}

} // namespace veltrane::cli
