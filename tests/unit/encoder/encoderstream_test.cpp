#include "encoder/encoderstream.h"
#include "tests/unit/encoder/textprinter.h"

#include <gtest/gtest.h>

#include <QString>

#include <vector>

namespace veltrane {
namespace {

// The texts are written with "\n" for a line feed and "\r" for a carriage
// return, exactly as the board sends them.
struct Poll {
    const char* read;
    const char* block;
    const char* carry;
    const char* panel; // the panel after the poll, newest line on top
};

// Six polls from an empty carry and an empty panel: lines complete across
// polls, a poll without a line feed only grows the carry, empty lines stay,
// and CR LF pairs keep their carriage return.
const std::vector<Poll> kSixPolls = {
    {"A\nB\nC", "B\nA\n", "C", "B\nA\n"},
    {"D\nE", "CD\n", "E", "CD\nB\nA\n"},
    {"F", "", "EF", "CD\nB\nA\n"},
    {"\n", "EF\n", "", "EF\nCD\nB\nA\n"},
    {"G\n\nH\n", "H\n\nG\n", "", "H\n\nG\nEF\nCD\nB\nA\n"},
    {"T1\r\nT2\r\n", "T2\r\nT1\r\n", "", "T2\r\nT1\r\nH\n\nG\nEF\nCD\nB\nA\n"},
};

TEST(EncoderStream, SixPollsHoldPollByPoll) {
    EncoderStream stream;
    QString panel;
    int poll = 0;
    for (const Poll& p : kSixPolls) {
        SCOPED_TRACE(testing::Message() << "poll " << ++poll);
        const QString block = stream.take(QString::fromLatin1(p.read));
        panel = block + panel;
        EXPECT_EQ(block, QString::fromLatin1(p.block));
        EXPECT_EQ(stream.carry(), QString::fromLatin1(p.carry));
        EXPECT_EQ(panel, QString::fromLatin1(p.panel));
    }
}

struct StepCase {
    const char* name;
    QString carry;
    QString read;
    EncoderStep expected;
};

QString latin1(std::initializer_list<int> codes) {
    QString s;
    for (int c : codes)
        s += QChar(c);
    return s;
}

// Every character 0x00 to 0xFF except the line feed, once each.
QString everyByteButLineFeed() {
    QString s;
    for (int c = 0; c < 256; ++c)
        if (c != 0x0A)
            s += QChar(c);
    return s;
}

TEST(EncoderStream, OneStepTable) {
    const QString bytes = everyByteButLineFeed();
    const std::vector<StepCase> cases = {
        {"empty read changes nothing", "held", "", {"", "held"}},
        {"empty read, empty carry", "", "", {"", ""}},
        {"lone line feed gives one empty line", "", "\n", {"\n", ""}},
        {"lone line feed completes the carry", "abc", "\n", {"abc\n", ""}},
        {"text without line feed grows the carry", "ab", "cd", {"", "abcd"}},
        {"two line feeds in a row", "", "\n\n", {"\n\n", ""}},
        {"carry goes in front of the first line only", "x", "1\n2\n3", {"2\nx1\n", "3"}},
        {"carriage return is an ordinary character", "", "a\rb\n\rc", {"a\rb\n", "\rc"}},
        {"lone carriage return does not end a line", "", "a\r", {"", "a\r"}},
        {"CR LF split between polls", "line\r", "\n", {"line\r\n", ""}},
        {"Latin-1 characters pass unchanged",
         "",
         latin1({0x80, 0xA0, 0xE9, 0xFF, 0x0A, 0x85}),
         {latin1({0x80, 0xA0, 0xE9, 0xFF, 0x0A}), latin1({0x85})}},
        {"every byte value survives in a line", "", bytes + "\n" + bytes, {bytes + "\n", bytes}},
        {"every byte value survives in the carry", bytes, "\n", {bytes + "\n", ""}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        const EncoderStep step = encoderStep(c.carry, c.read);
        EXPECT_EQ(step.block, c.expected.block);
        EXPECT_EQ(step.carry, c.expected.carry);
    }
}

TEST(EncoderStream, LineSplitOverThreePollsAppearsOnceWhole) {
    EncoderStream stream;
    EXPECT_EQ(stream.take("speed 12"), "");
    EXPECT_EQ(stream.take("34 mm/s"), "");
    EXPECT_EQ(stream.carry(), "speed 1234 mm/s");
    EXPECT_EQ(stream.take("\nnext"), "speed 1234 mm/s\n");
    EXPECT_EQ(stream.carry(), "next");
}

TEST(EncoderStream, ThousandsOfLinesInOneReadComeNewestFirst) {
    QString read;
    QString expected;
    for (int i = 0; i < 5000; ++i) {
        const QString line = QStringLiteral("count %1\r").arg(i);
        read += line + '\n';
        expected.prepend((i == 0 ? QStringLiteral("head ") : QString()) + line + '\n');
    }
    read += "tail";
    const EncoderStep step = encoderStep("head ", read);
    EXPECT_EQ(step.block, expected);
    EXPECT_EQ(step.carry, "tail");
}

// However the serial line cuts the stream into reads, the panel ends with the
// same text and the same carry.
TEST(EncoderStream, HowTheStreamIsCutDoesNotMatter) {
    QString stream;
    for (const Poll& p : kSixPolls)
        stream += QString::fromLatin1(p.read);
    stream += latin1({0xC4, 0x0D, 0x0A, 0x0A, 0xFF, 0x0D, 'z'});

    EncoderStream whole;
    const QString wholePanel = whole.take(stream);

    for (int cut : {1, 2, 3, 7}) {
        SCOPED_TRACE(testing::Message() << "reads of " << cut << " characters");
        EncoderStream pieces;
        QString panel;
        for (qsizetype at = 0; at < stream.size(); at += cut)
            panel = pieces.take(stream.mid(at, cut)) + panel;
        EXPECT_EQ(panel, wholePanel);
        EXPECT_EQ(pieces.carry(), whole.carry());
    }
}

} // namespace
} // namespace veltrane
