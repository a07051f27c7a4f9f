// The telnet and COM-PORT codec on its own: what a serial server sends,
// decoded into board data, option events and answers; and what the client
// sends, encoded. ser2net's own greeting and replies, as seen on the wire,
// are among the cases.
#include "link/rfc2217codec.h"
#include "tests/support/wirebytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace veltrane;
using veltrane::test::bytes;
using Kind = TelnetEvent::Kind;

namespace {

// Ints for the same reason as the values in the lists: bytes() takes them together and makes one
// byte of each.
constexpr int IAC = 0xFF, DONT = 0xFE, DO = 0xFD, WONT = 0xFC, WILL = 0xFB, SB = 0xFA, SE = 0xF0;
constexpr int BINARY = 0, ECHO = 1, SGA = 3, COMPORT = 44;

// ser2net 4.3's first words to a client of a telnet(rfc2217) accepter.
const QByteArray kSer2netGreeting =
    bytes({IAC,  WILL, SGA, IAC,    DO,  SGA,  IAC,    WILL, ECHO, IAC,    DONT,
           ECHO, IAC,  DO,  BINARY, IAC, WILL, BINARY, IAC,  DO,   COMPORT});
// What the client answers to it.
const QByteArray kAnswerToGreeting = bytes({IAC, DO, SGA, IAC, WILL, SGA, IAC, DONT, ECHO, IAC,
                                            WILL, BINARY, IAC, DO, BINARY, IAC, WILL, COMPORT});

// Builds one COM-PORT answer as it travels, with every 0xFF in the value doubled. The value {0, 0,
// 0xFF, 0} therefore takes five bytes, and the decoder has to give back four.
QByteArray fromServer(int code, std::initializer_list<int> value) {
    QByteArray out = bytes({IAC, SB, COMPORT, code});
    for (int v : value) {
        out.append(static_cast<char>(v));
        if (v == IAC)
            out.append(static_cast<char>(IAC));
    }
    return out + bytes({IAC, SE});
}

// The offset is the number of data bytes decoded before the event. In "old", purge answer, "new"
// it is 3, which is how a caller can tell the bytes before a purge from those after it.
TelnetEvent comPort(int code, const QByteArray& value, qsizetype offset) {
    return {Kind::ComPort, static_cast<std::uint8_t>(code), value, offset};
}

// One stream from the server and all that decoding it with a new codec must give: the board's
// data, the events, and the bytes to send back.
struct DecodeCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    std::string name;
    QByteArray in;
    QByteArray data;
    std::vector<TelnetEvent> events;
    // Empty where the codec must stay silent, as when the server refuses an option that is already
    // off.
    QByteArray answer;
};

