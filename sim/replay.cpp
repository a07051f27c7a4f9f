/*
 * Plays a capture back as a board that answers according to how many bytes its client has written.
 * load() splits the capture once into the client's bytes, the board's bytes and chunks of the
 * latter, each tied to a count of client bytes; findStreams() then marks the stretches between
 * start and stop commands. During the replay receive() compares incoming bytes and records cuts,
 * run() moves due chunks into out_, and outgoing() with sent() drains it. The sides share matched_
 * and position_: a cut recorded by receive() moves position_ only in the next run(), so call run()
 * before asking wakeAt().
 */
#include "sim/replay.h"

#include "wire/commands.h"
#include "wire/exchange.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace veltrane::sim {

namespace {

// Shows at most 16 bytes, then the full count: 20 bytes end in " ... (20 bytes)". The buffer holds
// exactly a space, two digits and the terminating null.
std::string hexRun(const std::vector<std::uint8_t>& bytes) {
    constexpr std::size_t kShown = 16;
    std::string text;
    char two[4];
    for (std::size_t i = 0; i < bytes.size() && i < kShown; ++i) {
        std::snprintf(two, sizeof two, "%s%02x", i > 0 ? " " : "", bytes[i]);
        text += two;
    }
    if (bytes.size() > kShown)
        text += " ... (" + std::to_string(bytes.size()) + " bytes)";
    return text;
}

// The range is inclusive: offset 5 with count 3 gives "client bytes 5 to 7". A count of 0 reads
// like a single byte.
std::string placeText(std::uint64_t offset, std::size_t count) {
    if (count <= 1)
        return "client byte " + std::to_string(offset);
    return "client bytes " + std::to_string(offset) + " to " + std::to_string(offset + count - 1);
}

} // namespace

// The text carries no newline, unlike replayStatsLine(), so the caller has to end the line.
std::string divergenceText(const Divergence& d) {
    char at[48];
    std::snprintf(at, sizeof at, "%.6f s", double(d.at.count()) / 1e9);
    std::string text = std::string("veltrane-board: divergence at ") + at + ": ";
    switch (d.what) {
    case Divergence::What::Bytes:
        text += placeText(d.offset, d.actual.size()) + ": expected " + hexRun(d.expected) +
                ", got " + hexRun(d.actual);
        break;
    case Divergence::What::PastTheEnd:
        text += placeText(d.offset, d.actual.size()) +
                ": expected nothing (the recorded client wrote " + std::to_string(d.offset) +
                " bytes), got " + hexRun(d.actual);
        break;
    case Divergence::What::StreamOn:
        text += "the stream started by client byte " + std::to_string(d.offset) +
                " is still on past its recording, which has no more of it";
        break;
    case Divergence::What::Short:
        text += "the client closed the line before " + placeText(d.offset, d.expected.size()) +
                ": expected " + hexRun(d.expected) + ", got nothing";
        break;
    }
    return text;
}

