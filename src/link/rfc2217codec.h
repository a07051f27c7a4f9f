#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstdint>
#include <vector>

namespace veltrane {

// The client's side of a telnet connection with the COM-PORT option, as a
// serial server such as ser2net speaks it: bytes from the server go in and
// come out as board data and option events, in order; data and commands for
// the server go in and come out as bytes for the connection. No socket, no
// event loop: the transport feeds it and sends what it gives back.
namespace telnet {

constexpr std::uint8_t kIac = 0xFF;
constexpr std::uint8_t kDont = 0xFE;
constexpr std::uint8_t kDo = 0xFD;
constexpr std::uint8_t kWont = 0xFC;
constexpr std::uint8_t kWill = 0xFB;
constexpr std::uint8_t kSb = 0xFA; // a sub-negotiation starts
constexpr std::uint8_t kSe = 0xF0; // and ends

constexpr std::uint8_t kOptBinary = 0;
constexpr std::uint8_t kOptEcho = 1;
constexpr std::uint8_t kOptSuppressGoAhead = 3;
constexpr std::uint8_t kOptComPort = 44;

} // namespace telnet

// What the client asks of the COM-PORT option; the server answers each with
// the same code plus kServerCode, and announces line and modem state changes
// with codes of its own in that range.
enum class ComPortCommand : std::uint8_t {
    Signature = 0,
    SetBaudrate = 1,
    SetDatasize = 2,
    SetParity = 3,
    SetStopsize = 4,
    SetControl = 5,
    NotifyLinestate = 6,
    NotifyModemstate = 7,
    FlowcontrolSuspend = 8,
    FlowcontrolResume = 9,
    SetLinestateMask = 10,
    SetModemstateMask = 11,
    PurgeData = 12,
};

namespace comport {

constexpr std::uint8_t kServerCode = 100;

constexpr std::uint8_t kParityNone = 1;
constexpr std::uint8_t kParityOdd = 2;
constexpr std::uint8_t kParityEven = 3;
constexpr std::uint8_t kParityMark = 4;
constexpr std::uint8_t kParitySpace = 5;

constexpr std::uint8_t kStopOne = 1;
constexpr std::uint8_t kStopTwo = 2;
constexpr std::uint8_t kStopOneAndHalf = 3;

// SET-CONTROL values.
constexpr std::uint8_t kNoFlowControl = 1; // outbound, or both on servers that know no inbound
constexpr std::uint8_t kRtsOn = 11;
constexpr std::uint8_t kRtsOff = 12;
constexpr std::uint8_t kNoInboundFlowControl = 14;

// PURGE-DATA values, seen from the server: its receive buffer holds what the
// device sent and the client has not been given yet.
constexpr std::uint8_t kPurgeReceive = 1;
constexpr std::uint8_t kPurgeTransmit = 2;
constexpr std::uint8_t kPurgeBoth = 3;

} // namespace comport

struct TelnetEvent {
    enum class Kind : std::uint8_t {
        ComPortOn,  // the server agreed that we speak COM-PORT
        ComPortOff, // it refused, or withdrew its agreement
        ComPort,    // a COM-PORT command from the server: `code` and `value`
    };

    Kind kind = Kind::ComPort;
    std::uint8_t code = 0;
    QByteArray value;
    // How many data bytes of the same output came before the event, so that
    // data and events can be taken in the order they arrived.
    qsizetype dataOffset = 0;

    friend bool operator==(const TelnetEvent&, const TelnetEvent&) = default;
};

class Rfc2217Codec {
public:
    // What decoding gives: the board's bytes with escapes undone, the events
    // between them, and what must go back to the server at once (answers to
    // its option negotiation).
    struct Decoded {
        QByteArray data;
        std::vector<TelnetEvent> events;
        QByteArray answer;

        void clear();
        friend bool operator==(const Decoded&, const Decoded&) = default;
    };

    // A COM-PORT command from the server longer than this is cut here; none
    // that a client needs comes close.
    static constexpr qsizetype kMaxSubnegotiation = 256;

    // Takes the next bytes from the server, cut anywhere, and appends what
    // they give to `out`.
    void decode(QByteArrayView bytes, Decoded& out);

    // The options to ask for at the start: COM-PORT on our side, BINARY both
    // ways (so that CR and NUL pass as they are) and SUPPRESS-GO-AHEAD both
    // ways. Gives only the requests not already made or agreed.
    QByteArray requestOptions();

    bool comPortOn() const { return us_[telnet::kOptComPort] == Q::Yes; }
    bool binaryOn() const {
        return us_[telnet::kOptBinary] == Q::Yes && him_[telnet::kOptBinary] == Q::Yes;
    }
    // Whether the server has sent any telnet command yet, and whether data
    // came before it did (a server that does not speak telnet at all).
    bool heardTelnet() const { return heardTelnet_; }
    bool dataBeforeTelnet() const { return dataBeforeTelnet_; }

    // Board bytes for the connection: 0xFF doubled.
    static QByteArray escape(QByteArrayView data);
    static void escapeInto(QByteArrayView data, QByteArray& out);
    // A COM-PORT command with its value, escaped.
    static QByteArray comPort(ComPortCommand command, QByteArrayView value);
    static QByteArray setBaudrate(std::uint32_t baud);
    static QByteArray setDatasize(std::uint8_t bits);
    static QByteArray setParity(std::uint8_t parity);
    static QByteArray setStopsize(std::uint8_t stop);
    static QByteArray setControl(std::uint8_t value);
    static QByteArray purgeData(std::uint8_t which);

private:
    // The negotiation state of one option on one side (the "Q method").
    enum class Q : std::uint8_t { No, Yes, WantNo, WantYes };
    enum class State : std::uint8_t { Data, Iac, Verb, Sb, SbIac };

    void command(std::uint8_t verb, std::uint8_t option, Decoded& out);
    void subnegotiation(Decoded& out);
    void setUs(std::uint8_t option, Q to, Decoded& out);
    static bool weWill(std::uint8_t option);
    static bool heMay(std::uint8_t option);

    State state_ = State::Data;
    std::uint8_t verb_ = 0;
    QByteArray sb_;
    std::array<Q, 256> us_{};
    std::array<Q, 256> him_{};
    bool heardTelnet_ = false;
    bool dataBeforeTelnet_ = false;
};

} // namespace veltrane
