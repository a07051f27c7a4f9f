#pragma once

#include "link/deviceaccess.h"
#include "link/linesettings.h"
#include "link/linetap.h"
#include "wire/line.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

namespace veltrane {

enum class InputMode : int { Text = 0, Binary = 1 };

// What one read of `input` gives. In text mode the same bytes are read as
// text with one character per byte (Latin-1), so no byte is lost or altered.
struct CommInput {
    InputMode mode = InputMode::Text;
    QByteArray bytes;
    // When the last of these bytes came off the line (not when it was read):
    // a backlog read at once still carries the times its bytes came at.
    LineClock::time_point receivedAt{};

    QString text() const { return QString::fromLatin1(bytes); }
    qsizetype size() const { return bytes.size(); }
    bool isEmpty() const { return bytes.isEmpty(); }
};

// Why a port could not be opened, in the terms a user can act on.
enum class OpenFailure {
    None,
    NoDevice,         // the entry maps to no device at all
    NotFound,         // the device path does not exist
    PermissionDenied, // the user may not open the device
    Busy,             // another program holds the device
    BadSettings,      // the line settings text did not parse or was refused
    BadAddress,       // a network address (rfc2217://, tcp://) that is not well formed
    Unreachable,      // no connection to the host: refused, no such host, no answer
    NotSerialServer,  // the server does not serve the line as the address says
    Other,
};

struct OpenResult {
    OpenFailure failure = OpenFailure::None;
    QString device; // the device the port maps to (a path or a URL); empty when none
    QString reason; // what the system or the server said
    // The open goes on without blocking (a port on another machine); the
    // control's openFinished() brings the outcome.
    bool pending = false;
    // Who may open the device, read when the system refused this user.
    std::optional<DeviceAccess> access = std::nullopt;

    bool ok() const { return failure == OpenFailure::None; }
};

// The serial-port control through which every byte to and from the board
// passes. The console sees only these properties and the one event; the
// device behind them is supplied by a subclass (the real serial port, or an
// in-memory line in unit tests), so the console cannot tell which it has.
//
// Received bytes wait in the control's own buffer, bounded by
// `inputbuffersize`. The receive event is counted on that buffer: it is
// raised once `oncommreceivethreshold` (> 0) bytes wait, and raised again
// after each handler returns while that many still wait. When the buffer is
// full, the oldest waiting replies give way whole (lines, in text mode), so
// that what is kept still starts where a reply starts and the newest data
// is the data kept.
//
// After a stop command the board may still be sending: bytes it sent before
// the stop are on their way (in an adapter that hands them on every few
// milliseconds, in the kernel, in a server on another machine). settle()
// waits for the line to go quiet and drops what comes meanwhile, so that no
// byte of the old stream is ever taken for the next reply.
class SerialControl : public QObject {
    Q_OBJECT

public:
    static constexpr int kEvReceive = 2;

    explicit SerialControl(QObject* parent = nullptr);
    ~SerialControl() override;

    // `isopen`: true opens the device of `commport` with `settings`, false
    // closes it. Opening discards whatever was waiting from before.
    //
    // A device that takes time to open (a port on another machine) answers
    // true with a result that is `pending`: the port is then neither open nor
    // closed, sends nothing and receives nothing, and openFinished() brings
    // the outcome once, success or failure with its reason. False while
    // pending cancels the open, and no outcome follows.
    bool isopen() const { return open_; }
    OpenResult setIsopen(bool open);
    bool openPending() const { return pending_; }
    // How many times the port has opened: a change tells that the board
    // behind it may be in any state an earlier session left it in.
    std::uint64_t openCount() const { return opens_; }
    // The device the open port maps to (a path or a URL); empty while closed.
    QString device() const { return device_; }

    int commport() const { return commport_; }
    bool setCommport(int port); // 1 to 8, only while closed

    // How many bytes the control takes from the device at a time; only
    // while closed. The waiting input itself is bounded by inputbuffersize.
    int buffersize() const { return buffersize_; }
    void setBuffersize(int size);

