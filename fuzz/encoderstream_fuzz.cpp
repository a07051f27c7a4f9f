// The encoder line splitter and the data panel's line splitting, with no
// panel. Each poll's split is held against the rule written the plainest
// way; the same stream fed whole and cut at arbitrary points must give the
// same lines and the same unfinished line, since the board's text reaches the
// console in whatever pieces the line and the poll make of it. The lines
// shown are then split where a text widget starts a new line, and the pieces
// with their line ends must give the text back character for character.
//
// Input: whether the text is UTF-16 (else bytes read as Latin-1, as the
// serial control gives them), the unfinished line of a previous run, the
// places of the cuts, a state number to read as a line end, then the stream.
#include "encoder/encoderstream.h"
#include "encoder/lineend.h"
#include "fuzz/fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

// Split the text at every line feed, put the carry in front of the first
// piece, put each piece but the last, with a line feed, in front of the lines
// before it, and keep the last piece as the new carry.
EncoderStep referenceStep(const QString& carry, const QString& text) {
    QStringList pieces = text.split(QChar(0x0A));
    pieces.front().prepend(carry);
    QString block;
    for (qsizetype i = 0; i + 1 < pieces.size(); ++i)
        block = pieces[i] + QChar(0x0A) + block;
    return {block, pieces.back()};
}

void checkStep(const QString& carry, const QString& text) {
    const EncoderStep got = encoderStep(carry, text);
    const EncoderStep expected = referenceStep(carry, text);
    FUZZ_CHECK(got == expected,
               "carry \"%s\", text \"%s\": block \"%s\" carry \"%s\", expected \"%s\" and \"%s\"",
               printable(carry).c_str(), printable(text).c_str(), printable(got.block).c_str(),
               printable(got.carry).c_str(), printable(expected.block).c_str(),
               printable(expected.carry).c_str());
}

// One way of feeding the stream: the splitter's state and the panel's text,
// newest lines first.
struct Feed {
    void poll(const QString& text) {
        checkStep(stream.carry(), text);
        panel.prepend(stream.take(text));
    }

    EncoderStream stream;
    QString panel;
};

bool breaksLine(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0x2029) || c == QChar(0xFDD0) ||
           c == QChar(0xFDD1);
}

// The panel keeps a text as lines and the end of each: nothing may be lost.
void checkLines(const QString& text) {
    const std::vector<LineSpan> spans = splitLines(text);
    FUZZ_CHECK(!spans.empty() && spans.back().end == LineEnd::None,
               "\"%s\" split without a last, unended line", printable(text).c_str());
    QString joined;
    for (const LineSpan& span : spans) {
        const QString line = text.mid(span.start, span.length);
        FUZZ_CHECK(span.start == joined.size(), "\"%s\": a line starts at %lld, not %lld",
                   printable(text).c_str(), static_cast<long long>(span.start),
                   static_cast<long long>(joined.size()));
        FUZZ_CHECK(std::none_of(line.begin(), line.end(), breaksLine),
                   "\"%s\": the line \"%s\" holds a line break", printable(text).c_str(),
                   printable(line).c_str());
        FUZZ_CHECK(lineEndFromState(static_cast<int>(span.end)) == span.end,
                   "line end %d does not survive as a block state", static_cast<int>(span.end));
        joined += line + lineEndText(span.end);
        // A carriage return with a line feed after it is one line end.
        if (span.end == LineEnd::Cr)
            FUZZ_CHECK(joined.size() >= text.size() || text[joined.size()] != u'\n',
                       "\"%s\": CR LF split into two line ends", printable(text).c_str());
    }
    FUZZ_CHECK(joined == text, "\"%s\" comes back as \"%s\"", printable(text).c_str(),
               printable(joined).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool utf16 = in.ConsumeBool();
    auto textOf = [utf16](const std::vector<std::uint8_t>& bytes) {
        return utf16 ? utf16Text(bytes)
                     : QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                           qsizetype(bytes.size()));
    };
    const QString carry =
        textOf(in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 64)));
    std::vector<std::uint16_t> cutsRaw(in.ConsumeIntegralInRange(0, 16));
    for (std::uint16_t& cut : cutsRaw)
        cut = in.ConsumeIntegral<std::uint16_t>();
    const int state = in.ConsumeIntegral<int>();
    const QString text = textOf(in.ConsumeRemainingBytes<std::uint8_t>());

    checkStep(carry, text);

    // The unfinished line a previous run left behind comes first in both.
    Feed whole;
    whole.poll(carry);
    whole.poll(text);

    Feed pieces;
    pieces.poll(carry);
    std::vector<qsizetype> cuts;
    for (const std::uint16_t raw : cutsRaw)
        cuts.push_back(raw % (text.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(text.size());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        // A poll that read nothing does nothing: the console skips it.
        if (cut > from)
            pieces.poll(text.mid(from, cut - from));
        from = cut;
    }

    FUZZ_CHECK(pieces.stream.carry() == whole.stream.carry(), "cut: carry \"%s\", whole: \"%s\"",
               printable(pieces.stream.carry()).c_str(), printable(whole.stream.carry()).c_str());
    FUZZ_CHECK(pieces.panel == whole.panel, "cut: lines \"%s\", whole: \"%s\"",
               printable(pieces.panel).c_str(), printable(whole.panel).c_str());

    checkLines(whole.panel + whole.stream.carry());

    // A block state that is not one of the line ends reads as none.
    const LineEnd end = lineEndFromState(state);
    FUZZ_CHECK(end == LineEnd::None || static_cast<int>(end) == state,
               "state %d reads as line end %d", state, static_cast<int>(end));
    return 0;
}
