/*
 * Turns the command line into an Options value or a single error text. A table couples each option
 * name with a closure that checks a value and writes it straight into the Options the table was
 * built over, so parsing is a walk over the arguments that looks up a row and calls its closure.
 * Combinations that exclude one another are checked only after that walk, so the order of the
 * arguments does not matter. The name listing builds the same table over a throwaway Options,
 * while the help text is written by hand and has to be kept in step with the table.
 */
#include "sim/options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <optional>
#include <string_view>
#include <utility>

namespace veltrane::sim {

namespace {

// Upper bound of the scan and encoder intervals. At this limit the value is 3,600,000 ms, or
// 3.6e12 ns, far inside a signed 64-bit count.
constexpr std::uint64_t kHourMs = 3'600'000;
// The longest latency timer the adapters' chips take.
constexpr std::uint64_t kLatencyMaxMs = 255;

// What follows an option's name and where its value goes: `take` reads the
// value (empty for a flag) and stores it, false when it is not one the
// option accepts.
struct Argument {
    // Decides whether the parser reaches for the next argument: a row with false here consumes
    // none and refuses an attached "=value".
    bool takesValue = true;
    // Holds references to fields of the Options it fills, so it may be called only while that
    // object lives and stays where it is.
    std::function<bool(const std::string&)> take;
};

// The name views a string literal, so copies of it stay valid after the table is gone.
struct OptionRow {
    std::string_view name;
    Argument argument;
};

// The closure ignores its argument and cannot fail, which the error branch in parseOptions relies
// on. Passing false as `value` makes an option that switches something off: --no-pace clears
// `pace`.
Argument flag(bool& target, bool value = true) {
    return {false, [&target, value](const std::string&) {
                target = value;
                return true;
            }};
}

// An empty value, as in "--link=", is refused, because an empty path elsewhere means that the
// option was not given.
Argument text(std::string& target) {
    return {true, [&target](const std::string& v) {
                target = v;
                return !v.empty();
            }};
}

// Reads a decimal number that must fill the whole text and lie within low and high, both included.
// With 0 to 255, "255" passes, while "256", "+5", " 5", "-1" and "10ms" give nullopt.
std::optional<std::uint64_t> whole(const std::string& text, std::uint64_t low, std::uint64_t high) {
    std::uint64_t value = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no blanks and takes no sign for an unsigned type. A number too big for 64
    // bits comes back as an error in `ec`, not wrapped round, and `ptr` short of `end` reveals
    // trailing characters.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

// A whole number from low to high into any target that takes one.
template <typename T> Argument number(T& target, std::uint64_t low, std::uint64_t high) {
    // The target changes only when the number is accepted. `high` must fit into T, since the cast
    // would cut a larger number without any notice.
    return {true, [&target, low, high](const std::string& v) {
                const auto n = whole(v, low, high);
                if (n)
                    target = static_cast<T>(*n);
                return n.has_value();
            }};
}

// Takes the bounds in milliseconds but stores nanoseconds: 16 is kept as 16,000,000. The
// conversion multiplies by a million, so `high` has to stay small enough for the product to fit.
Argument milliseconds(Nanos& target, std::uint64_t low, std::uint64_t high) {
    return {true, [&target, low, high](const std::string& v) {
                const auto n = whole(v, low, high);
                if (n)
                    target = std::chrono::milliseconds(*n);
                return n.has_value();
            }};
}

// A chance, from 0 to 1.
Argument fraction(double& target) {
    return {true, [&target](const std::string& v) {
                char* end = nullptr;
                const double value = std::strtod(v.c_str(), &end);
                // strtod stops at the first character it cannot use, so `end` must reach the end
                // of the text: "0.5x" fails. The finite test is needed for "nan", which would slip
                // through both comparisons because each is false for it.
                if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(value) ||
                    value < 0 || value > 1)
                    return false;
                target = value;
                return true;
            }};
}

// A speed above 0, up to 1000 times the recording's.
Argument speed(double& target) {
    return {true, [&target](const std::string& v) {
                char* end = nullptr;
                const double value = std::strtod(v.c_str(), &end);
                // Zero is refused since the recorded delays are divided by the speed. The first
                // character must be a digit, which shuts out the blanks, signs, "inf" and "nan"
                // that strtod would take; a half is therefore written "0.5", not ".5". The cast is
                // there because isdigit is undefined for negative char values.
                if (v.empty() || end != v.c_str() + v.size() || !std::isfinite(value) ||
                    !(value > 0) || value > 1000 || !std::isdigit(static_cast<unsigned char>(v[0])))
                    return false;
                target = value;
                return true;
            }};
}

// One of a few words, each standing for a value.
template <typename T> Argument word(T& target, std::vector<std::pair<std::string_view, T>> words) {
    // The list moves into the closure, which outlives this call; its names are views, so they must
    // come from literals. Matching is exact and case-sensitive, and an unknown word leaves the
    // target untouched.
    return {true, [&target, words = std::move(words)](const std::string& v) {
                for (const auto& [name, value] : words) {
                    if (v == name) {
                        target = value;
                        return true;
                    }
                }
                return false;
            }};
}

// The rows refer to fields of `o`, so `o` must outlive every use of their closures. A new option
// needs its row here and its lines in helpText, and also an entry in kWithReplay if it may
// accompany a recording.
std::vector<OptionRow> optionTable(Options& o) {
    BoardSettings& b = o.board;
    return {
        {"--link", text(o.link)},
        {"--device", text(o.device)},
        {"--persist", flag(o.persist)},
        {"--no-pace", flag(o.pace, false)},
        {"--latency", milliseconds(o.latency, 0, kLatencyMaxMs)},
        {"--overrun", flag(o.overrun)},
        {"--seed", number(b.seed, 0, UINT64_MAX)},
        {"--start-streaming",
         word(b.startStreaming, {{"scan", Stream::Scan}, {"encoder", Stream::Encoder}})},
        {"--ack-writes", flag(b.ackWrites)},
        {"--scan-interval", milliseconds(b.scanInterval, 0, kHourMs)},
        {"--encoder-interval", milliseconds(b.encoderInterval, 1, kHourMs)},
        {"--encoder-bytes", word(b.encoderHighBytes, {{"ascii", false}, {"high", true}})},
        {"--silent", flag(b.silent)},
        {"--short-frames", number(b.frameLength, 0, kFrameBytes)},
        {"--garbage", fraction(b.garbageRate)},
        {"--hangup-after", number(b.hangupAfter, 0, UINT64_MAX)},
        {"--stats", flag(o.stats)},
        {"--replay", text(o.replay)},
        {"--speed", speed(o.speed)},
        {"--help", flag(o.help)},
        {"-h", flag(o.help)},
        {"--version", flag(o.version)},
    };
}

} // namespace

// The ranges and defaults quoted here are plain text, not taken from the constants: raising
// kLatencyMaxMs, for one, leaves "0..255" standing until it is edited too.
std::string helpText() {
    return R"(Usage: veltrane-board [OPTION]...
Simulates the optical motion sensor board on a serial line (57600 baud 8N1).

By default a pseudo-terminal is opened in raw mode and the device path of its
console end is printed on the first line of standard output. The board waits
for a peer to open that device and ends (exit 0) once the peer has closed it
again, or on SIGINT or SIGTERM. While nobody holds the console end, what the
board sends is lost, as on a serial line with nobody listening.

Line:
  --link PATH            also make a symbolic link PATH to the console end;
                         it is removed on exit
  --persist              outlive the sessions: when the peer closes the console
                         end, the same board (registers, a stream left on)
                         serves the next open; it ends only on a signal or
                         the hang-up fault
  --device PATH          serve an existing serial device (a null-modem cable
                         or a pseudo-terminal) instead; its path is printed
                         and the board ends when the line hangs up
  --no-pace              send at once instead of at the wire's 5760 bytes/s
                         (a frame then takes no 44 ms, a record no 2.6 ms)
  --latency MS           a USB serial adapter between the wire and the host:
                         bytes that crossed the wire are handed on in chunks,
                         once 62 wait or MS ms (0..255) after the first of
                         them came (16 is the usual default of FTDI chips);
                         0 (the default) hands each byte on as it comes
  --overrun              while the host does not read and its buffer is
                         full, what the board sends is lost, as a UART loses
                         it, instead of waiting; the board keeps its pace

Board:
  --seed N               surface, path and faults follow this seed (default 1)
  --start-streaming KIND
                         power up already sending, as a board an earlier
                         session left on: scan (continuous scanning) or
                         encoder (the encoder lines), until a stop command
  --ack-writes           answer a register write with the value written
  --scan-interval MS     one record every MS ms while scanning continuously
                         (default 10; 0 sends them back to back)
  --encoder-interval MS  one encoder line every MS ms (default 50, at least 1)
  --encoder-bytes KIND   ascii (default): printable lines; high: each line
                         also carries four bytes from 0x80..0xFF

Encoder lines read "ENC nnnnnn X=+xxxxxx Y=+yyyyyy" and end in CR LF: a line
counter and the counts the sensor has put into Delta_X and Delta_y since
power-up (unless clamped or dropped by a reset). Reading Delta_X or Delta_y
takes both counts at once and clears them; the other half is kept for the
next read of the other register.

Faults:
  --silent               never send anything
  --short-frames N       cut every frame to its first N bytes (0..256)
  --garbage RATE         RATE, from 0 to 1, is the chance that a burst of 1
                         to 8 random bytes goes out before a reply, record or
                         encoder line (0.1: about one reply in ten)
  --hangup-after BYTES   drop the line once BYTES bytes have been sent: the
                         board sends no more, waits 250 ms for the peer to
                         read them, closes its end and exits 0

Counting:
  --stats                at exit, print on standard error how many bytes,
                         register values, scan records, frames and encoder
                         lines went out whole, and how many of the bytes
                         were lost on the way to the host

Replay:
  --replay FILE          be the board of a recorded session (a capture file
                         written by the console or the command-line tool):
                         when the client writes what the recorded client
                         wrote, send what the recorded board sent after it,
                         with the recorded delays; a stream plays at its
                         recorded pace and ends at the client's stop, with
                         the record or line going out finished. Where the
                         client writes something else, writes on past the
                         recording, keeps a stream on past it or closes
                         short, a line on standard error says where: the
                         time, the client's byte offset, the bytes expected
                         and written; the replay goes on as far as it can.
                         Board and fault options do not go with it; --stats
                         prints the requests matched, the divergences and
                         the bytes sent
  --speed X              the recorded delays over X (2: twice as fast)

Exit status: 0, or 1 when the line or the recording cannot be opened, 2 for
a wrong command line, 3 when a replay diverged.

  -h, --help             show this text
  --version              show the version
)";
}