    QString settings() const { return settings_; }
    bool setSettings(const QString& settings); // only while closed; false if it does not parse

    int inputbuffersize() const { return inputbuffersize_; }
    void setInputbuffersize(int size); // only while closed

    InputMode inputmode() const { return inputmode_; }
    void setInputmode(InputMode mode) { inputmode_ = mode; }

    int inputlength() const { return inputlength_; }
    void setInputlength(int length);

    int oncommreceivethreshold() const { return threshold_; }
    void setOncommreceivethreshold(int threshold);

    // At most `inputlength` waiting bytes (0 = all), removed from the control.
    // Nothing while the port is closed.
    CommInput input();

    // Sends the bytes, in order. Ignored while the port is closed.
    void setOutput(const QByteArray& bytes);

    // Moves what the device holds into the control now; true when a data
    // event is then due (it comes from the event loop). Nothing while the
    // line settles.
    bool takeWaiting();

    // Flushes the input before a request: `inputlength` becomes 0 and every
    // byte waiting, here, in the device or (for a port on another machine)
    // in its server, is dropped.
    void flushInput();

    // Waits, without blocking, until no byte has come for `quiet`, at most
    // for `limit`, then runs `then` from the event loop with whether the
    // line went quiet. Meanwhile every byte that comes is dropped as stale,
    // no event is raised and `input` gives nothing. With the port closed (or
    // closing meanwhile) it ends at the next turn of the loop. One wait at a
    // time: a second call replaces the first's continuation.
    void settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit,
                std::function<void(bool wentQuiet)> then);
    bool settling() const { return settling_; }
    // Forgets a wait's continuation; the wait itself ends as it would.
    void cancelSettle() { settleThen_ = nullptr; }

    // Bytes waiting, including those the device already holds; setting 0
    // discards them all. 0 while the port is closed.
    int inputcount();
    void setInputcount(int count);

    int eventcode() const { return eventcode_; }

    // Fixed settings of the control: no handshaking, nulls kept, RTS low,
    // no send events.
    int handshaking() const { return 0; }
    int outputbuffersize() const { return line::kOutputBufferSize; }
    bool nulldiscard() const { return false; }
    QString parityreplace() const { return QStringLiteral("?"); }
    int oncommsendthreshold() const { return 0; }
    bool rtsenable() const { return false; }

    // Received bytes that were dropped because the input buffer was full,
    // and the whole replies (or lines) they made.
    std::uint64_t droppedBytes() const { return dropped_; }
    std::uint64_t droppedReplies() const { return droppedReplies_; }
    // Bytes dropped as stale while the line settled.
    std::uint64_t staleBytes() const { return stale_; }
    // When the last byte came off the line; the epoch before any came.
    LineClock::time_point lastReceivedAt() const { return lastReceivedAt_; }

    // Sees every byte that passes from now on; nullptr for none. Not owned.
    void setTap(LineTap* tap) { tap_ = tap; }
    LineTap* tap() const { return tap_; }

signals:
    // The control's one event; `eventcode` says what it reports.
    void PortEvent();
    // The outcome of an open that setIsopen(true) reported as pending;
    // `isopen` already tells it when this comes.
    void openFinished(const veltrane::OpenResult& result);
    // The open port went away (adapter pulled, peer hung up). Raised once per
    // loss, after the control has closed the port.
    void portLost(const QString& reason);
    // The input buffer was full and `bytes` received bytes gave way, making
    // `replies` whole replies or lines. Raised from the event loop, once for
    // all that gave way since the last time.
    void inputDropped(qint64 bytes, qint64 replies);

protected:
    // The device behind the control. deviceOpen is called only while closed,
    // deviceClose while open or pending, the others only while open. An open
    // that goes on returns a `pending` result and later calls finishOpen();
    // such a device has flushed its input as part of opening.
    virtual OpenResult deviceOpen(int port, const LineSettings& line) = 0;
    virtual void deviceClose() = 0;
    virtual void deviceWrite(const QByteArray& bytes) = 0;
    // Moves what the device already holds into the control through receive().
    virtual void deviceDrain() = 0;
    // How many bytes the device holds that have not reached the control yet,
    // counted without taking them. A device that cannot count moves them in
    // and says 0.
    virtual int deviceHeld() {
        deviceDrain();
        return 0;
    }
    // Throws away what the device holds, sent before now.
    virtual void deviceDiscard() = 0;
    // The receive threshold was set, or a wait for quiet began or ended:
    // while bytesWanted() the device reads as bytes come, and otherwise it
    // may read only when asked.
    virtual void deviceThresholdChanged() {}
    bool bytesWanted() const { return threshold_ > 0 || settling_; }