// Each case starts with all options off. Two are easy to misread. In DoubledIacIsOneDataByte,
// eight bytes give five, as each pair of 0xFF is one. In CommandInsideASubnegotiationEndsIt, the
// IAC WILL cuts off the unfinished purge answer: no event comes of it, WILL SGA is still answered
// with DO SGA, and "k" is data again.
std::vector<DecodeCase> decodeCases() {
    return {
        {"Ser2netGreetingIsAnsweredAndComPortComesOn",
         kSer2netGreeting,
         {},
         {{Kind::ComPortOn, 0, {}, 0}},
         kAnswerToGreeting},
        {"BytesWaitingAtTheServerFollowTheGreetingAsData",
         kSer2netGreeting + "STALE",
         "STALE",
         {{Kind::ComPortOn, 0, {}, 0}},
         kAnswerToGreeting},
        {"DoubledIacIsOneDataByte",
         bytes({0x01, IAC, IAC, 0x02, IAC, IAC, IAC, IAC}),
         bytes({0x01, IAC, 0x02, IAC, IAC}),
         {},
         {}},
        {"CarriageReturnAndNulPassAsTheyAre",
         bytes({0x0D, 0x00, 0x0D, 0x0A, 0x0D}),
         bytes({0x0D, 0x00, 0x0D, 0x0A, 0x0D}),
         {},
         {}},
        {"PurgeConfirmationSplitsTheData",
         "old" + fromServer(112, {1}) + "new",
         "oldnew",
         {comPort(112, bytes({1}), 3)},
         {}},
        {"BaudRateReplyWithItsFourBytes",
         fromServer(101, {0, 0, 0xE1, 0}),
         {},
         {comPort(101, bytes({0, 0, 0xE1, 0}), 0)},
         {}},
        {"EscapedIacInsideAReplyValue",
         fromServer(101, {0, 0, IAC, 0}),
         {},
         {comPort(101, bytes({0, 0, IAC, 0}), 0)},
         {}},
        {"ModemStateNoticeIsAnEvent", fromServer(107, {0}), {}, {comPort(107, bytes({0}), 0)}, {}},
        {"ShortCommandsInsideDataAreDropped",
         bytes({'a', IAC, 0xF1, 'b', IAC, 0xF9, 'c', IAC, SE}),
         "abc",
         {},
         {}},
        {"UnknownOptionsAreRefusedBothWays",
         bytes({IAC, DO, 0x18, IAC, WILL, 0x05}),
         {},
         {},
         bytes({IAC, WONT, 0x18, IAC, DONT, 0x05})},
        {"RefusalsOfWhatIsOffNeedNoAnswer", bytes({IAC, DONT, 0x18, IAC, WONT, ECHO}), {}, {}, {}},
        {"RepeatedAgreementIsNotAnsweredAgain",
         bytes({IAC, DO, COMPORT, IAC, DO, COMPORT}),
         {},
         {{Kind::ComPortOn, 0, {}, 0}},
         bytes({IAC, WILL, COMPORT})},
        {"ServerWithdrawingComPortIsAnsweredAndReported",
         bytes({IAC, DO, COMPORT, 'x', IAC, DONT, COMPORT}),
         "x",
         {{Kind::ComPortOn, 0, {}, 0}, {Kind::ComPortOff, 0, {}, 1}},
         bytes({IAC, WILL, COMPORT, IAC, WONT, COMPORT})},
        {"SubnegotiationOfAnotherOptionIsIgnored",
         bytes({IAC, SB, 0x18, 1, IAC, SE, 'z'}),
         "z",
         {},
         {}},
        {"EmptySubnegotiationIsIgnored",
         bytes({IAC, SB, IAC, SE, IAC, SB, COMPORT, IAC, SE}),
         {},
         {},
         {}},
        {"CommandInsideASubnegotiationEndsIt",
         bytes({IAC, SB, COMPORT, 112, IAC, WILL, SGA, 'k'}),
         "k",
         {},
         bytes({IAC, DO, SGA})},
        {"InUseTextAfterTheGreetingIsData",
         kSer2netGreeting + "Port already in use\r\n",
         "Port already in use\r\n",
         {{Kind::ComPortOn, 0, {}, 0}},
         kAnswerToGreeting},
    };
}

// Uses a new codec each time, because the option states and a half-read command live in the codec
// and would carry over into the next stream.
Rfc2217Codec::Decoded decodeWhole(const QByteArray& in) {
    Rfc2217Codec codec;
    Rfc2217Codec::Decoded out;
    codec.decode(in, out);
    return out;
}

// Feeds the stream in pieces to one codec and gathers the results in one Decoded. The cuts are
// offsets into `in`, must not fall and must not pass its end; two equal cuts make an empty piece,
// which has to change nothing.
Rfc2217Codec::Decoded decodeCut(const QByteArray& in, const std::vector<qsizetype>& cuts) {
    Rfc2217Codec codec;
    Rfc2217Codec::Decoded out;
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        codec.decode(QByteArrayView(in).sliced(from, cut - from), out);
        from = cut;
    }
    // The rest after the last cut, empty if that cut was at the end.
    codec.decode(QByteArrayView(in).sliced(from), out);
    return out;
}

// A plain string of hex digits, so that a failed comparison prints readable bytes.
std::string hex(const QByteArray& b) {
    return b.toHex(' ').toStdString();
}

class CodecDecode : public ::testing::TestWithParam<DecodeCase> {};

} // namespace

TEST_P(CodecDecode, GivesDataEventsAndAnswersInOrder) {
    const DecodeCase& c = GetParam();
    const Rfc2217Codec::Decoded out = decodeWhole(c.in);
    EXPECT_EQ(hex(out.data), hex(c.data));
    EXPECT_EQ(hex(out.answer), hex(c.answer));
    // An ASSERT, because the loop below indexes both lists by the same count.
    ASSERT_EQ(out.events.size(), c.events.size());
    for (std::size_t i = 0; i < c.events.size(); ++i) {
        EXPECT_EQ(out.events[i].kind, c.events[i].kind) << "event " << i;
        EXPECT_EQ(out.events[i].code, c.events[i].code) << "event " << i;
        EXPECT_EQ(hex(out.events[i].value), hex(c.events[i].value)) << "event " << i;
        // A wrong offset would put the border between old and new data in the wrong place even
        // with the data itself right.
        EXPECT_EQ(out.events[i].dataOffset, c.events[i].dataOffset) << "event " << i;
    }
}

