/*
 * Writes a recording of a port's traffic as lines of text and reads such text back. captureText()
 * joins headerText() with one eventLine() an event; parseCapture() cuts the text into lines,
 * checks the five header lines by position and gives each later line to eventFrom(). Both ways
 * share the name tables and the %XX escape, and the order of fields in a writer and its reader
 * must change together. The reading helpers return a Problem, empty on success, and the first one
 * ends the parse with its line number and no capture.
 */
#include "wire/capture.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <limits>

namespace veltrane::capture {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// These words stand in the file and serve both ways: a changed word makes earlier recordings
// unreadable, and a reason without an entry is written as an empty word, which eventFrom()
// refuses.
constexpr std::array<std::pair<Drop, std::string_view>, 5> kDropNames{{
    {Drop::Flush, "flush"},
    {Drop::Overflow, "overflow"},
    {Drop::Discard, "discard"},
    {Drop::Stale, "stale"},
    {Drop::Close, "close"},
}};

constexpr std::array<std::pair<Kind, std::string_view>, 7> kKindNames{{
    {Kind::Open, "open"},
    {Kind::Close, "close"},
    {Kind::Lost, "lost"},
    {Kind::ToBoard, "to"},
    {Kind::FromBoard, "from"},
    {Kind::Dropped, "drop"},
    {Kind::End, "end"},
}};

std::string_view kindName(Kind kind) {
    for (const auto& [k, name] : kKindNames)
        if (k == kind)
            return name;
    return {};
}

// Text that must stay on its line: control characters and '%' are written
// as %XX; in a word, blanks too. A word never is empty: "-" stands for none.
std::string escaped(std::string_view text, bool word) {
    if (word && text.empty())
        return "-";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // Read as unsigned, or a byte from 0x80 up could be negative and index kHexDigits out of
        // bounds. Such bytes pass unchanged, so UTF-8 stays readable; a blank in a word becomes
        // %20 and a percent sign %25.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '%' || (word && c == ' ')) {
            out += '%';
            out += kHexDigits[byte >> 4];
            out += kHexDigits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendHex(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t at = out.size();
    out.resize(at + bytes.size() * 2);
    char* hex = out.data() + at;
    for (const std::uint8_t b : bytes) {
        *hex++ = kHexDigits[b >> 4];
        *hex++ = kHexDigits[b & 0x0F];
    }
}

// A negative time becomes 0, since micros() takes digits and no sign. The largest signed 64-bit
// number has 19 digits, so the buffer holds it and ec needs no check.
void appendTime(std::string& out, std::int64_t micros) {
    char digits[24];
    const auto [end, ec] =
        std::to_chars(digits, digits + sizeof digits, std::max<std::int64_t>(micros, 0));
    out.append(digits, std::size_t(end - digits));
}

// What went wrong reading one line; empty when it read.
using Problem = std::string;

// `before`, the word in quotes, `after`. (Built by appending: GCC's -O3
// sees overlaps that are not there in a chain of operator+.)
Problem quoting(std::string_view before, std::string_view word, std::string_view after) {
    Problem p;
    p.append(before).append("'").append(word).append("'").append(after);
    return p;
}

Problem unescape(std::string_view text, bool word, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F || (word && byte == ' '))
            return "a control character or blank where none may be";
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie within the text. In "a%20b" the '%' is at 1 and the digits at 2 and
        // 3, which give 2 * 16 + 0 = 32, a blank; i moves to 3 and the loop steps on to the 'b'.
        if (i + 2 >= text.size())
            return "a '%' without two hex digits";
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return "a '%' without two hex digits";
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return {};
}

Problem word(std::string_view text, std::string& out) {
    // Two blanks in a row give an empty field. The writer puts "-" for an empty word, and that
    // comes back as "-", not as empty text.
    if (text.empty())
        return "an empty word";
    return unescape(text, true, out);
}

Problem hexBytes(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.empty())
        return "no bytes";
    if (text.size() % 2 != 0)
        return "an odd number of hex digits";
    out.clear();
    out.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = hexValue(text[i]);
        const int low = hexValue(text[i + 1]);
        if (high < 0 || low < 0)
            return "a character that is no hex digit";
        out.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return {};
}

// Splits off the first blank-separated field; `rest` is what follows the
// one blank after it (nothing when there is none).
std::string_view field(std::string_view& rest, bool& more) {
    // "12 to 0a" gives "12" and leaves "to 0a" with more true. more tells a line that ends after a
    // field from one that ends in a blank, since rest is empty in both.
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) {
        const std::string_view f = rest;
        rest = {};
        more = false;
        return f;
    }
    const std::string_view f = rest.substr(0, blank);
    rest.remove_prefix(blank + 1);
    more = true;
    return f;
}

Problem micros(std::string_view text, std::int64_t& out) {
    if (text.empty() || text.size() > 19)
        return "no time in microseconds";
    // from_chars would take a minus sign, so the digits are checked first. 19 digits can still
    // exceed the 64-bit range, which the error code below catches.
    for (const char c : text)
        if (c < '0' || c > '9')
            return "no time in microseconds";
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    if (ec != std::errc{} || ptr != text.data() + text.size())
        return "a time out of range";
    return {};
}

