#pragma once

#include "tests/sim/bytes.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::test {

constexpr std::uint8_t kProductId = 0x56; // what the simulated sensor reports
constexpr std::uint8_t kRevisionId = 0x11;

// Where whole records begin in `got`: the first place from which every 15th
// byte starts a record of the simulated sensor; npos if there is none.
std::size_t recordsStart(const Bytes& got);

// The simulator as a child process, for tests that talk to it as an
// outside peer would: no Qt, just fork, a pipe for its first line, signals.
class BoardProcess {
public:
    explicit BoardProcess(const std::vector<std::string>& args);
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // The first line of its output: the console end's device path.
    const std::string& device() const { return device_; }
    bool running();
    void signal(int sig);
    // Its exit status once it has exited within `ms`; -1 for death by a signal.
    std::optional<int> waitExit(int ms);
    // What it wrote on standard error, once it has exited.
    std::string errors();

private:
    int pid_ = -1;
    int out_ = -1;
    int err_ = -1;
    std::optional<int> status_;
    std::string device_;
};

// Runs the simulator to its end and gives its exit status and output.
struct Finished {
    int status = -1;
    std::string output;
};
Finished runToEnd(const std::vector<std::string>& args, int ms = 5000);

// One read of the console's side: what it gave, and when.
struct Arrival {
    std::chrono::steady_clock::time_point at;
    Bytes bytes;
};

// The console's side of the line: the device opened raw, as a serial
// terminal would, with reads that wait at most a given time.
class RawPeer {
public:
    explicit RawPeer(const std::string& device);
    // Takes over an already open descriptor (the master of a test's own pty).
    static RawPeer adopt(int fd);
    ~RawPeer();
    RawPeer(RawPeer&& other) noexcept;
    RawPeer(const RawPeer&) = delete;
    RawPeer& operator=(const RawPeer&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    void write(const Bytes& bytes);
    void write(const std::string& text) { write(Bytes(text.begin(), text.end())); }
    // Reads until `count` bytes have come or `ms` have passed.
    Bytes readExactly(std::size_t count, int ms = 3000);
    // Reads until a line feed has come or `ms` have passed.
    Bytes readLine(int ms = 3000);
    // Reads whatever comes within `ms`.
    Bytes readFor(int ms);
    // The same, read by read as the line hands it over.
    std::vector<Arrival> readArrivals(int ms);
    // Whether the other side has hung up (a read fails or ends).
    bool hungUp() const { return hungUp_; }
    void close();

private:
    RawPeer() = default;
    // One read of what is there, waiting at most `ms` for something.
    void readSome(Bytes& into, int ms);

    int fd_ = -1;
    bool hungUp_ = false;
};

// The board and a peer on the device it names.
struct Connected {
    BoardProcess board;
    RawPeer peer;
    explicit Connected(const std::vector<std::string>& args) : board(args), peer(board.device()) {}
};

} // namespace veltrane::test
