/*
 * Checks the simulator's command line through parseOptions, which returns the options beside an
 * error text that is empty when the line is accepted. The tests go from an empty line, through a
 * table of accepted lines and a table of refused ones, to a comparison of the help text with the
 * parser's names. A new option therefore has to be known to the parser, optionNames() and
 * helpText() alike. The tables work as a pair: where a number has a limit, the last good value
 * stands in one and the first bad value in the other.
 */
#include "sim/options.h"

#include <gtest/gtest.h>

#include <functional>

namespace veltrane::sim {
namespace {

using namespace std::chrono_literals;
using Args = std::vector<std::string>;

TEST(SimOptions, DefaultsServeAPacedPtyAtTheUsualIntervals) {
    const ParsedOptions p = parseOptions({});
    // Stops the test on an error, as the settings below mean something only for an accepted line.
    ASSERT_EQ(p.error, "");
    const Options& o = p.options;
    EXPECT_TRUE(o.pace);
    EXPECT_TRUE(o.link.empty());
    EXPECT_TRUE(o.device.empty());
    EXPECT_FALSE(o.persist);
    EXPECT_EQ(o.latency, 0ms);
    EXPECT_FALSE(o.overrun);
    EXPECT_EQ(o.board.scanInterval, 10ms);
    EXPECT_EQ(o.board.encoderInterval, 50ms);
    EXPECT_FALSE(o.board.ackWrites);
    EXPECT_FALSE(o.board.silent);
    EXPECT_FALSE(o.board.encoderHighBytes);
    // The default is also the largest length --short-frames takes: 256 is accepted below and 257
    // refused.
    EXPECT_EQ(o.board.frameLength, 256u);
    EXPECT_EQ(o.board.garbageRate, 0.0);
    EXPECT_FALSE(o.board.hangupAfter);
    EXPECT_EQ(o.board.startStreaming, Stream::None);
    EXPECT_FALSE(o.stats);
    EXPECT_FALSE(o.help);
}

// Holds both spellings, "--name value" and "--name=value", and the edges of the ranges: 255 for
// the latency, 3600000 for the scan interval and 18446744073709551615 for the seed, the largest
// 64-bit value. One more than each is refused in the next test.
TEST(SimOptions, EachOptionSetsItsSetting) {
    struct Case {
        Args args;
        // A predicate for each row, since the settings differ in type and some rows check several
        // at once. Where a row asks for the default, as --latency=0 or --short-frames=256 does,
        // the predicate would hold without the option too, so the row shows only that the value is
        // accepted.
        std::function<bool(const Options&)> holds;
    };
    const Case cases[] = {
        {{"--link", "/tmp/board"}, [](const Options& o) { return o.link == "/tmp/board"; }},
        {{"--link=/tmp/b"}, [](const Options& o) { return o.link == "/tmp/b"; }},
        {{"--device", "/dev/ttyS0"}, [](const Options& o) { return o.device == "/dev/ttyS0"; }},
        {{"--no-pace"}, [](const Options& o) { return !o.pace; }},
        {{"--persist"}, [](const Options& o) { return o.persist; }},
        {{"--latency", "16"}, [](const Options& o) { return o.latency == 16ms; }},
        {{"--latency=0"}, [](const Options& o) { return o.latency == 0ms; }},
        {{"--overrun"}, [](const Options& o) { return o.overrun; }},
        {{"--latency", "255"}, [](const Options& o) { return o.latency == 255ms; }},
        {{"--seed", "18446744073709551615"},
         [](const Options& o) { return o.board.seed == UINT64_MAX; }},
        {{"--ack-writes"}, [](const Options& o) { return o.board.ackWrites; }},
        {{"--scan-interval", "0"}, [](const Options& o) { return o.board.scanInterval == 0ms; }},
        {{"--scan-interval=25"}, [](const Options& o) { return o.board.scanInterval == 25ms; }},
        {{"--encoder-interval", "7"},
         [](const Options& o) { return o.board.encoderInterval == 7ms; }},
        {{"--encoder-bytes", "high"}, [](const Options& o) { return o.board.encoderHighBytes; }},
        {{"--encoder-bytes", "ascii"}, [](const Options& o) { return !o.board.encoderHighBytes; }},
        {{"--silent"}, [](const Options& o) { return o.board.silent; }},
        {{"--start-streaming", "scan"},
         [](const Options& o) { return o.board.startStreaming == Stream::Scan; }},
        {{"--start-streaming=encoder"},
         [](const Options& o) { return o.board.startStreaming == Stream::Encoder; }},
        {{"--short-frames", "100"}, [](const Options& o) { return o.board.frameLength == 100; }},
        {{"--short-frames", "0"}, [](const Options& o) { return o.board.frameLength == 0; }},
        {{"--short-frames=256"}, [](const Options& o) { return o.board.frameLength == 256; }},
        {{"--scan-interval", "3600000"},
         [](const Options& o) { return o.board.scanInterval == 3600s; }},
        {{"--encoder-interval", "1"},
         [](const Options& o) { return o.board.encoderInterval == 1ms; }},
        {{"--garbage", "0"}, [](const Options& o) { return o.board.garbageRate == 0.0; }},
        {{"--version"}, [](const Options& o) { return o.version; }},
        {{"--garbage", "0.25"}, [](const Options& o) { return o.board.garbageRate == 0.25; }},
        {{"--garbage", "1"}, [](const Options& o) { return o.board.garbageRate == 1.0; }},
        {{"--hangup-after", "0"}, [](const Options& o) { return o.board.hangupAfter == 0u; }},
        {{"--hangup-after", "4096"}, [](const Options& o) { return o.board.hangupAfter == 4096u; }},
        {{"--stats"}, [](const Options& o) { return o.stats; }},
        {{"--help"}, [](const Options& o) { return o.help; }},
        {{"-h"}, [](const Options& o) { return o.help; }},
        {{"--no-pace", "--seed", "3", "--silent"},
         [](const Options& o) { return !o.pace && o.board.seed == 3 && o.board.silent; }},
        {{"--replay", "s.capture"},
         [](const Options& o) { return o.replay == "s.capture" && o.speed == 1.0; }},
        {{"--replay=s.capture", "--speed", "2.5", "--stats", "--latency", "16"},
         [](const Options& o) {
             // A replay goes together with --speed, --stats and --latency, but not with board
             // settings such as --seed. 2.5 has an exact binary form, so comparing with == is
             // sound.
             return o.replay == "s.capture" && o.speed == 2.5 && o.stats && o.latency == 16ms;
         }},
        {{"--speed", "0.1", "--replay", "s.capture"},
         [](const Options& o) { return o.speed == 0.1; }},
    };
    // The checks are EXPECTs, so one bad row does not hide those after it. Reading args[0] needs
    // each row to have at least one argument.
    for (const Case& c : cases) {
        const ParsedOptions p = parseOptions(c.args);
        EXPECT_EQ(p.error, "") << c.args[0];
        EXPECT_TRUE(c.holds(p.options)) << c.args[0];
    }
}

// Asks only that there is an error, not which one. Besides bad values, the rows hold rules between
// options: --device excludes --link and --persist, and --speed needs --replay. The "nan" rows
// matter because comparisons such as nan < 0 and nan > 1 are both false, so a range check written
// that way would let it through.
TEST(SimOptions, BadCommandLinesAreRefused) {
    const Args cases[] = {
        {"--bogus"},
        {"board"},
        {"--seed"},
        {"--seed", "-1"},
        {"--seed", "12x"},
        {"--scan-interval", "-5"},
        {"--scan-interval", "3600001"},
        {"--encoder-interval", "3600001"},
        {"--seed", "18446744073709551616"},
        {"--seed="},
        {"--encoder-interval", "0"},
        {"--encoder-bytes", "latin1"},
        {"--start-streaming", "frames"},
        {"--start-streaming", ""},
        {"--short-frames", "257"},
        {"--garbage", "1.5"},
        {"--garbage", "-0.1"},
        {"--garbage", "nan"},
        {"--garbage", ""},
        {"--hangup-after", "many"},
        {"--link", ""},
        {"--no-pace=1"},
        {"--help=yes"},
        {"--link"},
        {"--link", "/tmp/b", "--device", "/dev/ttyS0"},
        {"--persist", "--device", "/dev/ttyS0"},
        {"--persist=yes"},
        {"--overrun=1"},
        {"--latency", "256"},
        {"--latency", "-1"},
        {"--latency", "16ms"},
        // The board of a recording has no settings of its own.
        {"--speed", "2"},
        {"--replay"},
        {"--replay", ""},
        {"--replay", "s.capture", "--seed", "3"},
        {"--replay", "s.capture", "--persist"},
        {"--replay", "s.capture", "--start-streaming", "scan"},
        {"--garbage", "0.1", "--replay", "s.capture"},
        {"--replay", "s.capture", "--speed", "0"},
        {"--replay", "s.capture", "--speed", "-1"},
        {"--replay", "s.capture", "--speed", "nan"},
        {"--replay", "s.capture", "--speed", "1001"},
        {"--replay", "s.capture", "--speed", ".5"},
        {"--replay", "s.capture", "--speed", "2x"},
    };
    for (const Args& args : cases) {
        // Many rows begin with the same option, so the message shows the whole line rather than
        // its first argument.
        std::string shown;
        for (const auto& a : args)
            shown += a + " ";
        EXPECT_NE(parseOptions(args).error, "") << shown;
    }
}

// Compares in both directions: the parser's names are looked up in the help, then names are cut
// out of the help and given to the parser.
TEST(SimOptions, HelpAndParserKnowTheSameOptions) {
    const std::string help = helpText();
    for (const std::string& option : optionNames())
        EXPECT_NE(help.find(option), std::string::npos) << option << " is not in the help";
    // Every option the help names is one the parser takes.
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at)) {
        // A name ends at the first character that is neither a lowercase letter nor a hyphen, so
        // "--latency=16" would give "--latency". If the text ends with the name, end is npos:
        // substr then takes the rest, and the next find from npos ends the loop.
        const std::size_t end = help.find_first_not_of("abcdefghijklmnopqrstuvwxyz-", at + 2);
        const std::string option = help.substr(at, end - at);
        // An option given alone may still be refused for want of a value, as "--seed" is, so only
        // the "unknown option" error counts as a failure.
        EXPECT_EQ(parseOptions({option}).error.find("unknown option"), std::string::npos) << option;
        // Moves past this name before the next search, which would otherwise find the same one for
        // ever.
        at = end;
    }
}

} // namespace
} // namespace veltrane::sim