Problem eventFrom(std::string_view line, Event& event) {
    std::string_view rest = line;
    bool more = false;
    if (Problem p = micros(field(rest, more), event.micros); !p.empty())
        return p;
    if (!more)
        return "a time without an event";
    const std::string_view name = field(rest, more);
    const auto known = std::find_if(kKindNames.begin(), kKindNames.end(),
                                    [&](const auto& k) { return k.second == name; });
    if (known == kKindNames.end())
        return quoting("an unknown event ", name.substr(0, 16), "");
    event.kind = known->first;
    switch (event.kind) {
    case Kind::Close:
    case Kind::End:
        if (more)
            return quoting("", name, " takes nothing after it");
        return {};
    case Kind::Lost:
        return more ? unescape(rest, false, event.text) : Problem{};
    case Kind::ToBoard:
    case Kind::FromBoard:
        if (!more)
            return "no bytes";
        return hexBytes(rest, event.bytes);
    case Kind::Dropped: {
        if (!more)
            return "no reason for the drop";
        const std::string_view why = field(rest, more);
        const auto reason = std::find_if(kDropNames.begin(), kDropNames.end(),
                                         [&](const auto& d) { return d.second == why; });
        if (reason == kDropNames.end())
            return "an unknown reason for a drop";
        event.reason = reason->first;
        if (!more)
            return "no bytes";
        return hexBytes(rest, event.bytes);
    }
    case Kind::Open: {
        if (!more)
            return "an open without its port";
        if (Problem p = word(field(rest, more), event.port.entry); !p.empty())
            return p;
        if (!more)
            return "an open without its settings";
        if (Problem p = word(field(rest, more), event.settings); !p.empty())
            return p;
        if (!more)
            return "an open without its device";
        // The device comes last because it is no word: its blanks are written as they are, so it
        // takes the whole rest of the line, which may be empty.
        return unescape(rest, false, event.port.device);
    }
    }
    return "an unknown event";
}

// A header line: its name, one blank, the rest.
Problem headerField(std::string_view line, std::string_view name, std::string_view& value) {
    // The length check comes first: it makes sure that there is a character after the name to look
    // at. "program" alone and "programs x" are both refused.
    if (line.size() <= name.size() || line.substr(0, name.size()) != name ||
        line[name.size()] != ' ')
        return quoting("the header has no ", name, " line here");
    value = line.substr(name.size() + 1);
    return {};
}

} // namespace

std::string_view dropName(Drop reason) {
    for (const auto& [d, name] : kDropNames)
        if (d == reason)
            return name;
    return {};
}

// parseCapture() takes these lines by index, so their order and count are tied to it. The last
// needs its line feed too, or it would be dropped as cut.
std::string headerText(const Header& header) {
    std::string out;
    out += kMagic;
    out += ' ';
    out += std::to_string(kVersion);
    out += "\nprogram ";
    out += escaped(header.program, true);
    out += ' ';
    out += escaped(header.version, true);
    out += "\nstart ";
    out += escaped(header.start, true);
    out += "\nport ";
    // A port is written with a blank after its entry even when the device is empty, so an entry
    // called "none" is not taken for no port.
    if (header.port) {
        out += escaped(header.port->entry, true);
        out += ' ';
        out += escaped(header.port->device, false);
    } else {
        out += "none";
    }
    out += "\nsettings ";
    out += escaped(header.settings, true);
    out += '\n';
    return out;
}

// Time 1500 with the byte 0x41 dropped by a flush gives "1500 drop flush 41"; reason is ignored
// for the other kinds. bytes must not be empty: the line would then end in a blank, and hexBytes()
// refuses it.
void appendBytesLine(std::string& out, std::int64_t micros, Kind kind,
                     std::span<const std::uint8_t> bytes, Drop reason) {
    appendTime(out, micros);
    out += ' ';
    out += kindName(kind);
    out += ' ';
    if (kind == Kind::Dropped) {
        out += dropName(reason);
        out += ' ';
    }
    appendHex(out, bytes);
    out += '\n';
}

std::string eventLine(const Event& event) {
    std::string out;
    switch (event.kind) {
    case Kind::ToBoard:
    case Kind::FromBoard:
    case Kind::Dropped:
        appendBytesLine(out, event.micros, event.kind, event.bytes, event.reason);
        return out;
    default:
        break;
    }
    appendTime(out, event.micros);
    out += ' ';
    out += kindName(event.kind);
    switch (event.kind) {
    case Kind::Close:
    case Kind::End:
        break;
    case Kind::Lost:
        if (!event.text.empty()) {
            out += ' ';
            out += escaped(event.text, false);
        }
        break;
    case Kind::ToBoard:
    case Kind::FromBoard:
    case Kind::Dropped:
        break;
    case Kind::Open:
        out += ' ';
        out += escaped(event.port.entry, true);
        out += ' ';
        out += escaped(event.settings, true);
        out += ' ';
        out += escaped(event.port.device, false);
        break;
    }
    out += '\n';
    return out;
}