// The literals are joined at compile time, so VELTRANE_VERSION has to be defined as a quoted
// string.
std::string versionText() {
    return "veltrane-board " VELTRANE_VERSION "\n";
}

// Lists the names in table order, "-h" included. The table needs some Options to refer to, but no
// closure is called, so `scratch` just keeps its defaults.
std::vector<std::string> optionNames() {
    Options scratch;
    std::vector<std::string> names;
    for (const OptionRow& row : optionTable(scratch))
        names.emplace_back(row.name);
    return names;
}

// Stops at the first argument it cannot accept, so "--help --bogus" reports the error. The options
// may be partly filled by then, and a caller must look at `error` before using them. When an
// option is repeated, the last value wins.
ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& o = parsed.options;
    const std::vector<OptionRow> table = optionTable(o);
    // Remembers which options were named, which `o` cannot tell: "--seed 1" merely restates the
    // default, yet it must still be refused beside --replay.
    std::vector<std::string_view> given;

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        // Splits at the first '=', so "--link=a=b" has the value "a=b". Short options are not
        // split: "-h=x" is looked up whole and ends as unknown.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        const auto row = std::find_if(table.begin(), table.end(),
                                      [&](const OptionRow& r) { return r.name == name; });
        if (row == table.end()) {
            parsed.error = "unknown option " + args[i];
            return parsed;
        }
        const Argument& argument = row->argument;
        // Tests whether a value was attached, not whether it is empty, so "--stats=" is refused as
        // well as "--stats=1".
        if (!argument.takesValue && value) {
            parsed.error = name + " takes no value";
            return parsed;
        }
        if (argument.takesValue && !value) {
            if (i + 1 >= args.size()) {
                parsed.error = name + " needs a value";
                return parsed;
            }
            // Takes the next argument whatever it looks like and steps past it: "--link --stats"
            // makes "--stats" the path and does not switch the statistics on.
            value = args[++i];
        }
        if (!argument.take(value.value_or(""))) {
            // Dereferencing `value` relies on flags not failing: only an option that takes a value
            // gets here, and that one has been filled above.
            parsed.error = "bad value for " + name + ": '" + *value + "'";
            return parsed;
        }
        // Stores the row's name and not the local `name`, which dies with this turn of the loop
        // and would leave the view dangling.
        given.push_back(row->name);
    }
    // The board of a recording is that board: it has no surface, faults or
    // streams of its own, and serves the one session it recorded.
    static constexpr std::string_view kWithReplay[] = {
        "--link",   "--device", "--latency", "--overrun", "--stats",
        "--replay", "--speed",  "--help",    "-h",        "--version"};
    for (const std::string_view name : given) {
        if (o.replay.empty() && name == "--speed") {
            parsed.error = "--speed scales a recording's delays: it needs --replay FILE";
            return parsed;
        }
        // This is a list of what is allowed, so an option added to the table is refused with
        // --replay until it is entered there too.
        if (!o.replay.empty() && std::find(std::begin(kWithReplay), std::end(kWithReplay), name) ==
                                     std::end(kWithReplay)) {
            parsed.error = std::string(name) + " does not go with --replay: the board is the "
                                               "recording's";
            return parsed;
        }
    }
    // Neither of these last two checks returns, so with --device, --link and --persist together
    // the second message replaces the first.
    if (!o.device.empty() && !o.link.empty())
        parsed.error = "--link names the pseudo-terminal's console end; it cannot go with --device";
    if (!o.device.empty() && o.persist)
        parsed.error = "--persist serves a pseudo-terminal's next open; a device is served until "
                       "it hangs up";
    return parsed;
}

} // namespace veltrane::sim
