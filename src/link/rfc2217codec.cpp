/*
 * Turns a telnet byte stream into board data, option events and negotiation answers, and builds
 * the bytes that go the other way. Decoding is a state machine that keeps its place between calls,
 * so an escape or a sub-negotiation may be split across reads. Commands it finds go through the
 * per-option tables, which the opening requests also mark, so a reply to our own request is told
 * apart from a fresh offer. The building functions are static and touch none of that state; all of
 * them double 0xFF through one escaping routine.
 */
#include "link/rfc2217codec.h"

#include <cstring>

namespace veltrane {

using namespace telnet;

// All three go together because event offsets count from the start of `data`; emptying only one
// would leave offsets that point nowhere.
void Rfc2217Codec::Decoded::clear() {
    data.clear();
    events.clear();
    answer.clear();
}

bool Rfc2217Codec::weWill(std::uint8_t option) {
    return option == kOptBinary || option == kOptSuppressGoAhead || option == kOptComPort;
}

// Echo stays off: the server would send our command bytes back as if the
// board had sent them.
bool Rfc2217Codec::heMay(std::uint8_t option) {
    // COM-PORT is missing here on purpose: it runs on our WILL, so a server that offers it from
    // its own side gets DONT.
    return option == kOptBinary || option == kOptSuppressGoAhead;
}

// Appends without clearing `out`, so offsets of new events also count data left there by earlier
// calls.
void Rfc2217Codec::decode(QByteArrayView bytes, Decoded& out) {
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const auto byte = static_cast<std::uint8_t>(*p);
        switch (state_) {
        case State::Data: {
            // Board data comes in runs between escapes: copy each run at once.
            const void* iac = std::memchr(p, kIac, static_cast<std::size_t>(end - p));
            const char* runEnd = iac ? static_cast<const char*>(iac) : end;
            if (runEnd > p) {
                // A server is judged by what came first, so data after its first command no longer
                // sets this flag.
                if (!heardTelnet_)
                    dataBeforeTelnet_ = true;
                out.data.append(p, runEnd - p);
            }
            p = runEnd;
            if (p < end) {
                state_ = State::Iac;
                ++p;
            }
            // `p` already stands past the run and its IAC; the shared step at the bottom would
            // skip a byte.
            continue;
        }
        case State::Iac:
            // A doubled 0xFF is one data byte, not a command, so it does not count as having heard
            // telnet.
            if (byte == kIac) {
                if (!heardTelnet_)
                    dataBeforeTelnet_ = true;
                out.data.append(static_cast<char>(kIac));
                state_ = State::Data;
                break;
            }
            heardTelnet_ = true;
            // 0xFF is handled above, so this leaves 0xFB to 0xFE, the four verbs that take an
            // option byte.
            if (byte >= kWill) {
                verb_ = byte;
                state_ = State::Verb;
            } else if (byte == kSb) {
                sb_.clear();
                state_ = State::Sb;
            } else {
                // NOP, go-ahead, a stray SE and the like carry nothing for us.
                state_ = State::Data;
            }
            break;
        case State::Verb:
            command(verb_, byte, out);
            state_ = State::Data;
            break;
        case State::Sb:
            if (byte == kIac)
                state_ = State::SbIac;
            else if (sb_.size() < kMaxSubnegotiation)
                sb_.append(static_cast<char>(byte));
            break;
        case State::SbIac:
            if (byte == kIac) {
                if (sb_.size() < kMaxSubnegotiation)
                    sb_.append(static_cast<char>(kIac));
                state_ = State::Sb;
            } else if (byte == kSe) {
                subnegotiation(out);
                state_ = State::Data;
            } else {
                // A command inside a sub-negotiation ends it unfinished;
                // the command itself still counts.
                sb_.clear();
                state_ = State::Iac;
                // The byte is not consumed, so the Iac state reads it again: in FF FA 2C 01 FF FB
                // 00 the FB drops the sub-negotiation and then starts WILL 0.
                continue;
            }
            break;
        }
        ++p;
    }
}

void Rfc2217Codec::setUs(std::uint8_t option, Q to, Decoded& out) {
    // The old state is needed to report COM-PORT changes only: a refusal takes WantYes to No and
    // gives ComPortOff, while a repeated DONT finds No already and gives nothing.
    const Q from = us_[option];
    us_[option] = to;
    if (option != kOptComPort || from == to)
        return;
    if (to == Q::Yes)
        out.events.push_back({TelnetEvent::Kind::ComPortOn, 0, {}, out.data.size()});
    else if (to == Q::No)
        out.events.push_back({TelnetEvent::Kind::ComPortOff, 0, {}, out.data.size()});
}

// Option negotiation as RFC 1143 has it, so that two sides that both ask can
// never answer each other for ever.
void Rfc2217Codec::command(std::uint8_t verb, std::uint8_t option, Decoded& out) {
    const auto answer = [&](std::uint8_t v) {
        out.answer.append(static_cast<char>(kIac));
        out.answer.append(static_cast<char>(v));
        out.answer.append(static_cast<char>(option));
    };
    // Answers go out only when the peer opens the exchange. From WantYes its word is the reply to
    // our request and just settles the state; a WILL when already Yes is ignored. An unwanted
    // offer leaves the state at No: WILL 1 (echo) gives FF FE 01 each time it comes.
    Q& him = him_[option];
    switch (verb) {
    case kWill:
        if (him == Q::No) {
            if (heMay(option)) {
                him = Q::Yes;
                answer(kDo);
            } else {
                answer(kDont);
            }
        } else if (him == Q::WantYes) {
            him = Q::Yes;
        } else if (him == Q::WantNo) {
            him = Q::No;
        }
        break;
    case kWont:
        if (him == Q::Yes)
            answer(kDont);
        him = Q::No;
        break;
    case kDo:
        if (us_[option] == Q::No) {
            if (weWill(option)) {
                setUs(option, Q::Yes, out);
                answer(kWill);
            } else {
                answer(kWont);
            }
        } else if (us_[option] == Q::WantYes) {
            setUs(option, Q::Yes, out);
        } else if (us_[option] == Q::WantNo) {
            setUs(option, Q::No, out);
        }
        break;
    case kDont:
        if (us_[option] == Q::Yes)
            answer(kWont);
        setUs(option, Q::No, out);
        break;
    default:
        break;
    }
}

