// The recording of a session read from any text: what reads is written back
// to the same text and reads again as itself; its times never go back and
// only its last event may be the end; and the same text cut short anywhere,
// as a crash cuts it, reads as a recording whose events are the first of the
// whole one's, complete only when nothing was cut from them.
//
// Input: the text of a recording, as it is.
#include "fuzz/fuzzcheck.h"
#include "wire/capture.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

using namespace veltrane::capture;

namespace {

std::string shown(std::string_view text) {
    return veltrane::fuzz::printable(
        QString::fromLatin1(text.data(), qsizetype(std::min<std::size_t>(text.size(), 400))));
}

void checkInvariants(const Capture& capture, std::string_view text) {
    std::int64_t last = 0;
    for (std::size_t i = 0; i < capture.events.size(); ++i) {
        const Event& e = capture.events[i];
        FUZZ_CHECK(e.micros >= last, "event %zu goes back in time in \"%s\"", i,
                   shown(text).c_str());
        last = e.micros;
        FUZZ_CHECK(e.kind != Kind::End || i + 1 == capture.events.size(),
                   "an end line before the last event in \"%s\"", shown(text).c_str());
        const bool carriesBytes =
            e.kind == Kind::ToBoard || e.kind == Kind::FromBoard || e.kind == Kind::Dropped;
        FUZZ_CHECK(!carriesBytes || !e.bytes.empty(), "event %zu carries no bytes in \"%s\"", i,
                   shown(text).c_str());
    }
}

// Where a header of five whole lines ends, or npos.
std::size_t headerEnd(std::string_view text) {
    std::size_t at = 0;
    for (int line = 0; line < 5; ++line) {
        at = text.find('\n', at);
        if (at == std::string_view::npos)
            return at;
        ++at;
    }
    return at;
}

void checkCut(const Capture& whole, std::string_view text, std::size_t cut) {
    if (cut < headerEnd(text))
        return;
    const std::string_view part = text.substr(0, cut);
    const ParseResult read = parseCapture(part);
    FUZZ_CHECK(read.ok(), "cut at %zu of \"%s\": %zu: %s", cut, shown(text).c_str(), read.errorLine,
               read.error.c_str());
    const Capture& got = *read.capture;
    FUZZ_CHECK(got.header == whole.header, "cut at %zu changes the header", cut);
    FUZZ_CHECK(got.events.size() <= whole.events.size(), "cut at %zu has more events", cut);
    for (std::size_t i = 0; i < got.events.size(); ++i)
        FUZZ_CHECK(got.events[i] == whole.events[i], "cut at %zu changes event %zu", cut, i);
    FUZZ_CHECK(got.complete() == (whole.complete() && got.events.size() == whole.events.size()),
               "cut at %zu of \"%s\" reads as %s", cut, shown(text).c_str(),
               got.complete() ? "complete" : "cut short");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ParseResult read = parseCapture(text);
    if (!read.ok()) {
        FUZZ_CHECK(!read.error.empty(), "refused without a reason");
        return 0;
    }
    const Capture& capture = *read.capture;
    checkInvariants(capture, text);

    const std::string written = captureText(capture);
    const ParseResult again = parseCapture(written);
    FUZZ_CHECK(again.ok(), "\"%s\" written back as \"%s\" does not read: %zu: %s",
               shown(text).c_str(), shown(written).c_str(), again.errorLine, again.error.c_str());
    FUZZ_CHECK(*again.capture == capture, "\"%s\" written back as \"%s\" reads otherwise",
               shown(text).c_str(), shown(written).c_str());
    FUZZ_CHECK(captureText(*again.capture) == written, "\"%s\" is not written the same twice",
               shown(written).c_str());

    // A few places to cut, different for each input: the last byte, the
    // middle, and one the text itself picks.
    if (size > 0) {
        std::size_t pick = 0;
        for (const char c : text)
            pick = pick * 31 + static_cast<unsigned char>(c);
        for (const std::size_t cut : {size - 1, size / 2, pick % size})
            checkCut(capture, text, cut);
    }
    return 0;
}
