// The recording of a session: each line as written, read back, and what a
// reader does with a file cut short or broken.
#include "wire/capture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using namespace veltrane::capture;

namespace {

const std::string kHeader = "veltrane-capture 1\n"
                            "program veltrane 1.1.0\n"
                            "start 2025-01-02T10:11:12.345678Z\n"
                            "port Comm3 /dev/pts/4\n"
                            "settings 57600,N,8,1\n";

// The same header as kHeader, held as a value. One test compares the two character for character,
// so a change to either needs the same change in the other.
Header header() {
    return {"veltrane", "1.1.0", "2025-01-02T10:11:12.345678Z", Port{"Comm3", "/dev/pts/4"},
            "57600,N,8,1"};
}

// Fields not set here keep what Event starts with. They count too, since the tests compare whole
// events after reading them back.
Event data(std::int64_t us, Kind kind, std::vector<std::uint8_t> bytes) {
    Event e;
    e.micros = us;
    e.kind = kind;
    e.bytes = std::move(bytes);
    return e;
}

Event dropped(std::int64_t us, Drop why, std::vector<std::uint8_t> bytes) {
    Event e = data(us, Kind::Dropped, std::move(bytes));
    e.reason = why;
    return e;
}

// The arguments follow the order of the written line, entry, settings, device. Port itself takes
// the entry and the device side by side, hence the reordering inside.
Event opened(std::int64_t us, std::string entry, std::string settings, std::string device) {
    Event e;
    e.micros = us;
    e.kind = Kind::Open;
    e.port = {std::move(entry), std::move(device)};
    e.settings = std::move(settings);
    return e;
}

// The words go into text. The field called reason belongs to dropped bytes and holds a Drop value.
Event lost(std::int64_t us, std::string reason) {
    Event e;
    e.micros = us;
    e.kind = Kind::Lost;
    e.text = std::move(reason);
    return e;
}

Event plain(std::int64_t us, Kind kind) {
    Event e;
    e.micros = us;
    e.kind = kind;
    return e;
}

} // namespace

TEST(CaptureFormat, EachEventIsOneLineThatReadsBackAsItself) {
    struct Row {
        Event event;
        const char* line;
    };
    // Bytes are written as two lower-case hex digits with nothing between them, so 0x00 keeps both
    // its zeros and 0x0a cannot end the line early. An empty device still leaves the blank before
    // it, while an empty reason for a lost line leaves none. The last time is the largest a signed
    // 64-bit count can hold.
    const Row rows[] = {
        {data(0, Kind::ToBoard, {0x30, 0x35}), "0 to 3035\n"},
        {data(2612, Kind::FromBoard, {0x00, 0x7f, 0x80, 0xff, 0x0a}), "2612 from 007f80ff0a\n"},
        {dropped(17, Drop::Flush, {0x01}), "17 drop flush 01\n"},
        {dropped(18, Drop::Overflow, {0xab, 0xcd}), "18 drop overflow abcd\n"},
        {dropped(19, Drop::Discard, {0x02}), "19 drop discard 02\n"},
        {dropped(20, Drop::Stale, {0x03}), "20 drop stale 03\n"},
        {dropped(21, Drop::Close, {0x04}), "21 drop close 04\n"},
        {opened(5, "Comm3", "57600,N,8,1", "/dev/pts/4"), "5 open Comm3 57600,N,8,1 /dev/pts/4\n"},
        {opened(5, "-", "57600,N,8,1", "rfc2217://localhost:4000"),
         "5 open - 57600,N,8,1 rfc2217://localhost:4000\n"},
        // The device is the rest of the line: blanks stay, a line feed or a
        // '%' does not break it.
        {opened(5, "-", "57600,N,8,1", "/tmp/my port"), "5 open - 57600,N,8,1 /tmp/my port\n"},
        {opened(5, "-", "57600,N,8,1", "/tmp/a\nb%c"), "5 open - 57600,N,8,1 /tmp/a%0ab%25c\n"},
        {opened(5, "-", "57600,N,8,1", ""), "5 open - 57600,N,8,1 \n"},
        {plain(99, Kind::Close), "99 close\n"},
        {lost(100, "Input/output error"), "100 lost Input/output error\n"},
        {lost(100, ""), "100 lost\n"},
        {lost(100, "tab\there"), "100 lost tab%09here\n"},
        {plain(9223372036854775807, Kind::End), "9223372036854775807 end\n"},
    };
    // Each row is checked both ways, because a writer and a reader that shared a mistake would
    // still agree with each other. The literal line pins the format itself.
    for (const Row& row : rows) {
        EXPECT_EQ(eventLine(row.event), row.line);
        const ParseResult read = parseCapture(kHeader + row.line);
        ASSERT_TRUE(read.ok()) << row.line << read.error;
        // Stops the test here if the count is off, since the next check indexes the first event.
        ASSERT_EQ(read.capture->events.size(), 1u) << row.line;
        EXPECT_EQ(read.capture->events[0], row.event) << row.line;
    }
}

