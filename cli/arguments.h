#pragma once

#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <optional>

namespace veltrane::cli {

enum class Command { Ports, Read, Write, Scan, Frame, Encoder, Replay };
enum class ScanFormat { Report, Csv, Json };
enum class FrameFile { Png, Pgm };

// Where --port (or VELTRANE_PORT) points: one of the console's eight ports,
// a device path as given, or a port on another machine.
struct PortName {
    enum class Kind { Comm, Path, Remote };
    Kind kind = Kind::Path;
    int comm = 0; // 1 to 8 for Comm
    QString text; // as the user wrote it

    friend bool operator==(const PortName&, const PortName&) = default;
};

// Everything one run is asked to do, checked: every number in its range,
// every option one that goes with the command.
struct Invocation {
    Command command = Command::Ports;
    std::optional<PortName> port; // always there for commands that talk to the board
    int timeoutMs = 1000;         // the wait for each reply

    std::uint8_t address = 0; // read, write
    std::uint8_t value = 0;   // write
    bool hex = false;         // read
    bool verify = false;      // write

    ScanFormat format = ScanFormat::Report; // scan
    int count = 1;                          // scan, frame
    bool continuous = false;                // scan: --count given, the board's continuous mode
    bool follow = false;                    // scan, encoder: until interrupted

    QString output; // frame: empty prints the grey levels
    FrameFile file = FrameFile::Png;
    int scale = 1;
    bool stretch = false;

    int lines = 1; // encoder

    QString record;          // every command: record the session into this file
    QString recording;       // replay: the recording to send
    std::bitset<64> compare; // replay: the registers whose bytes are compared, by address
    double speed = 1;        // replay: the recorded delays over this
};

struct Parsed {
    enum class Outcome { Run, Help, Version, Usage };
    Outcome outcome = Outcome::Usage;
    Invocation invocation;
    QString message; // for Usage: what was wrong, one line
};

// Reads the command line (the program's name first, as main() has it);
// `envPort` is VELTRANE_PORT, taken when --port is not given. Nothing is
// opened or sent here.
Parsed parseArguments(const QStringList& arguments, const QString& envPort);

// The port a --port text names; nothing (a usage error) for "Comm0",
// "Comm9", the empty text, and a text that is meant as a network address
// (a scheme such as "http:/" or "rfc2217:") but is not a well-formed
// rfc2217://HOST:PORT or tcp://HOST:PORT.
std::optional<PortName> portName(const QString& text);

// The frame file a path asks for, by its extension (.png, .pgm, any case).
std::optional<FrameFile> frameFileOf(const QString& path);

// The n-th of several frame files: "f.png" becomes "f-001.png", "f-002.png"
// and so on (more digits past 999).
QString numberedPath(const QString& path, int n);

// What --help prints (cli/helptext.cpp).
QString helpText();

// The forms the parser takes, each as the help text shows it: "--port PORT",
// "--hex", ...; "read ADDR", "write ADDR VALUE", ...
QStringList optionForms();
QStringList commandForms();

} // namespace veltrane::cli