std::string replayStatsLine(const ReplayCounts& counts) {
    char text[160];
    const int length = std::snprintf(
        text, sizeof text,
        "veltrane-board: replay: %llu requests matched, %llu divergences, %llu bytes sent\n",
        static_cast<unsigned long long>(counts.requests),
        static_cast<unsigned long long>(counts.divergences),
        static_cast<unsigned long long>(counts.bytes));
    // Three 20-digit counts and the fixed words make 129 characters, so the length stays inside
    // the buffer; longer wording must keep it so, as snprintf returns the untruncated length. A
    // negative result gives an empty string.
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

// Zero, a negative speed or NaN falls back to 1, which keeps the division in scaled() meaningful.
Replay::Replay(const capture::Capture& recording, double speed) : speed_(speed > 0 ? speed : 1) {
    load(recording);
}

void Replay::load(const capture::Capture& recording) {
    using std::chrono::microseconds;
    // Delays count from the open: before it nothing passed.
    if (!recording.header.port) {
        for (const capture::Event& e : recording.events)
            if (e.kind == capture::Kind::Open) {
                origin_ = microseconds(e.micros);
                break;
            }
    }
    Nanos recordingEnd = origin_;
    for (const capture::Event& e : recording.events) {
        const Nanos t = microseconds(e.micros);
        recordingEnd = std::max(recordingEnd, t);
        if (e.kind == capture::Kind::ToBoard) {
            client_.insert(client_.end(), e.bytes.begin(), e.bytes.end());
            // One time per byte, so that clientAt_[n - 1] is when the recorded client had written
            // n bytes.
            clientAt_.insert(clientAt_.end(), e.bytes.size(), t);
        } else if (e.kind == capture::Kind::FromBoard) {
            Chunk chunk;
            chunk.begin = board_.size();
            board_.insert(board_.end(), e.bytes.begin(), e.bytes.end());
            chunk.end = board_.size();
            // Events are taken in order, so anchors never decrease from chunk to chunk;
            // boardBytesBefore() relies on that.
            chunk.anchor = client_.size();
            chunk.at = t;
            chunks_.push_back(chunk);
        }
    }
    Nanos previous = origin_;
    for (std::size_t j = 0; j < chunks_.size(); ++j) {
        const std::size_t anchor = chunks_[j].anchor;
        // The delay runs from the later of the anchor byte and the chunk before. With the byte at
        // 12 ms and chunks at 15 and 18 ms, both anchored to it, the delays are 3 and 3 ms, not 3
        // and 6. Times that step back give 0.
        const Nanos trigger = std::max(anchor == 0 ? origin_ : clientAt_[anchor - 1], previous);
        chunks_[j].delay = std::max(Nanos{0}, chunks_[j].at - trigger);
        previous = std::max(previous, chunks_[j].at);
    }
    for (const capture::Command& c : capture::commands(client_))
        commandEnds_.push_back({c.end, c.ask});
    // Has to come last: it reads the chunks, the byte times and the command ends filled in above.
    findStreams(recordingEnd);
}

// Counts the board's bytes sent while the client had written fewer than `anchor` bytes. Chunks
// ending at 10, 30 and 34 with anchors 2, 2 and 5 give 30 for anchor 5 and 0 for anchor 2.
std::size_t Replay::boardBytesBefore(std::size_t anchor) const {
    std::size_t bytes = 0;
    for (const Chunk& chunk : chunks_) {
        if (chunk.anchor >= anchor)
            break;
        bytes = chunk.end;
    }
    return bytes;
}

// Rounds a place in board_ up to the next record or line boundary, counted from the stream's
// begin. A place already on a boundary is returned unchanged, and a unit cut off by the end of the
// recording ends at board_.size().
std::size_t Replay::unitEnd(const Stream& stream, std::size_t from) const {
    from = std::clamp(from, stream.begin, board_.size());
    switch (stream.unit) {
    case Unit::Record: {
        const std::size_t into = (from - stream.begin) % kScanReplySize;
        return into == 0 ? from : std::min(board_.size(), from + (kScanReplySize - into));
    }
    case Unit::Line: {
        if (from == stream.begin || board_[from - 1] == '\n')
            return from;
        const auto feed = std::find(board_.begin() + std::ptrdiff_t(from), board_.end(), '\n');
        return feed == board_.end() ? board_.size() : std::size_t(feed - board_.begin()) + 1;
    }
    case Unit::Byte:
        return from;
    }
    return from;
}

// Finds the first chunk that ends after `position`, which passes over empty chunks. At
// board_.size() the result is chunks_.size(), no valid index, so callers check the position first.
std::size_t Replay::chunkAt(std::size_t position) const {
    const auto it = std::upper_bound(chunks_.begin(), chunks_.end(), position,
                                     [](std::size_t p, const Chunk& c) { return p < c.end; });
    return std::size_t(it - chunks_.begin());
}

void Replay::findStreams(Nanos recordingEnd) {
    constexpr std::size_t kNone = SIZE_MAX;
    std::size_t scan = kNone, encoder = kNone; // the stream of each kind that is on
    // What the board sent before the client wrote anything was a stream
    // left on: its records or lines are unknown, and a stop cuts it at once.
    if (!chunks_.empty() && chunks_.front().anchor == 0) {
        Stream left;
        left.implicit = true;
        streams_.push_back(left);
        // Both kinds point at this one stream, since either stop command may be the one that ends
        // it.
        scan = encoder = 0;
    }
    auto close = [&](std::size_t& which, std::size_t stopAnchor) {
        if (which == kNone)
            return;
        Stream& s = streams_[which];
        s.stopAnchor = stopAnchor;
        // The recorded board also finished its unit after the stop, so the stream's end is rounded
        // up to take in those bytes.
        s.end = unitEnd(s, boardBytesBefore(stopAnchor));
        if (s.implicit)
            scan = encoder = kNone;
        which = kNone;
    };
    // An explicit start replaces an implicit stream under its kind, while the implicit one stays
    // in streams_ with no stop and so runs to the end of board_.
    auto open = [&](std::size_t& which, Unit unit, std::size_t anchor) {
        if (which != kNone && !streams_[which].implicit)
            return; // already on: the board goes on as it was
        Stream s;
        s.unit = unit;
        s.startAnchor = anchor;
        s.begin = boardBytesBefore(anchor);
        which = streams_.size();
        streams_.push_back(s);
    };
    for (const auto& [end, ask] : commandEnds_) {
        switch (ask) {
        case capture::Ask::StartScan:
            open(scan, Unit::Record, end);
            break;
        case capture::Ask::StartEncoder:
            open(encoder, Unit::Line, end);
            break;
        case capture::Ask::StopScan:
            close(scan, end);
            break;
        case capture::Ask::StopEncoder:
            close(encoder, end);
            break;
        default:
            break;
        }
    }
    for (Stream& s : streams_) {
        if (!s.stopAnchor)
            s.end = board_.size();
        if (s.implicit)
            continue;
        // Where its records or lines begin, and when each came.
        std::vector<Nanos> unitAt;
        // The + 1 steps off the current boundary; without it unitEnd() would return the same place
        // and the loop would not advance.
        for (std::size_t at = s.begin; at < s.end; at = unitEnd(s, at + 1)) {
            s.lastUnit = at;
            unitAt.push_back(chunks_[chunkAt(at)].at);
        }
        const Nanos stoppedAt = s.stopAnchor ? clientAt_[*s.stopAnchor - 1] : recordingEnd;
        if (unitAt.empty()) {
            // Marks a stream without units: receive() tests for this value to start the deadline
            // at once, and in run() it can never fall below a chunk's limit.
            s.lastUnit = SIZE_MAX;
            const Nanos startedAt = s.startAnchor > 0 ? clientAt_[s.startAnchor - 1] : origin_;
            s.grace = std::max(Nanos{0}, stoppedAt - startedAt);
            continue;
        }
        const Nanos period =
            unitAt.size() > 1 ? (unitAt.back() - unitAt.front()) / std::int64_t(unitAt.size() - 1)
                              : Nanos{0};
        // With units at 0, 10, 20 and 30 ms the period is 10 ms. A stop at 34 ms still gives a
        // grace of 10, one at 45 ms gives 15.
        s.grace = std::max({Nanos{0}, stoppedAt - unitAt.back(), period});
    }
}

Nanos Replay::scaled(Nanos recorded) const {
    return Nanos{std::int64_t(double(recorded.count()) / speed_)};
}

// Needs started_ set and at least `anchor` client bytes taken; dueAt() checks both first.
Nanos Replay::anchorTime(std::size_t anchor) const {
    return anchor == 0 ? *started_ : matchedAt_[anchor - 1];
}

// When the chunk at position_ may start, if the client has written what
// came before it; nothing while it waits for the client.
std::optional<Nanos> Replay::dueAt() const {
    if (!started_ || position_ >= board_.size())
        return std::nullopt;
    const std::size_t j = chunkAt(position_);
    if (j == chunkStarted_)
        return *started_; // the rest of a chunk that began: at once
    const Chunk& chunk = chunks_[j];
    if (matched_ < chunk.anchor)
        return std::nullopt;
    // Both times are those of this replay, only the delay is recorded: 4 ms at speed 2 falls due 2
    // ms after the later of them.
    return std::max(anchorTime(chunk.anchor), lastSent_.value_or(*started_)) + scaled(chunk.delay);
}

// Compares place by place and never resynchronises. With 01 02 03 recorded, 01 09 03 gives one
// divergence at offset 1 (expected 02, got 09), and all three bytes count as taken, so the board
// still answers.
void Replay::receive(std::span<const std::uint8_t> bytes, Nanos now) {
    if (!started_)
        started_ = now;
    const std::size_t before = matched_;
    std::optional<Divergence> run; // the run of wrong bytes being gathered
    auto endRun = [&] {
        if (!run)
            return;
        divergences_.push_back(std::move(*run));
        ++counts_.divergences;
        run.reset();
    };
    for (const std::uint8_t b : bytes) {
        if (matched_ >= client_.size()) {
            // A run of wrong bytes that reaches the recording's end is closed first, as its kind
            // and its expected bytes differ from what follows.
            if (!run || run->what != Divergence::What::PastTheEnd) {
                endRun();
                run = Divergence{
                    Divergence::What::PastTheEnd, now - *started_, client_.size() + extra_, {}, {}};
            }
            run->actual.push_back(b);
            ++extra_;
            continue;
        }
        if (b != client_[matched_]) {
            if (!run)
                run = Divergence{Divergence::What::Bytes, now - *started_, matched_, {}, {}};
            run->expected.push_back(client_[matched_]);
            run->actual.push_back(b);
            commandBroken_ = true;
        } else {
            endRun();
        }
        matchedAt_.push_back(now);
        ++matched_;
        // A command counts as a matched request only if no byte since the previous command's end
        // was wrong; the flag is then cleared for the next one.
        while (nextCommand_ < commandEnds_.size() && commandEnds_[nextCommand_].end <= matched_) {
            if (!commandBroken_)
                ++counts_.requests;
            commandBroken_ = false;
            ++nextCommand_;
        }
    }
    // Runs do not outlast a call, so wrong bytes split over two calls make two divergences.
    endRun();
    for (Stream& s : streams_) {
        // `before` limits this to stops completed by this call, so each stop is handled once.
        if (s.stopAnchor && *s.stopAnchor > before && *s.stopAnchor <= matched_)
            stop(s);
        // A stream whose recording holds nothing runs out from its start.
        if (!s.implicit && s.lastUnit == SIZE_MAX && s.startAnchor > before &&
            s.startAnchor <= matched_)
            s.deadline = now + scaled(s.grace);
    }
}

// The client sent the stream's stop: the record or line going out is
// finished, and the board goes on after the recorded stream.
void Replay::stop(Stream& s) {
    s.deadline.reset();
    const std::size_t from = std::max(position_, s.begin);
    if (from >= s.end)
        return;
    // Measured from what has already moved to out_, not from what the client has read. On a
    // boundary nothing more of the stream goes out.
    const std::size_t finished = unitEnd(s, from);
    if (finished < s.end)
        cuts_.push_back({finished, s.end});
}

void Replay::run(Nanos now) {
    if (!started_)
        started_ = now;
    for (;;) {
        // Applied on each pass, because the previous pass may have sent just up to the start of a
        // cut.
        for (const Cut& cut : cuts_)
            if (position_ >= cut.from && position_ < cut.to)
                position_ = cut.to;
        const std::optional<Nanos> due = dueAt();
        if (!due || now < *due)
            break;
        const std::size_t j = chunkAt(position_);
        if (j != chunkStarted_) {
            chunkStarted_ = j;
            // Takes `now` rather than the due time, so a late call shifts the following chunks
            // instead of sending them in a burst; only chunks with no delay left follow in the
            // same call.
            lastSent_ = now;
        }
        // Up to the chunk's end, or to a cut inside it.
        std::size_t limit = chunks_[j].end;
        for (const Cut& cut : cuts_)
            if (cut.from > position_ && cut.from < limit)
                limit = cut.from;
        out_.append(std::span(board_).subspan(position_, limit - position_));
        // The deadline starts when the chunk holding the stream's last unit goes out, unless the
        // stop has already come.
        for (Stream& s : streams_)
            if (!s.implicit && s.lastUnit >= position_ && s.lastUnit < limit &&
                (!s.stopAnchor || matched_ < *s.stopAnchor))
                s.deadline = now + scaled(s.grace);
        position_ = limit;
    }
    for (Stream& s : streams_) {
        if (!s.deadline || s.reported || now < *s.deadline)
            continue;
        s.reported = true;
        // The time given is the deadline itself, however late run() is called, and the offset is
        // that of the last byte of the start command.
        divergences_.push_back({Divergence::What::StreamOn,
                                *s.deadline - *started_,
                                s.startAnchor > 0 ? s.startAnchor - 1 : 0,
                                {},
                                {}});
        ++counts_.divergences;
    }
}

std::span<const std::uint8_t> Replay::outgoing() const {
    return out_.waiting();
}

void Replay::sent(std::size_t count) {
    // Counts what take() really removed, so a count beyond the waiting bytes is not added.
    counts_.bytes += out_.take(count);
}

std::optional<Nanos> Replay::wakeAt() const {
    std::optional<Nanos> wake = dueAt();
    // Reported deadlines are left out; being in the past, they would wake the caller again and
    // again.
    for (const Stream& s : streams_)
        if (s.deadline && !s.reported && (!wake || *s.deadline < *wake))
            wake = s.deadline;
    return wake;
}

void Replay::finish(Nanos now) {
    if (!started_ || matched_ >= client_.size())
        return;
    divergences_.push_back(
        {Divergence::What::Short,
         now - *started_,
         matched_,
         std::vector<std::uint8_t>(client_.begin() + std::ptrdiff_t(matched_), client_.end()),
         {}});
    ++counts_.divergences;
    // Makes a second call return early instead of reporting the same bytes again.
    matched_ = client_.size();
}

// Hands over the list and leaves it empty; counts_ is untouched, so diverged() stays true.
std::vector<Divergence> Replay::takeDivergences() {
    return std::exchange(divergences_, {});
}

} // namespace veltrane::sim
