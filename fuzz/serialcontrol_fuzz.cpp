// The serial control's receive side and its events under a script of
// operations: bytes arriving in chunks (through the device or straight in),
// the read length, the receive threshold and input mode changing, reads,
// counts, discards, opening (at once, or later as a port on another machine
// opens), closing and losing the port, and event handlers that take what
// they like. Everything the control gives back is checked against a plain
// model of the bytes it holds: a read gives at most inputlength bytes, the
// oldest first, exactly as they came; only the bound drops bytes, the oldest
// whole replies (or lines) first, and it counts them; a data event comes only when the threshold is
// met and always comes when it is; a lost port is reported once; an open that goes on receives
// nothing and brings its outcome once, or never when it was cancelled.
//
// Input: operations, each with its arguments (numbers from the end of the
// input, received bytes from its front).
#include "fuzz/eventloop.h"
#include "fuzz/fuzzcheck.h"
#include "link/memorycomm.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

// What the control must hold: the bytes it was handed and has not given out
// yet, after its bound has dropped what did not fit.
struct Model {
    bool open = false;
    bool pending = false; // opening, neither open nor closed
    bool losing = false;
    int bound = 32000;
    int inputlength = 0;
    int threshold = 0;
    InputMode mode = InputMode::Text;
    std::string waiting;
    std::uint64_t dropped = 0;

    bool eventDue() const {
        return open && threshold > 0 && waiting.size() >= static_cast<std::size_t>(threshold);
    }

    void handedOver(const QByteArray& bytes) {
        FUZZ_CHECK(open, "the device handed %lld bytes to a closed control",
                   static_cast<long long>(bytes.size()));
        waiting.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        const std::size_t give = toGiveWay();
        waiting.erase(0, give);
        dropped += give;
    }

    // The oldest bytes give way when the bound is passed: the shortest
    // prefix that leaves the rest within the bound and is whole replies of
    // the read length (in text mode, ends in a line feed; failing that, any
    // prefix that makes room).
    std::size_t toGiveWay() const {
        const std::size_t limit = static_cast<std::size_t>(bound);
        if (waiting.size() <= limit)
            return 0;
        const std::size_t excess = waiting.size() - limit;
        if (mode == InputMode::Binary) {
            const std::size_t unit = static_cast<std::size_t>(std::max(1, inputlength));
            for (std::size_t give = unit; give < waiting.size(); give += unit)
                if (give >= excess)
                    return give;
            return waiting.size();
        }
        const std::size_t feed = waiting.find('\n', excess - 1);
        return feed == std::string::npos ? excess : feed + 1;
    }

    void closed() {
        open = false;
        pending = false;
        losing = false;
        waiting.clear();
    }
};

// What a handler of the control's event does with it.
enum class Handler : std::uint8_t {
    ReadOnce,      // as the console does
    ReadThenRearm, // reads, then sets another threshold
    Discard,       // empties the input
    Close,         // closes the port
    Ignore,        // takes nothing, so the event comes again
    MoreArriveThenReadTwice,
    NewLengthThenRead,
    kCount
};

// Small values (the ones the console uses among them) most of the time, any
// 16-bit value now and then, negative ones included.
int smallOrAny(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 300)
                            : in.ConsumeIntegral<std::int16_t>();
}

// A count of bytes: single bytes and whole frames a short step away, now and
// then more than the control's bound.
std::size_t length(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(0, 300)
                            : in.ConsumeIntegralInRange<std::size_t>(0, 40000);
}

class Run {
public:
    explicit Run(FuzzedDataProvider& in) : in_(in) {
        comm_.onReceive = [this](const QByteArray& bytes) {
            ++activity_;
            model_.handedOver(bytes);
        };
        QObject::connect(&comm_, &SerialControl::PortEvent, [this] { onEvent(); });
        QObject::connect(&comm_, &SerialControl::portLost, [this] { onLost(); });
        QObject::connect(&comm_, &SerialControl::openFinished, [this](const OpenResult& result) {
            ++outcomes_;
            lastOutcomeOk_ = result.ok();
            FUZZ_CHECK(!result.pending, "the outcome of an open is still pending");
            FUZZ_CHECK(comm_.isopen() == result.ok(), "an open finished %s, but the port is %s",
                       result.ok() ? "well" : "badly", comm_.isopen() ? "open" : "closed");
        });
    }

