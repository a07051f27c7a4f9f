// When a request must wait for the line to go quiet: after the stops it
// went out with, anything the board may still send before it answers.
#include "wire/linestate.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

using veltrane::LineState;
using veltrane::Operation;

namespace {

// What happens to the line, in order.
struct Opened {};
struct Settled {
    bool quiet;
};
struct ReplyCame {};
using Event = std::variant<Opened, Operation, Settled, ReplyCame>;

struct Case {
    const char* name;
    std::vector<Event> events; // the last ones are the stops of the request asked about
    bool mustSettle;
};

const Case kCases[] = {
    {"A board never opened streams nothing", {Operation::ScanOff, Operation::EncoderOff}, false},
    // Left on by an earlier session: both streams may run until stopped.
    {"After opening, a request that stops both waits",
     {Opened{}, Operation::ScanOff, Operation::EncoderOff},
     true},
    {"After opening, Scan SPI On stops the encoder and waits for it",
     {Opened{}, Operation::EncoderOff},
     true},
    {"Once quiet, the next request goes at once",
     {Opened{}, Operation::ScanOff, Operation::EncoderOff, Settled{true}, Operation::ScanOff,
      Operation::EncoderOff},
     false},
    {"A line that never went quiet is waited for again",
     {Opened{}, Operation::ScanOff, Operation::EncoderOff, Settled{false}, Operation::ScanOff,
      Operation::EncoderOff},
     true},
    {"A reply asked for and not taken may still come",
     {Operation::ReadReg, Operation::ScanOff, Operation::EncoderOff},
     true},
    {"A reply taken leaves nothing on its way",
     {Operation::Frame, ReplyCame{}, Operation::ScanOff, Operation::EncoderOff},
     false},
    {"A register write may be answered: the next request waits for it",
     {Operation::WriteReg, Operation::ScanOff, Operation::EncoderOff},
     true},
    {"Continuous scanning stopped by the request is waited for",
     {Operation::ScanOn, Operation::ScanOff, Operation::EncoderOff},
     true},
    {"Encoder lines stopped by the request are waited for",
     {Operation::EncoderOn, Operation::ScanOff, Operation::EncoderOff},
     true},
    // Encoder On again while the lines stream: they go on, so no quiet comes.
    {"A stream the request leaves on is not waited for",
     {Operation::EncoderOn, Operation::ScanOff},
     false},
    {"Scan SPI Off alone, then Scan SPI On: the old records may still drain",
     {Operation::ScanOn, Operation::ScanOff, Operation::EncoderOff /* Scan SPI On's stop */},
     true},
    {"Records of a scan taken do not hold up the next",
     {Operation::SingleScan, ReplyCame{}, Operation::ScanOff, Operation::EncoderOff},
     false},
};

} // namespace

TEST(LineState, ARequestWaitsOnlyForWhatMayStillCome) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        LineState line;
        for (const Event& event : c.events) {
            if (std::holds_alternative<Opened>(event))
                line.opened();
            else if (const auto* op = std::get_if<Operation>(&event))
                line.sent(*op);
            else if (const auto* settled = std::get_if<Settled>(&event))
                line.settled(settled->quiet);
            else
                line.replyCame();
        }
        EXPECT_EQ(line.mustSettle(), c.mustSettle);
    }
}
