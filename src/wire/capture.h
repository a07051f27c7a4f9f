#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A recording of a session: every byte through the serial control with its
// time, as text, one line per chunk as it passed (docs/capture-format.md).
// Written and read here without Qt, so that the console, the command-line
// tool and the simulator all share one format.
namespace veltrane::capture {

inline constexpr std::string_view kMagic = "veltrane-capture";
inline constexpr int kVersion = 1;

// Why received bytes went without reaching anyone, as the control tells it.
enum class Drop : std::uint8_t { Flush, Overflow, Discard, Stale, Close };

enum class Kind : std::uint8_t {
    Open,      // the port opened: entry, device, settings
    Close,     // the port was closed by its owner
    Lost,      // the port went away: text is the reason
    ToBoard,   // bytes written to the board
    FromBoard, // bytes as they came off the line
    Dropped,   // received bytes (already recorded) that the control dropped
    End,       // the recording is complete; nothing follows
};

// The port a recording names: the entry chosen ("Comm3", or "-" for a device
// given by its path) and the device or URL it maps to.
struct Port {
    std::string entry;
    std::string device;
    friend bool operator==(const Port&, const Port&) = default;
};

struct Header {
    std::string program;      // one word: "veltrane", "veltrane-cli"
    std::string version;      // one word: "1.1.0"
    std::string start;        // the wall clock at the start, UTC: "2025-01-02T10:11:12.345678Z"
    std::optional<Port> port; // open when the recording began; none until its open line
    std::string settings;     // the line settings, without blanks: "57600,N,8,1"
    friend bool operator==(const Header&, const Header&) = default;
};

struct Event {
    std::int64_t micros = 0; // since the start of the recording
    Kind kind = Kind::End;
    std::vector<std::uint8_t> bytes; // ToBoard, FromBoard, Dropped: at least one
    Drop reason = Drop::Flush;       // Dropped
    Port port;                       // Open
    std::string settings;            // Open, without blanks
    std::string text;                // Lost: the reason, any text
    friend bool operator==(const Event&, const Event&) = default;
};

struct Capture {
    Header header;
    std::vector<Event> events; // times never go back; End, if there, is last

    // The recording was finished; one cut short by a crash is not.
    bool complete() const { return !events.empty() && events.back().kind == Kind::End; }
    friend bool operator==(const Capture&, const Capture&) = default;
};

// The header's lines, each ended by a line feed.
std::string headerText(const Header& header);
// One event's line, ended by a line feed.
std::string eventLine(const Event& event);
// The line of bytes written to the board, come from it or dropped (`kind`
// ToBoard, FromBoard or Dropped with its `reason`), as eventLine() writes
// it, added to `out`: what a recorder writes for every chunk, with nothing
// built on the way.
void appendBytesLine(std::string& out, std::int64_t micros, Kind kind,
                     std::span<const std::uint8_t> bytes, Drop reason = Drop::Flush);
// The whole recording: its header, then every event.
std::string captureText(const Capture& capture);

// A UTC wall-clock time as the header writes it, to the microsecond.
std::string wallClockText(std::chrono::system_clock::time_point at);
// The settings text as a recording keeps it: without blanks, so that it
// stays one word.
std::string compactSettings(std::string_view settings);

struct ParseResult {
    std::optional<Capture> capture;
    std::size_t errorLine = 0; // 1-based; 0 when there is no error
    std::string error;

    bool ok() const { return capture.has_value(); }
};

// Reads a recording. A last line without its line feed was being written
// when the recording was cut: it is left out, and the recording is not
// complete. Anything else that is not as written by eventLine() and
// headerText() is an error, with its line.
ParseResult parseCapture(std::string_view text);

std::string_view dropName(Drop reason);

} // namespace veltrane::capture
