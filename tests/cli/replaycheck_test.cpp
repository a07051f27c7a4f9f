// A replay's comparison of a live board's answers with a recording's:
// which registers a list names, and the one line per difference.
#include "cli/replaycheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace veltrane;
using namespace veltrane::cli;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The command is parsed from the bytes that would go over the wire, and at(0) throws when they
// hold no command, so a wrong byte in a row cannot pass unnoticed. The default time of 1500000
// microseconds is what the expected lines print as "1.500000 s".
capture::Exchange request(const Bytes& command, Bytes reply, std::int64_t micros = 1500000) {
    capture::Exchange x;
    x.command = capture::commands(command).at(0);
    x.bytes = command;
    x.micros = micros;
    x.reply = std::move(reply);
    return x;
}

// A scan record counting up from `first`, with SQUAL (index 5) at `squal`.
Bytes record(std::uint8_t first, std::uint8_t squal = 0x40) {
    Bytes r(15);
    for (int i = 0; i < 15; ++i)
        r[i] = std::uint8_t(first + i);
    // Set after the loop, which has already put first + 5 here. record(1, 0x40) is thus 1, 2, 3,
    // 4, 5, 0x40, 7 and so on up to 15.
    r[5] = squal;
    return r;
}

// Record i starts with the byte i, so two streams built here agree in register 0 for as many
// records as both have, and a row that names Product_ID sees only a difference in length.
Bytes records(int count, std::uint8_t squal = 0x40) {
    Bytes all;
    for (int i = 0; i < count; ++i) {
        const Bytes r = record(std::uint8_t(i), squal);
        all.insert(all.end(), r.begin(), r.end());
    }
    return all;
}

// Meant for cutting: a count beyond the size would pad the bytes with zeros instead.
Bytes first(Bytes bytes, std::size_t count) {
    bytes.resize(count);
    return bytes;
}

Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A list that registersNamed refuses becomes the empty set here, so a misspelt name in a row would
// compare no register and a row that expects no lines would still pass.
RegisterSet named(const char* list) {
    return registersNamed(QString::fromLatin1(list)).value_or(RegisterSet());
}

} // namespace

TEST(ReplayCheck, RegistersAreNamedByNameOrAddress) {
    struct Row {
        const char* list;
        std::vector<int> addresses; // empty: refused
    };
    const Row rows[] = {
        {"Product_ID", {0}},
        {"product_id,SQUAL", {0, 5}},
        {" Revision_ID , 10 ", {1, 10}},
        {"17", {17}},
        {"Fram_Period_h,Shutter_L", {14, 17}},
        {"all", {0, 1, 2, 3, 4, 5, 6, 7, 10, 12, 13, 14, 15, 16, 17}},
        {"8", {}}, // no register of the scan record
        {"64", {}},
        {"Squall", {}},
        {"", {}},
        {",", {}},
    };
    for (const Row& row : rows) {
        const std::optional<RegisterSet> got = registersNamed(QString::fromLatin1(row.list));
        // An empty address list stands for a refusal, as a list that names nothing is refused too.
        // There is then no set to look into, hence the continue.
        if (row.addresses.empty()) {
            EXPECT_FALSE(got) << row.list;
            continue;
        }
        // ASSERT rather than EXPECT, because the optional is dereferenced below.
        ASSERT_TRUE(got) << row.list;
        RegisterSet expected;
        for (const int a : row.addresses)
            expected.set(std::size_t(a));
        EXPECT_EQ(*got, expected) << row.list;
    }
}