// The connection cuts the stream anywhere: inside an escape, a command, a
// sub-negotiation.
TEST_P(CodecDecode, OneByteAtATimeAndEveryTwoPieceCutGiveTheSame) {
    const QByteArray& in = GetParam().in;
    // The uncut decode is the reference; the test above checks it against the table.
    const Rfc2217Codec::Decoded whole = decodeWhole(in);
    std::vector<qsizetype> everyByte;
    for (qsizetype i = 1; i < in.size(); ++i)
        everyByte.push_back(i);
    // Equality includes the events' offsets, so these must count from the start of all the data
    // and not of the current piece: with "old" cut after its first byte, the purge is still at 3.
    EXPECT_EQ(decodeCut(in, everyByte), whole);
    // Starts at 0 and ends at the full size, so an empty first and an empty last piece are covered
    // too.
    for (qsizetype cut = 0; cut <= in.size(); ++cut)
        EXPECT_EQ(decodeCut(in, {cut}), whole) << "cut at " << cut;
}

INSTANTIATE_TEST_SUITE_P(ServerStreams, CodecDecode, ::testing::ValuesIn(decodeCases()),
                         [](const auto& info) { return info.param.name; });

// Two cuts can fall within one command or escape, which a single cut can't show. The session is 60
// bytes long, so the loops try 1891 pairs.
TEST(Codec, AMixedSessionCutAtEveryPointInThreeGivesTheSame) {
    const QByteArray session = kSer2netGreeting + "STALE" + fromServer(107, {0}) +
                               fromServer(112, {1}) + bytes({0x34, IAC, IAC, 0x0D, 0x00}) +
                               fromServer(101, {0, 0, IAC, IAC}) + bytes({IAC, 0xF1, 0x0A});
    const Rfc2217Codec::Decoded whole = decodeWhole(session);
    EXPECT_EQ(hex(whole.data), hex("STALE" + bytes({0x34, IAC, 0x0D, 0x00, 0x0A})));
    // The serial option coming on, then the answers 107, 112 and 101. The short command near the
    // end gives none.
    ASSERT_EQ(whole.events.size(), 4u);
    for (qsizetype a = 0; a <= session.size(); ++a)
        for (qsizetype b = a; b <= session.size(); ++b)
            ASSERT_EQ(decodeCut(session, {a, b}), whole) << "cuts at " << a << " and " << b;
}

TEST(Codec, EveryByteValueRoundTripsThroughTheEscape) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    // Doubling the list puts a 0x00 behind the first 0xFF, so the escape is tried in the middle of
    // a stream as well as at its end.
    const QByteArray twice = all + all;
    const QByteArray escaped = Rfc2217Codec::escape(twice);
    // 512 bytes hold 0xFF twice, which makes 514.
    EXPECT_EQ(escaped.size(), twice.size() + 2) << "only 0xFF is doubled";
    EXPECT_EQ(escaped.count(bytes({IAC, IAC})), 2);

    Rfc2217Codec codec;
    Rfc2217Codec::Decoded out;
    codec.decode(escaped, out);
    EXPECT_EQ(out.data, twice);
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(out.answer.isEmpty());
}

struct EncodeCase {
    const char* name;
    QByteArray got;
    QByteArray expected;
};

// The second baud case has 0xFF in both low bytes. Each is doubled, so the four bytes of the value
// become six and the closing IAC SE can still be told from them.
TEST(Codec, CommandsToTheServer) {
    const EncodeCase cases[] = {
        {"57600 baud", Rfc2217Codec::setBaudrate(57600),
         bytes({IAC, SB, COMPORT, 1, 0x00, 0x00, 0xE1, 0x00, IAC, SE})},
        {"a baud rate with 0xFF in it", Rfc2217Codec::setBaudrate(0x0001FFFF),
         bytes({IAC, SB, COMPORT, 1, 0x00, 0x01, IAC, IAC, IAC, IAC, IAC, SE})},
        {"8 data bits", Rfc2217Codec::setDatasize(8), bytes({IAC, SB, COMPORT, 2, 8, IAC, SE})},
        {"no parity", Rfc2217Codec::setParity(comport::kParityNone),
         bytes({IAC, SB, COMPORT, 3, 1, IAC, SE})},
        {"1 stop bit", Rfc2217Codec::setStopsize(comport::kStopOne),
         bytes({IAC, SB, COMPORT, 4, 1, IAC, SE})},
        {"no flow control", Rfc2217Codec::setControl(comport::kNoFlowControl),
         bytes({IAC, SB, COMPORT, 5, 1, IAC, SE})},
        {"RTS low", Rfc2217Codec::setControl(comport::kRtsOff),
         bytes({IAC, SB, COMPORT, 5, 12, IAC, SE})},
        {"purge what the server holds for us", Rfc2217Codec::purgeData(comport::kPurgeReceive),
         bytes({IAC, SB, COMPORT, 12, 1, IAC, SE})},
    };
    for (const EncodeCase& c : cases)
        EXPECT_EQ(hex(c.got), hex(c.expected)) << c.name;
}