TEST(CaptureFormat, TheHeaderNamesProgramStartPortAndSettings) {
    EXPECT_EQ(headerText(header()), kHeader);

    Header closed = header();
    closed.port.reset();
    // The search below includes the line feeds on both sides, so "port none" has to be a whole
    // line and not the start of a longer one.
    const std::string closedText = headerText(closed);
    EXPECT_NE(closedText.find("\nport none\n"), std::string::npos) << closedText;

    // An entry that happens to read "none" with no device is still a port.
    Header odd = header();
    odd.port = Port{"none", ""};
    Header device = header();
    // A blank inside the device has to survive in the header as it does in an open event.
    device.port = Port{"-", "/dev/serial/by-id/usb-FTDI 1"};
    for (const Header& h : {header(), closed, odd, device}) {
        const ParseResult read = parseCapture(headerText(h));
        ASSERT_TRUE(read.ok()) << read.error;
        EXPECT_EQ(read.capture->header, h);
        EXPECT_TRUE(read.capture->events.empty());
    }
}

TEST(CaptureFormat, OnlyARecordingWithItsEndLineIsComplete) {
    // Three whole events, the last a chunk of 15 bytes. The rows below add a whole end line, a
    // part of one, or half a chunk.
    const std::string body = kHeader + "0 open Comm3 57600,N,8,1 /dev/pts/4\n"
                                       "10 to 34\n"
                                       "2700 from 000102030405060708090a0b0c0d0e\n";
    struct Row {
        std::string text;
        bool complete;
        std::size_t events;
    };
    // The end line is an event of its own, so the finished recording holds 4 events and the
    // unfinished ones 3. "3000 end" has all its letters but no line feed, and so does not complete
    // the recording.
    const Row rows[] = {
        {body + "3000 end\n", true, 4},
        {body, false, 3},
        // Cut while the end line was written: the line without its line
        // feed is left out.
        {body + "3000 en", false, 3},
        {body + "3000 end", false, 3},
        // Cut in the middle of a chunk: nothing of the chunk is taken.
        {body + "3100 from 0a0b0", false, 3},
        {kHeader, false, 0},
    };
    for (const Row& row : rows) {
        const ParseResult read = parseCapture(row.text);
        // A recording cut short after its header is still read without error, and only complete()
        // tells it from a finished one. A cut within the header is refused, as the next test
        // shows.
        ASSERT_TRUE(read.ok()) << row.text << read.error;
        EXPECT_EQ(read.capture->complete(), row.complete) << row.text;
        EXPECT_EQ(read.capture->events.size(), row.events) << row.text;
    }
}

TEST(CaptureFormat, ABrokenRecordingIsRefusedAtItsLine) {
    // The line counts from 1, and 0 stands for a text with no line at all. The last field is a
    // piece of the message, so the rest of the wording may change freely.
    struct Row {
        std::string text;
        std::size_t line;
        const char* says;
    };
    const Row rows[] = {
        {"", 0, "empty"},
        {"hello\n", 1, "not a recording"},
        {"veltrane-capture 2\n", 1, "version '2'"},
        {"veltrane-capture 1\nprogram veltrane 1.1.0\n", 3, "cut short"},
        {"veltrane-capture 1\nprogram veltrane\nstart x\nport none\nsettings s\n", 2, "version"},
        {"veltrane-capture 1\nprogramme a b\nstart x\nport none\nsettings s\n", 2, "'program'"},
        {"veltrane-capture 1\nprogram a b\nstart x\nport Comm1\nsettings s\n", 4, "no device"},
        {"veltrane-capture 1\nprogram a b\nstart x y\nport none\nsettings s\n", 3, "blank"},
        {kHeader + "abc to 30\n", 6, "time"},
        {kHeader + "-5 to 30\n", 6, "time"},
        {kHeader + "+5 to 30\n", 6, "time"},
        {kHeader + "99999999999999999999 to 30\n", 6, "time"},
        {kHeader + "9223372036854775808 to 30\n", 6, "out of range"},
        {kHeader + "5\n", 6, "without an event"},
        {kHeader + "5 sent 30\n", 6, "unknown event"},
        {kHeader + "5 to\n", 6, "no bytes"},
        {kHeader + "5 to \n", 6, "no bytes"},
        {kHeader + "5 to 303\n", 6, "odd"},
        {kHeader + "5 to 3g\n", 6, "hex"},
        {kHeader + "5 to 30 35\n", 6, "hex"},
        {kHeader + "5 drop 30\n", 6, "reason"},
        {kHeader + "5 drop lost 30\n", 6, "reason"},
        {kHeader + "5 drop flush\n", 6, "no bytes"},
        {kHeader + "5 close now\n", 6, "nothing after"},
        {kHeader + "5 end \n", 6, "nothing after"},
        {kHeader + "5 open Comm1\n", 6, "settings"},
        {kHeader + "5 open Comm1 57600,N,8,1\n", 6, "device"},
        {kHeader + "5 open Comm1 57600,N,8,1 /dev/a%2\n", 6, "two hex digits"},
        {kHeader + "5 open Comm1 57600,N,8,1 /dev/a%zz\n", 6, "two hex digits"},
        {kHeader + "5 lost cut\r\n", 6, "control character"},
        {kHeader + "5 to 30\n4 to 35\n", 7, "goes back"},
        {kHeader + "5 end\n6 to 30\n", 7, "follow the end"},
    };
    for (const Row& row : rows) {
        const ParseResult read = parseCapture(row.text);
        EXPECT_FALSE(read.ok()) << row.text;
        EXPECT_EQ(read.errorLine, row.line) << row.text;
        EXPECT_NE(read.error.find(row.says), std::string::npos)
            << row.text << " said: " << read.error;
    }
}

