#pragma once

#include "wire/commands.h"

#include <chrono>

namespace veltrane {

// After a stop, how long the line must stay quiet before the next request
// goes out, and how long a request waits for that at most. The board
// finishes the record or line it is sending; an FTDI-style USB adapter
// hands bytes on only every 16 ms (its latency timer) unless 62 wait; and
// ser2net holds what it reads for up to 20 ms more before it sends it on. So
// after a stop the line can fall silent for a while and still bring bytes
// the board sent before the stop: measured (bench/console/quiet_bench), up to
// 17 ms through an adapter and 45 ms through an adapter and ser2net. The
// quiet time is twice that, for a loaded host and a network between. A
// line that never goes quiet (a board that ignores the stop) still gets its
// request after the limit.
inline constexpr std::chrono::milliseconds kQuietAfterStop{100};
inline constexpr std::chrono::milliseconds kQuietLimit{1000};

// What may still come from the board that the next request must not take
// for its reply: a stream the board may be running, or draining after its
// stop, and a reply asked for that has not come whole. Console and
// command-line tool keep one each and ask it, after an operation's stops
// went out, whether the request must wait for the line to go quiet.
class LineState {
public:
    enum class Stream { Off, On, Draining };

    // A port just opened: the board may be streaming anything, left on by
    // an earlier session.
    void opened() {
        scan_ = Stream::On;
        encoder_ = Stream::On;
        reply_ = false;
    }

    // `operation`'s own bytes went out: a stop, a stream started, or a
    // request that awaits a reply.
    void sent(Operation operation) {
        switch (operation) {
        case Operation::ScanOff:
            stop(scan_);
            return;
        case Operation::EncoderOff:
            stop(encoder_);
            return;
        case Operation::ScanOn:
            scan_ = Stream::On;
            return;
        case Operation::EncoderOn:
            encoder_ = Stream::On;
            return;
        case Operation::ReadReg:
        case Operation::WriteReg:
        case Operation::SingleScan:
        case Operation::Frame:
            reply_ = true;
            return;
        }
    }

    // Whether a request sent now could be answered by bytes of before: a
    // stream that was stopped and may still be draining, or a reply still
    // on its way. A stream that is on and stays on is not waited for: it
    // would never go quiet.
    bool mustSettle() const {
        return reply_ || scan_ == Stream::Draining || encoder_ == Stream::Draining;
    }

    // The wait ended: what was on its way has come or never will; a stream
    // that was stopped has ended if the line went quiet.
    void settled(bool wentQuiet) {
        reply_ = false;
        if (!wentQuiet)
            return;
        for (Stream* stream : {&scan_, &encoder_})
            if (*stream == Stream::Draining)
                *stream = Stream::Off;
    }

    // The reply awaited came whole.
    void replyCame() { reply_ = false; }

    Stream scan() const { return scan_; }
    Stream encoder() const { return encoder_; }
    bool replyAwaited() const { return reply_; }

private:
    static void stop(Stream& stream) {
        if (stream != Stream::Off)
            stream = Stream::Draining;
    }

    Stream scan_ = Stream::Off;
    Stream encoder_ = Stream::Off;
    bool reply_ = false;
};

} // namespace veltrane