    void play() {
        while (in_.remaining_bytes() > 0) {
            step(in_.ConsumeIntegralInRange<int>(0, kOps - 1));
            checkProperties();
        }
        settle();
        count();
    }

private:
    enum Op : std::uint8_t {
        kArriveHeld,
        kArriveNow,
        kInputlength,
        kThreshold,
        kInputmode,
        kRead,
        kCount,
        kDiscard,
        kSetCountNonZero,
        kOpen,
        kFinishOpen,
        kClose,
        kBound,
        kVanish,
        kSettle,
        kRaise,
        kHandler,
        kOps
    };

    void step(int op) {
        switch (op) {
        case kArriveHeld:
        case kArriveNow: {
            const std::vector<char> arriving = in_.ConsumeBytes<char>(length(in_));
            const QByteArray bytes(arriving.data(), qsizetype(arriving.size()));
            if (op == kArriveHeld)
                comm_.feed(bytes);
            else
                comm_.arriveNow(bytes);
            break;
        }
        case kInputlength:
            setInputlength(smallOrAny(in_));
            break;
        case kThreshold: {
            const int threshold = smallOrAny(in_);
            comm_.setOncommreceivethreshold(threshold);
            model_.threshold = std::max(0, threshold);
            break;
        }
        case kInputmode: {
            const InputMode mode = in_.ConsumeBool() ? InputMode::Binary : InputMode::Text;
            comm_.setInputmode(mode);
            model_.mode = mode;
            break;
        }
        case kRead:
            read();
            break;
        case kCount:
            count();
            break;
        case kDiscard:
            discard();
            break;
        case kSetCountNonZero:
            // Only 0 means anything; other counts leave the input alone.
            comm_.setInputcount(in_.ConsumeIntegralInRange(1, 256));
            break;
        case kOpen: {
            comm_.openLater = in_.ConsumeBool();
            const OpenResult result = comm_.setIsopen(true);
            FUZZ_CHECK(result.ok(), "opening the in-memory device failed");
            if (model_.open)
                break;
            // Asked again while an open goes on, it still goes on.
            const bool goesOn = model_.pending || comm_.openLater;
            FUZZ_CHECK(result.pending == goesOn, "an open %s pending, expected %s",
                       result.pending ? "is" : "is not", goesOn ? "pending" : "not");
            if (!goesOn) {
                model_.closed();
                model_.open = true;
            }
            model_.pending = goesOn;
            break;
        }
        case kFinishOpen: {
            // The outcome of an open that went on: it comes once, and never
            // for one that was cancelled or has come already.
            OpenResult outcome;
            if (in_.ConsumeBool())
                outcome.failure = OpenFailure::Unreachable;
            const int before = outcomes_;
            comm_.completeOpen(outcome);
            FUZZ_CHECK(outcomes_ == before + (model_.pending ? 1 : 0),
                       "%d outcomes of an open, expected %d", outcomes_ - before,
                       model_.pending ? 1 : 0);
            if (model_.pending) {
                FUZZ_CHECK(lastOutcomeOk_ == outcome.ok(), "the outcome of an open changed");
                model_.closed();
                model_.open = outcome.ok();
            }
            break;
        }
        case kClose:
            comm_.setIsopen(false);
            model_.closed();
            break;
        case kBound: {
            const int bound = static_cast<int>(length(in_));
            comm_.setInputbuffersize(bound);
            if (!model_.open && !model_.pending && bound > 0)
                model_.bound = bound;
            break;
        }
        case kVanish:
            comm_.vanish();
            if (model_.open)
                model_.losing = true;
            break;
        case kSettle:
            settle();
            break;
        case kRaise: {
            // An event that reports something other than received data.
            const int code = in_.ConsumeIntegral<std::uint8_t>();
            comm_.raise(code == SerialControl::kEvReceive ? 1 : code);
            break;
        }
        case kHandler:
            handler_ = static_cast<Handler>(
                in_.ConsumeIntegralInRange(0, static_cast<int>(Handler::kCount) - 1));
            handlerArg_ = smallOrAny(in_);
            break;
        }
    }

    void setInputlength(int length) {
        comm_.setInputlength(length);
        model_.inputlength = std::max(0, length);
    }