// Writes the events as given: parseCapture() refuses the text if their times go back or anything
// follows an end event.
std::string captureText(const Capture& capture) {
    std::string out = headerText(capture.header);
    for (const Event& event : capture.events)
        out += eventLine(event);
    return out;
}

std::string wallClockText(std::chrono::system_clock::time_point at) {
    using namespace std::chrono;
    // Floor, unlike truncation, goes to the earlier day before 1970 too, so the time of day is not
    // negative. 90,061.5 s after the epoch gives "1970-01-02T01:01:01.500000Z"; it has no blanks,
    // so it can stand as a header word unescaped.
    const auto us = floor<microseconds>(at);
    const auto day = floor<days>(us);
    const year_month_day date{day};
    const hh_mm_ss time{us - day};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(date.year()),
                  unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()),
                  static_cast<long long>(time.subseconds().count()));
    return text;
}

// "9600, 8N1" becomes "9600,8N1", which escaped() writes as a word without any %20.
std::string compactSettings(std::string_view settings) {
    std::string out;
    for (const char c : settings)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

ParseResult parseCapture(std::string_view text) {
    ParseResult result;
    std::size_t lineNumber = 0;
    // Reports lineNumber as it stands, so that must be set before each check. Lines count from 1;
    // an empty text is reported with 0.
    auto fail = [&](std::string message) {
        result.capture.reset();
        result.errorLine = lineNumber;
        result.error = std::move(message);
        return result;
    };

    // Whole lines only: the last, without its line feed, was cut.
    std::vector<std::string_view> lines;
    for (std::size_t begin = 0; begin < text.size();) {
        const std::size_t end = text.find('\n', begin);
        // Once the header is whole, a recording cut in mid-line still reads up to its last line
        // feed, without an error.
        if (end == std::string_view::npos)
            break;
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }

    constexpr std::size_t kHeaderLines = 5;
    if (lines.empty() && text.empty())
        return fail("empty: not a recording");
    lineNumber = 1;
    const std::string magic = std::string(kMagic) + ' ';
    // Without a single whole line the text itself is looked at, so that other text is reported as
    // no recording rather than as a cut header.
    const std::string_view first = lines.empty() ? text : lines[0];
    if (first.substr(0, magic.size()) != magic)
        return fail(quoting("not a recording: it does not start with ", kMagic, ""));
    {
        const std::string_view version = first.substr(magic.size());
        if (version != std::to_string(kVersion))
            return fail(quoting("a recording of version ", version.substr(0, 16),
                                "; this program reads version ")
                            .append(std::to_string(kVersion)));
    }
    // The header lines are taken by index below, so all five must be there first.
    if (lines.size() < kHeaderLines) {
        lineNumber = lines.size() + 1;
        return fail("the header is cut short");
    }

    Capture capture;
    Header& h = capture.header;
    std::string_view value;
    lineNumber = 2;
    if (Problem p = headerField(lines[1], "program", value); !p.empty())
        return fail(p);
    {
        bool more = false;
        if (Problem p = word(field(value, more), h.program); !p.empty())
            return fail(p);
        if (!more)
            return fail("the program has no version");
        if (Problem p = word(value, h.version); !p.empty())
            return fail(p);
    }
    lineNumber = 3;
    if (Problem p = headerField(lines[2], "start", value); !p.empty())
        return fail(p);
    if (Problem p = word(value, h.start); !p.empty())
        return fail(p);
    lineNumber = 4;
    if (Problem p = headerField(lines[3], "port", value); !p.empty())
        return fail(p);
    if (value != "none") {
        bool more = false;
        Port port;
        if (Problem p = word(field(value, more), port.entry); !p.empty())
            return fail(p);
        if (!more)
            return fail("the port has no device");
        if (Problem p = unescape(value, false, port.device); !p.empty())
            return fail(p);
        h.port = std::move(port);
    }
    lineNumber = 5;
    if (Problem p = headerField(lines[4], "settings", value); !p.empty())
        return fail(p);
    if (Problem p = word(value, h.settings); !p.empty())
        return fail(p);

    std::int64_t last = 0;
    for (std::size_t i = kHeaderLines; i < lines.size(); ++i) {
        lineNumber = i + 1;
        // Looked at before the line is read, so a broken line after the end gets this message as
        // well. A recording without an end line is accepted.
        if (!capture.events.empty() && capture.events.back().kind == Kind::End)
            return fail("nothing may follow the end line");
        Event event;
        if (Problem p = eventFrom(lines[i], event); !p.empty())
            return fail(p);
        // Equal times may follow each other; a step back may not.
        if (event.micros < last)
            return fail("the time goes back");
        last = event.micros;
        capture.events.push_back(std::move(event));
    }
    result.capture = std::move(capture);
    return result;
}

} // namespace veltrane::capture
