#pragma once

#include "sim/board.h"

#include <string>
#include <vector>

namespace veltrane::sim {

// Everything the command line sets.
struct Options {
    BoardSettings board;
    bool pace = true;
    Nanos latency{0};     // an adapter's latency timer between the wire and the host; 0: none
    bool overrun = false; // lose what a host that does not read has no room for
    std::string link;     // symbolic link to the console's end, made and removed by us
    std::string device;   // serve this device instead of a pseudo-terminal
    bool persist = false; // outlive the sessions: serve the next open of the pty
    bool stats = false;   // print what was sent on standard error at exit
    std::string replay;   // be the board of this recording instead
    double speed = 1;     // the recording's delays over this
    bool help = false;
    bool version = false;
};

struct ParsedOptions {
    Options options;
    std::string error; // empty when the command line was understood
};

// Reads the arguments after the program name.
ParsedOptions parseOptions(const std::vector<std::string>& args);

// Every option the command line takes, as it is written.
std::vector<std::string> optionNames();

// The text of --help.
std::string helpText();

// The text of --version.
std::string versionText();

} // namespace veltrane::sim
