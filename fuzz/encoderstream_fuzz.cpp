// The encoder line splitter against a plain model of its rule, and the same
// stream fed whole and cut at arbitrary points: the data panel's text and the
// unfinished line must come out the same either way, since the board's text
// reaches the console in whatever pieces the line and the poll make of it.
//
// Input: a flags byte (bit 0: the text is UTF-16 rather than bytes read as
// Latin-1), a carry, the panel's text before the stream, a count of cuts and
// their places, then the stream itself.
#include "datapanel.h"
#include "encodermodel.h"
#include "encoderstream.h"
#include "eventloop.h"
#include "fuzzcheck.h"
#include "script.h"

#include <QApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace veltrane;
using namespace veltrane::fuzz;

namespace {

QString textOf(const QByteArray& bytes, bool utf16) {
    if (!utf16)
        return QString::fromLatin1(bytes);
    QString text;
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
        text.append(QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) << 8 |
                                                static_cast<std::uint8_t>(bytes[i + 1]))));
    return text;
}

std::string show(const QString& text) {
    return text.toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[]^_`{|}~").toStdString();
}

void checkStep(const QString& carry, const QString& text) {
    const EncoderStep got = encoderStep(carry, text);
    const EncoderStep expected = referenceStep(carry, text);
    FUZZ_CHECK(got == expected,
               "carry \"%s\", text \"%s\": block \"%s\" carry \"%s\", expected \"%s\" and \"%s\"",
               show(carry).c_str(), show(text).c_str(), show(got.block).c_str(),
               show(got.carry).c_str(), show(expected.block).c_str(), show(expected.carry).c_str());
}

// One way of feeding the stream: the splitter's state, a panel model, and
// the real panel.
struct Feed {
    explicit Feed(const QString& before) : model(before) { panel.replace(before); }

    void poll(const QString& text) {
        checkStep(stream.carry(), text);
        const QString block = stream.take(text);
        model.prepend(block);
        panel.prepend(block);
    }

    EncoderStream stream;
    QString model;
    DataPanel panel;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    veltrane::fuzz::startApplication("veltrane_fuzz_encoderstream", veltrane::fuzz::App::Widgets);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Script s(data, size);
    const bool utf16 = s.byte() & 1;
    const QString carry = textOf(s.bytes(static_cast<std::size_t>(s.length())), utf16);
    const QString before = textOf(s.bytes(static_cast<std::size_t>(s.length())), utf16);
    const int cutCount = s.byte() % 17;
    std::vector<std::uint16_t> cutsRaw;
    for (int i = 0; i < cutCount; ++i)
        cutsRaw.push_back(s.u16());
    const QString text = textOf(s.bytes(s.remaining()), utf16);

    checkStep(carry, text);

    // The unfinished line a previous run left behind comes first in both.
    Feed whole(before);
    whole.poll(carry);
    whole.poll(text);

    Feed pieces(before);
    pieces.poll(carry);
    std::vector<qsizetype> cuts;
    for (const std::uint16_t raw : cutsRaw)
        cuts.push_back(raw % (text.size() + 1));
    std::sort(cuts.begin(), cuts.end());
    qsizetype from = 0;
    cuts.push_back(text.size());
    for (const qsizetype cut : cuts) {
        // A poll that read nothing does nothing: the console skips it.
        if (cut > from)
            pieces.poll(text.mid(from, cut - from));
        from = cut;
    }

    FUZZ_CHECK(pieces.stream.carry() == whole.stream.carry(), "cut: carry \"%s\", whole: \"%s\"",
               show(pieces.stream.carry()).c_str(), show(whole.stream.carry()).c_str());
    FUZZ_CHECK(pieces.model == whole.model, "cut and whole streams give different lines");
    // Past its bound the panel drops its oldest lines; inputs that long are
    // not what this target is about.
    if (whole.model.size() > DataPanel::kMaxLines)
        return 0;
    FUZZ_CHECK(whole.panel.text() == whole.model, "the panel shows \"%s\", expected \"%s\"",
               show(whole.panel.text()).c_str(), show(whole.model).c_str());
    FUZZ_CHECK(pieces.panel.text() == whole.panel.text(), "cut: panel \"%s\", whole: \"%s\"",
               show(pieces.panel.text()).c_str(), show(whole.panel.text()).c_str());
    return 0;
}
