/*
 * Feeds chunks of bytes to EncoderLines and checks which lines come out and when. take() returns
 * the lines that a chunk completes and carries the unfinished rest into the next call; finish()
 * gives out that rest as a last line. One test runs a table of chunk sequences through a fresh
 * stream each, the other sends one long line through a single stream, cut at each possible place.
 */
#include "encoder/lineoutput.h"

#include <QList>

#include <gtest/gtest.h>

#include <vector>

namespace veltrane {
namespace {

using Lines = std::vector<QByteArray>;

TEST(EncoderLines, GivesCompletedLinesOldestFirstEachEndedByOneLineFeed) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        Lines lines;
        QByteArray left; // what finish() gives afterwards
    };
    const Case cases[] = {
        {"CR LF becomes LF", {"A\r\nB\r\n"}, {"A\n", "B\n"}, ""},
        {"a lone LF stays", {"A\nB\n"}, {"A\n", "B\n"}, ""},
        {"an empty line stays empty", {"A\n\n\r\nB\n"}, {"A\n", "\n", "\n", "B\n"}, ""},
        {"a CR inside a line stays", {"A\rB\r\n"}, {"A\rB\n"}, ""},
        {"two CRs before LF: only the last goes", {"A\r\r\n"}, {"A\r\n"}, ""},
        {"a line over three reads", {"EN", "C 1", "\r\n"}, {"ENC 1\n"}, ""},
        {"CR and LF in different reads", {"A\r", "\nB"}, {"A\n"}, "B\n"},
        {"an unfinished line waits", {"A\nB"}, {"A\n"}, "B\n"},
        {"an unfinished line ending in CR", {"A\r"}, {}, "A\n"},
        {"nothing", {""}, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncoderLines stream;
        Lines got;
        for (const QByteArray& read : c.reads)
            for (QByteArray& line : stream.take(read))
                got.push_back(std::move(line));
        EXPECT_EQ(got, c.lines);
        // This has to come before finish(), which takes the carry away. After "A\r" and "\nB" the
        // carry is B, so finish() gives "B\n".
        EXPECT_EQ(stream.partialSize() > 0, !c.left.isEmpty());
        EXPECT_EQ(stream.finish(), c.left);
        EXPECT_EQ(stream.finish(), QByteArray()) << "finish() empties the carry";
    }
}

TEST(EncoderLines, PassesEveryOtherByteUnchangedHighBytesAndNulsIncluded) {
    QByteArray line;
    for (int b = 0; b < 256; ++b)
        if (b != '\n' && b != '\r')
            line += static_cast<char>(b);
    // One stream serves all the cuts, so bytes left over from one round would spoil the next.
    EncoderLines stream;
    // Split at every point: the same one line comes out.
    for (qsizetype cut = 0; cut <= line.size(); ++cut) {
        Lines got = stream.take(line.left(cut));
        Lines more = stream.take(line.mid(cut) + "\r\n");
        got.insert(got.end(), more.begin(), more.end());
        ASSERT_EQ(got, Lines{line + '\n'}) << "cut at " << cut;
    }
}

} // namespace
} // namespace veltrane
