// A recorded session read as the board reads it: commands, and the board's
// bytes after each request.
#include "wire/exchange.h"

#include <gtest/gtest.h>

#include <string>

using namespace veltrane::capture;

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const std::string& text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(std::uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}

Event event(std::int64_t us, Kind kind, const std::string& bytes) {
    Event e;
    e.micros = us;
    e.kind = kind;
    e.bytes = hex(bytes);
    return e;
}

} // namespace

TEST(Exchanges, CommandsAreReadAsTheBoardReadsThem) {
    struct Row {
        const char* bytes;
        std::vector<Ask> asks;
        std::vector<std::size_t> ends;
    };
    const Row rows[] = {
        {"3035303234", {Ask::StopScan, Ask::StopEncoder, Ask::Record}, {2, 4, 5}},
        {"31363133", {Ask::StartScan, Ask::StartEncoder}, {2, 4}},
        {"8aca05", {Ask::Value, Ask::Write}, {1, 3}},
        // A write's data may be any byte, digits and commands included.
        {"ca30ca37", {Ask::Write, Ask::Write}, {2, 4}},
        // A digit without its partner stands alone; the next byte is read afresh.
        {"303034", {Ask::Other, Ask::Other, Ask::Record}, {1, 2, 3}},
        {"313037", {Ask::Other, Ask::Other, Ask::Frame}, {1, 2, 3}},
        {"30", {Ask::Other}, {1}},
        // A write cut off before its data.
        {"c5", {Ask::Write}, {1}},
        {"00ff", {Ask::Other, Ask::Write}, {1, 2}},
    };
    for (const Row& row : rows) {
        const Bytes bytes = hex(row.bytes);
        const std::vector<Command> got = commands(bytes);
        ASSERT_EQ(got.size(), row.asks.size()) << row.bytes;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].ask, row.asks[i]) << row.bytes << " #" << i;
            EXPECT_EQ(got[i].end, row.ends[i]) << row.bytes << " #" << i;
            EXPECT_EQ(got[i].begin, i == 0 ? 0 : row.ends[i - 1]) << row.bytes << " #" << i;
        }
    }
    EXPECT_EQ(commands(hex("8a"))[0].address, 0x0a);
    EXPECT_EQ(commands(hex("ff00"))[0].address, 0x3f);
}

TEST(Exchanges, EachRequestTakesWhatTheBoardSentUntilTheNextRequest) {
    Capture c;
    c.events = {
        event(0, Kind::FromBoard, "eeee"), // before any request: nobody's
        event(10, Kind::ToBoard, "3035"),
        event(20, Kind::ToBoard, "3032"),
        event(30, Kind::ToBoard, "3136"),
        event(2600, Kind::FromBoard, "0102"),
        event(2700, Kind::FromBoard, "03"),
        event(9000, Kind::ToBoard, "3035"),
        // The tail of the stream after its stop, dropped by the console:
        // still the stream's.
        event(9100, Kind::FromBoard, "04"),
        event(9100, Kind::Dropped, "04"),
        event(60000, Kind::ToBoard, "303530328a"),
        event(60400, Kind::FromBoard, "12"),
        event(70000, Kind::ToBoard, "ca"),
        event(70001, Kind::ToBoard, "05"),
        event(80000, Kind::ToBoard, "37"),
        event(80100, Kind::FromBoard, "aabb"),
    };
    const std::vector<Exchange> got = exchanges(c);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].command.ask, Ask::StartScan);
    EXPECT_EQ(got[0].micros, 30);
    EXPECT_EQ(got[0].reply, hex("01020304"));
    EXPECT_EQ(got[1].command.ask, Ask::Value);
    EXPECT_EQ(got[1].bytes, hex("8a"));
    EXPECT_EQ(got[1].reply, hex("12"));
    EXPECT_EQ(got[2].command.ask, Ask::Write);
    EXPECT_EQ(got[2].bytes, hex("ca05"));
    EXPECT_EQ(got[2].micros, 70001) << "when its data byte went";
    EXPECT_TRUE(got[2].reply.empty());
    EXPECT_EQ(got[3].command.ask, Ask::Frame);
    EXPECT_EQ(got[3].reply, hex("aabb"));
}
