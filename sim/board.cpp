/*
 * Simulates a sensor board that answers one-byte and two-byte commands and streams scan records or
 * encoder lines on a timer. Received bytes queue up until run() takes them one at a time through
 * handle(), whose answers go through reply() into the outbox. The caller sends what outgoing()
 * offers and reports it with sent(), and run() does nothing more until the outbox is empty.
 * wakeAt() mirrors the conditions of run(), so a change to one has to be matched in the other.
 */
#include "sim/board.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace veltrane::sim {

namespace {

// Gives the fault generator a different seed from the sensor's, while both still follow from the
// one seed in the settings.
constexpr std::uint64_t kFaultSalt = 0xFA017ULL;
constexpr std::uint32_t kGarbageBurstMax = 8;

} // namespace

Board::Board(const BoardSettings& settings)
    : settings_(settings), sensor_(settings.seed), faults_(settings.seed ^ kFaultSalt),
      scanning_(settings.startStreaming == Stream::Scan),
      encoding_(settings.startStreaming == Stream::Encoder) {}

void Board::receive(std::span<const std::uint8_t> bytes) {
    input_.insert(input_.end(), bytes.begin(), bytes.end());
}

void Board::run(Nanos now) {
    if (hangupDue())
        return;
    // The line is checked again after each byte: a command that replied ends the loop and leaves
    // the rest queued, while one without a reply lets the next byte be handled in the same run.
    while (lineFree()) {
        if (!input_.empty()) {
            const std::uint8_t byte = input_.front();
            input_.pop_front();
            handle(byte, now);
            continue;
        }
        if (settings_.silent)
            break;
        // At most one stream item per turn: the next waits for the line.
        if (scanning_ && now >= nextRecord_) {
            const ScanRecord record = sensor_.scan(now);
            reply(record, Reply::Record);
            // Counted from now, not from the time the record was due, so a late run causes no
            // burst to catch up: due at 10 ms but run at 35 ms, with a 10 ms interval, the next is
            // due at 45 ms.
            nextRecord_ = now + settings_.scanInterval;
        } else if (encoding_ && now >= nextLine_) {
            const std::string line =
                encoderLine(++lineNumber_, sensor_.travelled(now), settings_.encoderHighBytes);
            reply({reinterpret_cast<const std::uint8_t*>(line.data()), line.size()}, Reply::Line);
            nextLine_ = now + settings_.encoderInterval;
        }
        break;
    }
}

void Board::handle(std::uint8_t byte, Nanos now) {
    // This test has to come before the digit and command tests, or a data byte equal to a command
    // would be carried out instead of written.
    if (writeAddress_) {
        // Whatever follows a write command is its data, digits included.
        sensor_.write(*writeAddress_, byte, now);
        writeAddress_.reset();
        if (settings_.ackWrites)
            reply(std::span(&byte, 1), Reply::Value);
        return;
    }
    if (digit_) {
        const std::uint8_t first = *std::exchange(digit_, std::nullopt);
        if (first == cmd::kStop && byte == cmd::kScanMode) {
            scanning_ = false;
            return;
        }
        if (first == cmd::kStop && byte == cmd::kEncoderMode) {
            encoding_ = false;
            return;
        }
        if (first == cmd::kStart && byte == cmd::kScanStart) {
            // A repeated start keeps the current schedule; only a start from rest makes a record
            // due at once.
            if (!scanning_)
                nextRecord_ = now;
            scanning_ = true;
            return;
        }
        if (first == cmd::kStart && byte == cmd::kEncoderStart) {
            if (!encoding_)
                nextLine_ = now;
            encoding_ = true;
            return;
        }
        // A lone digit is dropped; the byte after it stands on its own.
    }
    if (byte == cmd::kStop || byte == cmd::kStart) {
        digit_ = byte;
    } else if (byte == cmd::kScanOnce) {
        const ScanRecord record = sensor_.scan(now);
        reply(record, Reply::Record);
    } else if (byte == cmd::kFrame) {
        const Frame frame = sensor_.frame(now);
        reply(std::span(frame).first(std::min(settings_.frameLength, frame.size())), Reply::Frame);
    } else if ((byte & ~cmd::kAddressMask) == cmd::kReadBase) {
        const std::uint8_t value = sensor_.read(byte & cmd::kAddressMask, now);
        reply(std::span(&value, 1), Reply::Value);
    } else if ((byte & ~cmd::kAddressMask) == cmd::kWriteBase) {
        writeAddress_ = byte & cmd::kAddressMask;
    }
    // Every other byte means nothing to the board.
}

