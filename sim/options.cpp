#include "sim/options.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

namespace veltrane::sim {

namespace {

template <typename T> std::optional<T> whole(const std::string& text, T low, T high) {
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc{} || ptr != end || value < low || value > high)
        return std::nullopt;
    return value;
}

std::optional<double> fraction(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 || value > 1)
        return std::nullopt;
    return value;
}

Nanos millis(std::int64_t ms) {
    return Nanos{ms * 1'000'000};
}

} // namespace

std::string helpText() {
    return R"(Usage: veltrane-board [OPTION]...
Simulates the optical motion sensor board on a serial line (57600 baud 8N1).

By default a pseudo-terminal is opened in raw mode and the device path of its
console end is printed on the first line of standard output. The board waits
for a peer to open that device and ends (exit 0) once the peer has closed it
again, or on SIGINT or SIGTERM.

Line:
  --link PATH            also make a symbolic link PATH to the console end;
                         it is removed on exit
  --device PATH          serve an existing serial device (a null-modem cable
                         or a pseudo-terminal) instead; its path is printed
                         and the board ends when the line hangs up
  --no-pace              send at once instead of at the wire's 5760 bytes/s
                         (a frame then takes no 44 ms, a record no 2.6 ms)

Board:
  --seed N               surface, path and faults follow this seed (default 1)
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
                         lines went out whole

  -h, --help             show this text
  --version              show the version
)";
}

std::string versionText() {
    return "veltrane-board " VELTRANE_VERSION "\n";
}

ParsedOptions parseOptions(const std::vector<std::string>& args) {
    ParsedOptions parsed;
    Options& o = parsed.options;

    using Setter = std::function<bool(const std::string&)>;
    const std::map<std::string, Setter> withValue = {
        {"--link",
         [&](const std::string& v) {
             o.link = v;
             return !v.empty();
         }},
        {"--device",
         [&](const std::string& v) {
             o.device = v;
             return !v.empty();
         }},
        {"--seed",
         [&](const std::string& v) {
             const auto n = whole<std::uint64_t>(v, 0, UINT64_MAX);
             o.board.seed = n.value_or(0);
             return n.has_value();
         }},
        {"--scan-interval",
         [&](const std::string& v) {
             const auto n = whole<std::int64_t>(v, 0, 3'600'000);
             o.board.scanInterval = millis(n.value_or(0));
             return n.has_value();
         }},
        {"--encoder-interval",
         [&](const std::string& v) {
             const auto n = whole<std::int64_t>(v, 1, 3'600'000);
             o.board.encoderInterval = millis(n.value_or(1));
             return n.has_value();
         }},
        {"--encoder-bytes",
         [&](const std::string& v) {
             o.board.encoderHighBytes = v == "high";
             return v == "high" || v == "ascii";
         }},
        {"--short-frames",
         [&](const std::string& v) {
             const auto n = whole<std::size_t>(v, 0, kFrameBytes);
             o.board.frameLength = n.value_or(kFrameBytes);
             return n.has_value();
         }},
        {"--garbage",
         [&](const std::string& v) {
             const auto rate = fraction(v);
             o.board.garbageRate = rate.value_or(0);
             return rate.has_value();
         }},
        {"--hangup-after",
         [&](const std::string& v) {
             const auto n = whole<std::uint64_t>(v, 0, UINT64_MAX);
             o.board.hangupAfter = n;
             return n.has_value();
         }},
    };
    const std::map<std::string, std::function<void()>> flags = {
        {"--ack-writes", [&] { o.board.ackWrites = true; }},
        {"--no-pace", [&] { o.pace = false; }},
        {"--silent", [&] { o.board.silent = true; }},
        {"--stats", [&] { o.stats = true; }},
        {"--help", [&] { o.help = true; }},
        {"-h", [&] { o.help = true; }},
        {"--version", [&] { o.version = true; }},
    };

    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> value;
        if (const auto eq = name.find('='); name.starts_with("--") && eq != std::string::npos) {
            value = name.substr(eq + 1);
            name.resize(eq);
        }
        if (const auto flag = flags.find(name); flag != flags.end()) {
            if (value) {
                parsed.error = name + " takes no value";
                return parsed;
            }
            flag->second();
            continue;
        }
        const auto option = withValue.find(name);
        if (option == withValue.end()) {
            parsed.error = "unknown option " + args[i];
            return parsed;
        }
        if (!value) {
            if (i + 1 >= args.size()) {
                parsed.error = name + " needs a value";
                return parsed;
            }
            value = args[++i];
        }
        if (!option->second(*value)) {
            parsed.error = "bad value for " + name + ": '" + *value + "'";
            return parsed;
        }
    }
    if (!o.link.empty() && !o.device.empty())
        parsed.error = "--link names the pseudo-terminal's console end; it cannot go with --device";
    return parsed;
}

} // namespace veltrane::sim
