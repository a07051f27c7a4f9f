#pragma once

#include "sim/outbox.h"
#include "wire/capture.h"
#include "wire/exchange.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veltrane::sim {

using Nanos = std::chrono::nanoseconds;

// Where the client of a replay did not do what the recorded client did.
struct Divergence {
    enum class What {
        Bytes,      // it wrote other bytes than the recorded client at that place
        PastTheEnd, // it wrote on after everything the recorded client wrote
        StreamOn,   // it kept a stream on past the end of the stream's recording
        Short,      // it closed the line before writing all the recorded client wrote
    };
    What what = What::Bytes;
    Nanos at{0};                        // since the client opened the line
    std::uint64_t offset = 0;           // the first byte's place in all the client wrote, from 0
    std::vector<std::uint8_t> expected; // what the recorded client wrote there
    std::vector<std::uint8_t> actual;   // what this client wrote
};

// One line of standard error for a divergence.
std::string divergenceText(const Divergence& divergence);

struct ReplayCounts {
    std::uint64_t requests = 0;    // commands written as the recorded client wrote them
    std::uint64_t divergences = 0; // lines of divergence reported
    std::uint64_t bytes = 0;       // bytes sent to the client
};

// The line --stats prints for a replay.
std::string replayStatsLine(const ReplayCounts& counts);

// The board of a recording: it follows what its client writes, not when.
// Each chunk the recorded board sent went out after a certain number of the
// recorded client's bytes; once this client has written as many, the chunk
// goes out with the delay it had after the later of that byte and the chunk
// before it (scaled by 1 / speed). So a stream (continuous scanning, the
// encoder's lines) plays at its recorded pace once started, and when the
// client sends the stop it ends as a board's does: the record or line going
// out is finished and the rest of the recorded stream is left out. A client
// that keeps the stream on past its recording gets silence and a
// divergence.
//
// The same interface as the Board's, without I/O: bytes from the client go
// in through receive(), what is due comes out of outgoing() and is taken
// off with sent().
class Replay {
public:
    Replay(const capture::Capture& recording, double speed);

    // The client opened the line at `now`: the recording's time runs from
    // here. Without it, the first call of run() or receive() starts it.
    void start(Nanos now) {
        if (!started_)
            started_ = now;
    }

    void receive(std::span<const std::uint8_t> bytes, Nanos now);
    // Moves what is due by `now` to outgoing(), and notes a stream that ran
    // out while it was still on.
    void run(Nanos now);

    std::span<const std::uint8_t> outgoing() const;
    void sent(std::size_t count);

    // When run() next has something to do if the client writes nothing.
    std::optional<Nanos> wakeAt() const;
    // The client closed the line at `now`: what it did not write is a
    // divergence too.
    void finish(Nanos now);

    // The divergences found since the last call.
    std::vector<Divergence> takeDivergences();
    bool diverged() const { return counts_.divergences > 0; }
    const ReplayCounts& counts() const { return counts_; }

private:
    // One chunk as the recorded board sent it.
    struct Chunk {
        std::size_t begin = 0; // its bytes in board_
        std::size_t end = 0;
        std::size_t anchor = 0; // how many client bytes came before it
        Nanos at{0};            // when it came, in the recording
        Nanos delay{0};         // after the later of that byte and the chunk before
    };
    enum class Unit { Record, Line, Byte };
    // A stream the recorded board sent: its bytes in board_, and the client
    // bytes that started and stopped it.
    struct Stream {
        Unit unit = Unit::Byte;
        // Sent before the client wrote anything: a stream left on, of
        // unknown records or lines.
        bool implicit = false;
        std::size_t startAnchor = 0;
        std::optional<std::size_t> stopAnchor; // none: still on at the recording's end
        std::size_t begin = 0;
        std::size_t end = 0;
        // After the last record or line began (or the start, with none),
        // how long the recorded client still had the stream on, or longer
        // if the next record was due later: past that, it ran out.
        std::size_t lastUnit = 0;
        Nanos grace{0};
        // While replaying.
        std::optional<Nanos> deadline;
        bool reported = false;
    };

    void load(const capture::Capture& recording);
    void findStreams(Nanos recordingEnd);
    std::size_t boardBytesBefore(std::size_t anchor) const;
    std::size_t unitEnd(const Stream& stream, std::size_t from) const;
    Nanos scaled(Nanos recorded) const;
    std::optional<Nanos> dueAt() const;
    Nanos anchorTime(std::size_t anchor) const;
    void stop(Stream& stream);
    std::size_t chunkAt(std::size_t position) const;

    double speed_;
    std::vector<std::uint8_t> client_;
    std::vector<Nanos> clientAt_; // each client byte's recorded time
    // Where each command the recorded client wrote ends, and what it asks.
    struct CommandEnd {
        std::size_t end;
        capture::Ask ask;
    };
    std::vector<CommandEnd> commandEnds_;
    std::vector<std::uint8_t> board_;
    std::vector<Chunk> chunks_;
    std::vector<Stream> streams_;
    Nanos origin_{0};

    // Replaying.
    std::optional<Nanos> started_;
    std::size_t matched_ = 0; // client bytes taken, matching or not
    std::size_t extra_ = 0;   // client bytes past all the recorded client wrote
    std::vector<Nanos> matchedAt_;
    std::size_t nextCommand_ = 0;
    bool commandBroken_ = false;
    std::size_t position_ = 0; // next byte of board_ to go out
    std::size_t chunkStarted_ = SIZE_MAX;
    std::optional<Nanos> lastSent_;
    // Cuts made by stops: at `from` the board goes on at `to`.
    struct Cut {
        std::size_t from = 0;
        std::size_t to = 0;
    };
    std::vector<Cut> cuts_;
    Outbox out_;
    std::vector<Divergence> divergences_;
    ReplayCounts counts_;
};

} // namespace veltrane::sim
