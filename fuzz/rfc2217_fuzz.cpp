// The telnet and COM-PORT codec of remote ports. Three properties, on every
// input:
//  - a session built from the input (board data, COM-PORT commands from the
//    server, option negotiation, short commands, other options'
//    sub-negotiations), encoded as a server would send it and decoded in
//    pieces cut anywhere, gives back exactly the board data and the COM-PORT
//    commands, each at its place in the data;
//  - the rest of the input, taken as whatever a server might send, decodes
//    the same whole and cut into pieces, and its data is what a plain model
//    of the escapes gives; answers are only option negotiation;
//  - board data escaped for the server and decoded again is unchanged.
#include "fuzz/fuzzcheck.h"
#include "link/rfc2217codec.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

using namespace veltrane;

namespace {

constexpr std::uint8_t IAC = 0xFF, WILL = 0xFB, SB = 0xFA, SE = 0xF0;

std::string hex(const QByteArray& bytes) {
    return bytes.left(64).toHex(' ').toStdString();
}

QByteArray asBytes(const std::string& s) {
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// The board data in a server's stream, read the slow and obvious way.
QByteArray modelData(const QByteArray& stream) {
    enum { Data, Iac, Verb, Sb, SbIac } state = Data;
    QByteArray out;
    for (const char c : stream) {
        const auto b = static_cast<std::uint8_t>(c);
        bool again = true;
        while (again) {
            again = false;
            switch (state) {
            case Data:
                if (b == IAC)
                    state = Iac;
                else
                    out.append(c);
                break;
            case Iac:
                if (b == IAC) {
                    out.append(c);
                    state = Data;
                } else if (b >= WILL) {
                    state = Verb;
                } else if (b == SB) {
                    state = Sb;
                } else {
                    state = Data;
                }
                break;
            case Verb:
                state = Data;
                break;
            case Sb:
                if (b == IAC)
                    state = SbIac;
                break;
            case SbIac:
                if (b == IAC) {
                    state = Sb;
                } else if (b == SE) {
                    state = Data;
                } else {
                    // A command inside a sub-negotiation ends it.
                    state = Iac;
                    again = true;
                }
                break;
            }
        }
    }
    return out;
}

Rfc2217Codec::Decoded decodeInPieces(const QByteArray& stream, std::vector<qsizetype> cuts) {
    Rfc2217Codec codec;
    Rfc2217Codec::Decoded out;
    cuts.push_back(stream.size());
    std::sort(cuts.begin(), cuts.end());
    qsizetype from = 0;
    for (const qsizetype cut : cuts) {
        codec.decode(QByteArrayView(stream).sliced(from, cut - from), out);
        from = cut;
    }
    return out;
}

void checkWellFormed(const Rfc2217Codec::Decoded& out) {
    qsizetype last = 0;
    for (const TelnetEvent& e : out.events) {
        FUZZ_CHECK(e.dataOffset >= last && e.dataOffset <= out.data.size(),
                   "event at %lld after %lld, data %lld", static_cast<long long>(e.dataOffset),
                   static_cast<long long>(last), static_cast<long long>(out.data.size()));
        last = e.dataOffset;
        FUZZ_CHECK(e.value.size() <= Rfc2217Codec::kMaxSubnegotiation, "value of %lld bytes",
                   static_cast<long long>(e.value.size()));
    }
    // Answers are whole negotiation commands: IAC, a verb, an option.
    FUZZ_CHECK(out.answer.size() % 3 == 0, "answer %s", hex(out.answer).c_str());
    for (qsizetype i = 0; i < out.answer.size(); i += 3)
        FUZZ_CHECK(static_cast<std::uint8_t>(out.answer[i]) == IAC &&
                       static_cast<std::uint8_t>(out.answer[i + 1]) >= WILL &&
                       static_cast<std::uint8_t>(out.answer[i + 1]) != IAC,
                   "answer %s", hex(out.answer).c_str());
}

std::vector<qsizetype> consumeCuts(FuzzedDataProvider& in, qsizetype size) {
    std::vector<qsizetype> cuts(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (qsizetype& cut : cuts)
        cut = static_cast<qsizetype>(
            in.ConsumeIntegralInRange<std::uint32_t>(0, static_cast<std::uint32_t>(size)));
    return cuts;
}

void checkSession(FuzzedDataProvider& in) {
    QByteArray stream;
    QByteArray data;
    std::vector<TelnetEvent> commands;
    const int pieces = in.ConsumeIntegralInRange<int>(0, 24);
    for (int i = 0; i < pieces; ++i) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0: {
            const QByteArray piece = asBytes(in.ConsumeRandomLengthString(64));
            stream += Rfc2217Codec::escape(piece);
            data += piece;
            break;
        }
        case 1: {
            const auto code = in.ConsumeIntegral<std::uint8_t>();
            const QByteArray value = asBytes(in.ConsumeRandomLengthString(300));
            stream += Rfc2217Codec::comPort(static_cast<ComPortCommand>(code), value);
            commands.push_back({TelnetEvent::Kind::ComPort, code,
                                value.left(Rfc2217Codec::kMaxSubnegotiation - 2), data.size()});
            break;
        }
        case 2: {
            const auto verb = static_cast<char>(in.ConsumeIntegralInRange<int>(0xFB, 0xFE));
            stream += QByteArray(1, static_cast<char>(IAC)) + verb +
                      static_cast<char>(in.ConsumeIntegral<std::uint8_t>());
            break;
        }
        case 3: // NOP, go-ahead and the other short commands (not SB)
            stream += QByteArray(1, static_cast<char>(IAC)) +
                      static_cast<char>(in.ConsumeIntegralInRange<int>(0xF0, 0xF9));
            break;
        case 4: {
            auto option = in.ConsumeIntegral<std::uint8_t>();
            if (option == 44)
                ++option;
            stream += QByteArray(1, static_cast<char>(IAC)) + static_cast<char>(SB);
            stream += Rfc2217Codec::escape(QByteArray(1, static_cast<char>(option)) +
                                           asBytes(in.ConsumeRandomLengthString(16)));
            stream += QByteArray(1, static_cast<char>(IAC)) + static_cast<char>(SE);
            break;
        }
        }
    }

    const Rfc2217Codec::Decoded out = decodeInPieces(stream, consumeCuts(in, stream.size()));
    checkWellFormed(out);
    FUZZ_CHECK(out.data == data, "session data %s, sent %s", hex(out.data).c_str(),
               hex(data).c_str());
    std::vector<TelnetEvent> got;
    for (const TelnetEvent& e : out.events)
        if (e.kind == TelnetEvent::Kind::ComPort)
            got.push_back(e);
    FUZZ_CHECK(got.size() == commands.size(), "%zu COM-PORT commands, sent %zu", got.size(),
               commands.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        FUZZ_CHECK(got[i] == commands[i], "command %zu: code %d at %lld, sent code %d at %lld", i,
                   got[i].code, static_cast<long long>(got[i].dataOffset), commands[i].code,
                   static_cast<long long>(commands[i].dataOffset));
}

void checkAnyStream(const QByteArray& stream, const std::vector<qsizetype>& cuts) {
    Rfc2217Codec codec;
    Rfc2217Codec::Decoded whole;
    codec.decode(stream, whole);
    checkWellFormed(whole);
    const QByteArray model = modelData(stream);
    FUZZ_CHECK(whole.data == model, "data %s, model %s", hex(whole.data).c_str(),
               hex(model).c_str());
    FUZZ_CHECK(decodeInPieces(stream, cuts) == whole, "cut stream decodes differently");

    // The server's stream is what it is; board data going the other way
    // comes back unchanged through the escape.
    const QByteArray escaped = Rfc2217Codec::escape(stream);
    FUZZ_CHECK(escaped.size() == stream.size() + stream.count(static_cast<char>(IAC)),
               "escape of %lld bytes gave %lld", static_cast<long long>(stream.size()),
               static_cast<long long>(escaped.size()));
    Rfc2217Codec fresh;
    Rfc2217Codec::Decoded back;
    fresh.decode(escaped, back);
    FUZZ_CHECK(back.data == stream && back.events.empty() && back.answer.isEmpty(),
               "escaped data came back as %s", hex(back.data).c_str());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    checkSession(in);
    // The cuts are read before the stream is known, and scaled to it.
    std::vector<std::uint16_t> raw(in.ConsumeIntegralInRange<std::size_t>(0, 8));
    for (std::uint16_t& cut : raw)
        cut = in.ConsumeIntegral<std::uint16_t>();
    const QByteArray stream = asBytes(in.ConsumeRemainingBytesAsString());
    std::vector<qsizetype> cuts;
    for (const std::uint16_t cut : raw)
        cuts.push_back(cut % (stream.size() + 1));
    checkAnyStream(stream, cuts);
    return 0;
}