// The code is passed on as sent, with the server's offset still in it: FF FA 2C 65 00 00 25 80 FF
// F0 gives code 101 and the four value bytes for 9600. The value may be empty.
void Rfc2217Codec::subnegotiation(Decoded& out) {
    // Option, code, value; other options' sub-negotiations mean nothing here.
    if (sb_.size() < 2 || static_cast<std::uint8_t>(sb_[0]) != kOptComPort)
        return;
    out.events.push_back({TelnetEvent::Kind::ComPort, static_cast<std::uint8_t>(sb_[1]), sb_.mid(2),
                          out.data.size()});
}

QByteArray Rfc2217Codec::requestOptions() {
    QByteArray out;
    const auto ask = [&](std::uint8_t verb, std::uint8_t option) {
        out.append(static_cast<char>(kIac));
        out.append(static_cast<char>(verb));
        out.append(static_cast<char>(option));
    };
    for (const std::uint8_t option : {kOptComPort, kOptBinary, kOptSuppressGoAhead}) {
        if (us_[option] == Q::No) {
            // Marked before the reply comes, so that the server's DO is taken as agreement and not
            // answered with a second WILL. A first call on a fresh codec gives five requests, 15
            // bytes; a second gives none until an option is back at No.
            us_[option] = Q::WantYes;
            ask(kWill, option);
        }
    }
    for (const std::uint8_t option : {kOptBinary, kOptSuppressGoAhead}) {
        if (him_[option] == Q::No) {
            him_[option] = Q::WantYes;
            ask(kDo, option);
        }
    }
    return out;
}

void Rfc2217Codec::escapeInto(QByteArrayView data, QByteArray& out) {
    const char* p = data.data();
    const char* const end = p + data.size();
    while (p < end) {
        const void* iac = std::memchr(p, kIac, static_cast<std::size_t>(end - p));
        // The run includes the 0xFF itself and the append below adds its twin: 41 FF 42 becomes 41
        // FF FF 42.
        const char* runEnd = iac ? static_cast<const char*>(iac) + 1 : end;
        out.append(p, runEnd - p);
        if (iac)
            out.append(static_cast<char>(kIac));
        p = runEnd;
    }
}

QByteArray Rfc2217Codec::escape(QByteArrayView data) {
    QByteArray out;
    out.reserve(data.size() + 8);
    escapeInto(data, out);
    return out;
}

QByteArray Rfc2217Codec::comPort(ComPortCommand command, QByteArrayView value) {
    QByteArray out;
    out.append(static_cast<char>(kIac));
    out.append(static_cast<char>(kSb));
    out.append(static_cast<char>(kOptComPort));
    // Only the command and value are escaped; the framing IACs around them must stay single or the
    // server would read them as data.
    escapeInto(QByteArrayView(reinterpret_cast<const char*>(&command), 1), out);
    escapeInto(value, out);
    out.append(static_cast<char>(kIac));
    out.append(static_cast<char>(kSe));
    return out;
}

QByteArray Rfc2217Codec::setBaudrate(std::uint32_t baud) {
    // Most significant byte first: 115200 is 0x0001C200, sent as 00 01 C2 00. A rate with an 0xFF
    // byte in it grows on the wire, since comPort() doubles it.
    const char value[4] = {static_cast<char>(baud >> 24), static_cast<char>(baud >> 16),
                           static_cast<char>(baud >> 8), static_cast<char>(baud)};
    return comPort(ComPortCommand::SetBaudrate, QByteArrayView(value, 4));
}

namespace {
// The view points at the caller's byte and copies nothing, so it must be used while that variable
// lives; a temporary would leave it dangling.
QByteArrayView one(const std::uint8_t& value) {
    return QByteArrayView(reinterpret_cast<const char*>(&value), 1);
}
} // namespace

QByteArray Rfc2217Codec::setDatasize(std::uint8_t bits) {
    return comPort(ComPortCommand::SetDatasize, one(bits));
}

QByteArray Rfc2217Codec::setParity(std::uint8_t parity) {
    return comPort(ComPortCommand::SetParity, one(parity));
}

// Takes one of the kStop codes, not a number of bits: 3 means one and a half.
QByteArray Rfc2217Codec::setStopsize(std::uint8_t stop) {
    return comPort(ComPortCommand::SetStopsize, one(stop));
}

QByteArray Rfc2217Codec::setControl(std::uint8_t value) {
    return comPort(ComPortCommand::SetControl, one(value));
}

// Only builds the request; the server's confirmation comes back through decode() as a ComPort
// event with code 112.
QByteArray Rfc2217Codec::purgeData(std::uint8_t which) {
    return comPort(ComPortCommand::PurgeData, one(which));
}

} // namespace veltrane