    // One read of `input`: at most `inputlength` bytes (all when 0), the
    // oldest first, exactly as they came, and gone from the control after.
    void read() {
        const CommInput in = comm_.input();
        const std::size_t available = model_.open ? model_.waiting.size() : 0;
        const std::size_t expected =
            model_.inputlength == 0
                ? available
                : std::min(available, static_cast<std::size_t>(model_.inputlength));
        FUZZ_CHECK(model_.inputlength == 0 || in.size() <= model_.inputlength,
                   "a read gave %lld bytes with inputlength %d", static_cast<long long>(in.size()),
                   model_.inputlength);
        FUZZ_CHECK(static_cast<std::size_t>(in.size()) == expected,
                   "a read gave %lld bytes, expected %zu (%zu waiting, inputlength %d)",
                   static_cast<long long>(in.size()), expected, available, model_.inputlength);
        FUZZ_CHECK(std::string_view(in.bytes.constData(), expected) ==
                       std::string_view(model_.waiting).substr(0, expected),
                   "a read gave other bytes than the oldest %zu waiting", expected);
        FUZZ_CHECK(in.mode == model_.mode, "a read came in the wrong input mode");
        // Text mode reads the same bytes, one character each.
        const QString text = in.text();
        FUZZ_CHECK(text.size() == in.size() && text.toLatin1() == in.bytes,
                   "text input lost or changed bytes");
        model_.waiting.erase(0, expected);
    }

    void count() {
        const int n = comm_.inputcount();
        const std::size_t expected = model_.open ? model_.waiting.size() : 0;
        FUZZ_CHECK(n >= 0 && static_cast<std::size_t>(n) == expected, "inputcount %d, expected %zu",
                   n, expected);
    }

    void discard() {
        comm_.setInputcount(0);
        model_.waiting.clear();
    }

    void onEvent() {
        ++activity_;
        if (comm_.eventcode() != SerialControl::kEvReceive)
            return;
        FUZZ_CHECK(model_.eventDue(),
                   "a data event came with %zu bytes waiting, threshold %d, port %s",
                   model_.waiting.size(), model_.threshold, model_.open ? "open" : "closed");
        switch (handler_) {
        case Handler::ReadOnce:
            read();
            break;
        case Handler::ReadThenRearm:
            read();
            comm_.setOncommreceivethreshold(handlerArg_);
            model_.threshold = std::max(0, handlerArg_);
            break;
        case Handler::Discard:
            discard();
            break;
        case Handler::Close:
            comm_.setIsopen(false);
            model_.closed();
            break;
        case Handler::Ignore:
            break;
        case Handler::MoreArriveThenReadTwice:
            comm_.arriveNow(QByteArray(1, static_cast<char>(handlerArg_)));
            read();
            read();
            break;
        case Handler::NewLengthThenRead:
            setInputlength(handlerArg_);
            read();
            break;
        case Handler::kCount:
            break;
        }
    }

    void onLost() {
        ++activity_;
        FUZZ_CHECK(model_.losing, "the port was reported lost without being lost, or twice");
        FUZZ_CHECK(!comm_.isopen(), "the port was reported lost while still open");
        model_.closed();
    }

    void settle() {
        // A handler that takes nothing gets the event again and again; a few
        // rounds show that. Any other handler takes at least one byte each
        // time, so the events must stop.
        const bool takesNothing = handler_ == Handler::Ignore;
        const int rounds = deliverPosted([this] { return activity_; }, takesNothing ? 8 : 1 << 17);
        if (rounds < 0) {
            FUZZ_CHECK(takesNothing, "events kept coming although every handler took bytes");
            return;
        }
        FUZZ_CHECK(!model_.eventDue(), "no event came with %zu bytes waiting and threshold %d",
                   model_.waiting.size(), model_.threshold);
        FUZZ_CHECK(!model_.losing, "a lost port was never reported");
    }

    void checkProperties() {
        FUZZ_CHECK(comm_.isopen() == model_.open && comm_.openPending() == model_.pending,
                   "isopen %d and pending %d, expected %d and %d", comm_.isopen(),
                   comm_.openPending(), model_.open, model_.pending);
        FUZZ_CHECK(comm_.droppedBytes() == model_.dropped,
                   "%llu bytes counted as dropped, expected %llu",
                   static_cast<unsigned long long>(comm_.droppedBytes()),
                   static_cast<unsigned long long>(model_.dropped));
        FUZZ_CHECK(comm_.inputlength() == model_.inputlength &&
                       comm_.oncommreceivethreshold() == model_.threshold &&
                       comm_.inputbuffersize() == model_.bound,
                   "a setting did not keep its value");
    }

    FuzzedDataProvider& in_;
    MemoryComm comm_;
    int outcomes_ = 0;
    bool lastOutcomeOk_ = false;
    Model model_;
    Handler handler_ = Handler::ReadOnce;
    int handlerArg_ = 0;
    // Events, losses and deliveries from the device: what a round of posted
    // events can do.
    std::uint64_t activity_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startApplication("veltrane_fuzz_serialcontrol");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    Run(in).play();
    // Posted calls of a control that is gone are dropped with it.
    QCoreApplication::sendPostedEvents();
    return 0;
}