TEST(CaptureFormat, AWholeSessionReadsBackEventForEvent) {
    Capture capture;
    capture.header = header();
    // The recording starts with no port in its header, and the port comes with the first event
    // instead.
    capture.header.port.reset();
    // Two pairs share a time, at 200 and at 50000. Equal times are accepted and keep their order;
    // only a time smaller than the one before is refused.
    capture.events = {
        opened(120, "Comm3", "57600,N,8,1", "/dev/pts/4"),
        data(130, Kind::ToBoard, {0x30}),
        data(131, Kind::ToBoard, {0x35}),
        data(200, Kind::FromBoard, {0x01, 0x02, 0x03}),
        dropped(200, Drop::Flush, {0x01, 0x02, 0x03}),
        data(210, Kind::ToBoard, {0x37}),
        lost(50000, "The device went away"),
        plain(50000, Kind::End),
    };
    const ParseResult read = parseCapture(captureText(capture));
    ASSERT_TRUE(read.ok()) << read.error;
    // Compares header and events in one go, so a field lost in writing or reading shows up here.
    EXPECT_EQ(*read.capture, capture);
    EXPECT_TRUE(read.capture->complete());
}

TEST(CaptureFormat, WordsThatCannotBeWrittenAsTheyAreStayOneWord) {
    // An empty word is written "-"; blanks, control characters and '%' in a
    // word are escaped, so the line still splits where it should.
    struct Row {
        // What comes back equals the word in every row but the first: an empty word returns as
        // "-", so after reading it can no longer be told from a real "-".
        std::string word;
        std::string readBack;
    };
    const Row rows[] = {
        {"", "-"},        {"57600, N, 8, 1", "57600, N, 8, 1"}, {"100%", "100%"},
        {"a\tb", "a\tb"}, {"Comm\xc3\xa9", "Comm\xc3\xa9"}, // UTF-8 passes as it is
    };
    for (const Row& row : rows) {
        // The word is used as both entry and settings, the two places that end at a blank. If a
        // blank in it were written bare, the line would split too early and the device checked
        // below would come out wrong.
        Event e = opened(1, row.word, row.word, "/dev/x");
        const ParseResult read = parseCapture(kHeader + eventLine(e));
        ASSERT_TRUE(read.ok()) << row.word << ": " << read.error;
        EXPECT_EQ(read.capture->events[0].port.entry, row.readBack);
        EXPECT_EQ(read.capture->events[0].settings, row.readBack);
        EXPECT_EQ(read.capture->events[0].port.device, "/dev/x");
    }
    // Unlike the escaping above, which brings blanks back, this drops them for good.
    EXPECT_EQ(compactSettings("57600, N, 8, 1"), "57600,N,8,1");
}

TEST(CaptureFormat, TheStartIsUtcToTheMicrosecond) {
    using namespace std::chrono;
    struct Row {
        sys_time<microseconds> at;
        const char* text;
    };
    // The first row has zero in every time field, so the padding shows, down to six digits of
    // fraction. The last is one microsecond before midnight on a leap day, where rounding up would
    // change the date.
    const Row rows[] = {
        {sys_days{year{1970} / 1 / 1}, "1970-01-01T00:00:00.000000Z"},
        {sys_days{year{2025} / 1 / 2} + hours{10} + minutes{11} + seconds{12} +
             microseconds{345678},
         "2025-01-02T10:11:12.345678Z"},
        {sys_days{year{2024} / 2 / 29} + hours{23} + minutes{59} + seconds{59} +
             microseconds{999999},
         "2024-02-29T23:59:59.999999Z"},
    };
    // The tick of system_clock differs between standard libraries, so the microsecond time is cast
    // to it explicitly.
    for (const Row& row : rows)
        EXPECT_EQ(wallClockText(time_point_cast<system_clock::duration>(row.at)), row.text);
}