    // Called by the device with the outcome of a pending open, once.
    void finishOpen(const OpenResult& result);
    // Called by the device with bytes it received. A device that read them
    // some time after they came (a backlog) gives `spacing`, the time one
    // byte takes on the line: they came back to back, the last just now.
    void receive(const char* data, qsizetype size, std::chrono::nanoseconds spacing = {});
    // Called by the device when it is gone; closes the port through a queued
    // call and reports it once.
    void lose(const QString& reason);
    // Raises the event with another code (used for events other than data).
    void raiseEvent(int code);

private:
    // Settings of the line may change only then.
    bool closed() const { return !open_ && !pending_; }
    qsizetype waitingCount() const { return waiting_.size() - head_; }
    void clearWaiting();
    // Data events are on and at least the threshold's bytes wait.
    bool thresholdMet() const;
    void scheduleReceiveEvent();
    void deliverReceiveEvent();
    void finishLoss(const QString& reason);
    // Takes `count` bytes off the head of the waiting input; gives when the
    // last of them came.
    LineClock::time_point takeHead(qsizetype count);
    // Drops every waiting byte, telling the tap why.
    void dropWaiting(DropReason why);
    // How many bytes of the waiting input followed by `size` new ones must
    // give way so that the rest fits, in whole replies or lines; and how
    // many replies or lines that is.
    std::pair<qsizetype, qint64> overflow(const char* data, qsizetype size) const;
    void reportDrop(qsizetype bytes, qint64 replies);
    void quietCheck();
    void finishSettle(bool wentQuiet);

    bool open_ = false;
    bool pending_ = false;
    bool losing_ = false;
    int commport_ = 1;
    int buffersize_ = 512;
    QString settings_ = QString::fromLatin1(line::kInitialSettings.data(),
                                            qsizetype(line::kInitialSettings.size()));
    int inputbuffersize_ = line::kInputBufferSize;
    InputMode inputmode_ = InputMode::Text;
    int inputlength_ = 0;
    int threshold_ = 0;
    int eventcode_ = 0;
    std::uint64_t opens_ = 0;
    bool eventScheduled_ = false;
    bool delivering_ = false;
    std::uint64_t dropped_ = 0;
    std::uint64_t droppedReplies_ = 0;
    std::uint64_t stale_ = 0;
    // Given way since inputDropped() was last raised.
    qint64 unreportedBytes_ = 0;
    qint64 unreportedReplies_ = 0;
    LineClock::time_point lastReceivedAt_{};
    LineTap* tap_ = nullptr;
    QString closeReason_; // why the port is being closed, when it was lost
    QString device_;

    // Waiting bytes; `head_` is where the unread part starts, so taking a
    // record costs no move of the rest.
    QByteArray waiting_;
    qsizetype head_ = 0;
    // When each chunk of the waiting bytes came: where it ends, counted in
    // bytes received since the port opened, and the time of its last byte.
    // A backlog's bytes came `spacing` apart up to then, but none before
    // `after`, the last byte of the chunk before.
    struct Chunk {
        qint64 end;
        LineClock::time_point at;
        std::chrono::nanoseconds spacing;
        LineClock::time_point after;
    };
    std::deque<Chunk> chunks_;
    qint64 takenTotal_ = 0;    // bytes taken off the head since the port opened
    qint64 receivedTotal_ = 0; // bytes kept since the port opened

    bool settling_ = false;
    QTimer quietTimer_;
    QTimer limitTimer_;
    std::function<void(bool)> settleThen_;
};

} // namespace veltrane