TEST(ReplayCheck, AStreamsCountMayMoveByAFewRecords) {
    struct Row {
        std::size_t recorded, live;
        bool same;
    };
    // The rows sit on both sides of the limit. Short streams may differ by two records (5 against
    // 3 passes, 5 against 2 does not), longer ones by a twentieth: 384 / 20 is 19.2, so 365 and
    // 403 pass, both 19 away, and 404 does not.
    const Row rows[] = {
        {0, 0, true},    {0, 2, true},     {0, 3, false},    {5, 3, true},     {5, 2, false},
        {100, 95, true}, {100, 94, false}, {384, 365, true}, {384, 403, true}, {384, 404, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(sameCount(row.recorded, row.live), row.same) << row.recorded << " " << row.live;
}

TEST(ReplayCheck, OneLinePerDifferenceWithTheRequestAndItsTime) {
    const Bytes kRead = {0x8a};
    const Bytes kReadProduct = {0x80};
    const Bytes kWrite = {0xca, 0x05};
    const Bytes kScan = {0x34};
    const Bytes kFrame = {0x37};
    const Bytes kScanOn = {0x31, 0x36};
    const Bytes kEncoderOn = {0x31, 0x33};
    struct Row {
        const char* what;
        capture::Exchange recorded;
        capture::Exchange live;
        RegisterSet registers;
        QStringList lines;
    };
    const std::string line = "ENC 000001 X=+000000 Y=+000000\r\n";
    // A read's byte carries the address on top of 0x80 and a write's on top of 0xc0, so 0x8a is
    // "read 10" and 0xca 0x05 is "write 10 5". Lengths are compared whatever the registers named,
    // and a reply of the wrong length gives the one line about its length and none about its
    // values. In a stream, records are numbered from 1.
    const Row rows[] = {
        {"the same answers", request(kRead, {0x12}), request(kRead, {0x12}), named("all"), {}},
        {"a value not named", request(kRead, {0x12}), request(kRead, {0x13}), named("SQUAL"), {}},
        {"a value named",
         request(kReadProduct, {0x12}),
         request(kReadProduct, {0x13}),
         named("Product_ID"),
         {"1.500000 s read 0: 0x13, recorded 0x12"}},
        {"no answer",
         request(kRead, {0x12}),
         request(kRead, {}),
         named("all"),
         {"1.500000 s read 10: 0 bytes, recorded 1"}},
        {"a write answered where it was not",
         request(kWrite, {}),
         request(kWrite, {0x05}),
         named("all"),
         {"1.500000 s write 10 5: 1 bytes, recorded 0"}},
        {"a record's motion differs: not named",
         request(kScan, record(1, 0x40)),
         request(kScan, record(1, 0x41)),
         named("Product_ID"),
         {}},
        {"a record's SQUAL named",
         request(kScan, record(1, 0x40)),
         request(kScan, record(1, 0x41)),
         named("SQUAL,Product_ID"),
         {"1.500000 s scan: SQUAL 0x41, recorded 0x40"}},
        {"a record cut short",
         request(kScan, record(1)),
         request(kScan, first(record(1), 14)),
         named("SQUAL"),
         {"1.500000 s scan: 14 bytes, recorded 15"}},
        {"a short frame",
         request(kFrame, Bytes(256, 7)),
         request(kFrame, Bytes(100, 7)),
         named("all"),
         {"1.500000 s frame: 100 bytes, recorded 256"}},
        {"a frame's pixels are not compared",
         request(kFrame, Bytes(256, 7)),
         request(kFrame, Bytes(256, 9)),
         named("all"),
         {}},
        {"a stream a record longer",
         request(kScanOn, records(40)),
         request(kScanOn, records(41)),
         named("Product_ID"),
         {}},
        {"a stream that stopped early",
         request(kScanOn, records(40)),
         request(kScanOn, records(3)),
         named("Product_ID"),
         {"1.500000 s scan on: 3 records, recorded 40"}},
        {"a stream's SQUAL named",
         request(kScanOn, records(2, 0x40)),
         request(kScanOn, records(2, 0x30)),
         named("SQUAL"),
         {"1.500000 s scan on, record 1: SQUAL 0x30, recorded 0x40",
          "1.500000 s scan on, record 2: SQUAL 0x30, recorded 0x40"}},
        {"encoder lines of the same length",
         request(kEncoderOn, text(line + line)),
         request(kEncoderOn, text(line + line)),
         named("all"),
         {}},
        {"an encoder line a byte longer",
         request(kEncoderOn, text(line + line)),
         request(kEncoderOn, text(line + "ENC 0000002 X=+000000 Y=+000000\r\n")),
         named("all"),
         {"1.500000 s encoder on, line 2: 33 bytes, recorded 32"}},
    };
    // Each exchange is a session of its own, so a stream here is also the last request of its run.
    // EXPECT lets the remaining rows run after a failure.
    for (const Row& row : rows)
        EXPECT_EQ(replyDifferences({row.recorded}, {row.live}, row.registers), row.lines)
            << row.what;
}

// A record or line cut short inside a run is a difference; the end of a
// stream that ran until the end of a run was cut by the port's close
// wherever the board then was, in the recording as in the live run.
TEST(ReplayCheck, AStreamCutShortDiffersUnlessTheEndOfTheRunCutIt) {
    const Bytes kScanOn = {0x31, 0x36};
    const Bytes kEncoderOn = {0x31, 0x33};
    const std::string line = "ENC 000001 X=+000000 Y=+000000\r\n";
    // Answered alike on both sides, so it adds no line itself. It is there only to make the stream
    // before it one that ended inside the run.
    const capture::Exchange after = request({0x80}, {0x56}, 3000000);
    struct Row {
        const char* what;
        capture::Exchange recorded;
        capture::Exchange live;
        QStringList inARun; // a request follows the stream
    };
    // Four records are 60 bytes. Cut to 55 they leave three whole records, 45 bytes, and a rest of
    // 10. Three against four is within the allowed count, so only the rest is reported.
    const Row rows[] = {
        {"a record cut short",
         request(kScanOn, records(4)),
         request(kScanOn, first(records(4), 55)),
         {"1.500000 s scan on: 10 bytes after the last whole record, recorded 0"}},
        {"a line cut short",
         request(kEncoderOn, text(line)),
         request(kEncoderOn, text(line + "ENC 00")),
         {"1.500000 s encoder on: 6 bytes after the last whole line, recorded 0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(replyDifferences({row.recorded, after}, {row.live, after}, named("all")),
                  row.inARun);
        // With nothing after it the stream is the last request on both sides, and the same cut is
        // no difference.
        EXPECT_EQ(replyDifferences({row.recorded}, {row.live}, named("all")), QStringList{});
        // The live run alone ends with the stream. That is enough to excuse the cut, and the one
        // line left is for the request that was never sent.
        EXPECT_EQ(replyDifferences({row.recorded, after}, {row.live}, named("all")),
                  QStringList{"3.000000 s read 0: not sent"});
    }
}

TEST(ReplayCheck, RequestsMissingOrAddedAreDifferencesToo) {
    const std::vector<capture::Exchange> two = {request({0x80}, {1}, 1000000),
                                                request({0x34}, record(0), 2000000)};
    // A missing request is reported with its recorded time, an added one, below, with its live
    // time.
    EXPECT_EQ(replyDifferences(two, {two[0]}, named("all")),
              QStringList{"2.000000 s scan: not sent"});
    EXPECT_EQ(replyDifferences({two[0]}, two, named("all")),
              QStringList{"2.000000 s scan: not in the recording"});
    // Another command in the same place gives one line, which names the recorded request and shows
    // the live bytes in hex. The replies are equal here, so the line comes from the command alone.
    EXPECT_EQ(replyDifferences({two[0]}, {request({0x81}, {1}, 1000000)}, named("all")),
              QStringList{"1.000000 s read 0: sent 81"});
}