TEST(Codec, OwnRequestsAreMadeOnceAndTheirAgreementIsNotAnswered) {
    Rfc2217Codec codec;
    EXPECT_EQ(hex(codec.requestOptions()), hex(bytes({IAC, WILL, COMPORT, IAC, WILL, BINARY, IAC,
                                                      WILL, SGA, IAC, DO, BINARY, IAC, DO, SGA})));
    // The codec remembers what it has asked for, so a second call gives nothing to send.
    EXPECT_TRUE(codec.requestOptions().isEmpty());
    // Asking is not enough: the option counts as on only once the server agrees.
    EXPECT_FALSE(codec.comPortOn());

    Rfc2217Codec::Decoded out;
    codec.decode(
        bytes({IAC, DO, COMPORT, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, SGA, IAC, WILL, SGA}),
        out);
    // The server's words are replies to the requests above. Answering them again could set two
    // ends replying to each other without end.
    EXPECT_TRUE(out.answer.isEmpty()) << hex(out.answer);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].kind, Kind::ComPortOn);
    EXPECT_TRUE(codec.comPortOn());
    EXPECT_TRUE(codec.binaryOn());
}

TEST(Codec, AServerThatRefusesComPortIsReported) {
    Rfc2217Codec codec;
    // Without this call the DONT COMPORT would refuse something that is off anyway and give no
    // event. After it, the same bytes are the server's no to a request, which has to be reported.
    codec.requestOptions();
    Rfc2217Codec::Decoded out;
    // ser2net's plain telnet accepter.
    codec.decode(bytes({IAC, WILL, SGA, IAC, DONT, COMPORT}), out);
    ASSERT_EQ(out.events.size(), 1u);
    EXPECT_EQ(out.events[0].kind, Kind::ComPortOff);
    // The WILL SGA gets no answer either, since the requests already held DO SGA.
    EXPECT_EQ(hex(out.answer), "") << "a refusal of a request is not answered";
    EXPECT_FALSE(codec.comPortOn());
}

TEST(Codec, TellsATelnetServerFromARawOne) {
    Rfc2217Codec telnet;
    Rfc2217Codec::Decoded out;
    telnet.decode(kSer2netGreeting + "data", out);
    EXPECT_TRUE(telnet.heardTelnet());
    // The greeting came first, so the data behind it does not count as a sign of a raw server.
    EXPECT_FALSE(telnet.dataBeforeTelnet());

    Rfc2217Codec raw;
    // Here plain bytes come before any telnet command. `out` still holds the first codec's
    // results, so only the codec's own flag is checked.
    raw.decode(QByteArray("board bytes") + kSer2netGreeting, out);
    EXPECT_TRUE(raw.dataBeforeTelnet());
}

TEST(Codec, AnOverlongSubnegotiationIsCutAndTheStreamGoesOn) {
    // A value far over the limit, sent as one sub-negotiation with its proper end.
    QByteArray in = bytes({IAC, SB, COMPORT, 100});
    in += QByteArray(1000, 'x');
    in += bytes({IAC, SE}) + "after";
    const Rfc2217Codec::Decoded out = decodeWhole(in);
    // The bytes over the limit are dropped and not passed on as data, and the codec still finds
    // the end of the sub-negotiation.
    EXPECT_EQ(out.data, "after");
    ASSERT_EQ(out.events.size(), 1u);
    // The limit also counts the option and the code in front of the value, which leaves two bytes
    // fewer for the value itself.
    EXPECT_EQ(out.events[0].value.size(), Rfc2217Codec::kMaxSubnegotiation - 2);
}