void Board::reply(std::span<const std::uint8_t> bytes, Reply kind) {
    if (settings_.silent)
        return;
    // With a rate of 0 the test stops before drawing, so the fault generator does not advance.
    if (settings_.garbageRate > 0 && faults_.unit() < settings_.garbageRate) {
        const std::uint32_t count = 1 + faults_.below(kGarbageBurstMax);
        for (std::uint32_t i = 0; i < count; ++i)
            out_.append(static_cast<std::uint8_t>(faults_.next() & 0xFF));
    }
    out_.append(bytes);
    // A reply of no bytes (a frame cut to nothing) never goes out.
    if (!lineFree())
        going_ = kind;
}

std::span<const std::uint8_t> Board::outgoing() const {
    std::span<const std::uint8_t> waiting = out_.waiting();
    // The span is cut so that the limit falls on an exact byte, even inside a reply: with a limit
    // of 100, 90 sent and 25 waiting, 10 are offered. The min keeps the unsigned subtraction from
    // wrapping.
    if (settings_.hangupAfter) {
        const std::uint64_t left =
            *settings_.hangupAfter - std::min(counts_.bytes, *settings_.hangupAfter);
        waiting =
            waiting.first(static_cast<std::size_t>(std::min<std::uint64_t>(left, waiting.size())));
    }
    return waiting;
}

void Board::sent(std::size_t count) {
    counts_.bytes += out_.take(count);
    if (out_.empty()) {
        if (going_) {
            // Taking the kind out of going_ keeps a further call on an empty line from counting
            // the same reply twice.
            switch (*std::exchange(going_, std::nullopt)) {
            case Reply::Value:
                ++counts_.values;
                break;
            case Reply::Record:
                ++counts_.records;
                break;
            case Reply::Frame:
                ++counts_.frames;
                break;
            case Reply::Line:
                ++counts_.lines;
                break;
            }
        }
    }
}

std::optional<Nanos> Board::wakeAt() const {
    if (hangupDue() || !lineFree())
        return std::nullopt;
    // Time zero stands for at once. This comes before the silent test because a silent board still
    // works through its commands, register writes included.
    if (!input_.empty())
        return Nanos{0};
    if (settings_.silent)
        return std::nullopt;
    std::optional<Nanos> wake;
    if (scanning_)
        wake = nextRecord_;
    if (encoding_ && (!wake || nextLine_ < *wake))
        wake = nextLine_;
    return wake;
}

bool Board::hangupDue() const {
    return settings_.hangupAfter && counts_.bytes >= *settings_.hangupAfter;
}

std::string statsLine(const SentCounts& sent, std::uint64_t lost) {
    // Six numbers of up to 20 digits and 77 fixed characters make 197, so the text fits. Longer
    // wording needs a larger buffer, because snprintf returns the uncut length and the string is
    // built from it.
    char text[240];
    const int length = std::snprintf(
        text, sizeof text,
        "veltrane-board: sent %llu bytes: %llu values, %llu records, "
        "%llu frames, %llu lines; %llu bytes lost\n",
        static_cast<unsigned long long>(sent.bytes), static_cast<unsigned long long>(sent.values),
        static_cast<unsigned long long>(sent.records), static_cast<unsigned long long>(sent.frames),
        static_cast<unsigned long long>(sent.lines), static_cast<unsigned long long>(lost));
    return std::string(text, static_cast<std::size_t>(std::max(length, 0)));
}

std::string Board::encoderLine(std::uint64_t number, Counts travelled, bool highBytes) {
    char text[64];
    const int length =
        std::snprintf(text, sizeof text, "ENC %06llu X=%+07lld Y=%+07lld",
                      static_cast<unsigned long long>(number % 1'000'000),
                      static_cast<long long>(travelled.x), static_cast<long long>(travelled.y));
    std::string line(text, static_cast<std::size_t>(std::max(length, 0)));
    if (highBytes) {
        // Four bytes walking through 0x80..0xFF, a different four on each line.
        line += ' ';
        for (std::uint64_t k = 0; k < 4; ++k)
            line += static_cast<char>(0x80 + (number * 4 + k) % 0x80);
    }
    line += "\r\n";
    return line;
}

} // namespace veltrane::sim
