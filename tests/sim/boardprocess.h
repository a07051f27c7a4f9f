#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veltrane::test {

using Bytes = std::vector<std::uint8_t>;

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

private:
    int pid_ = -1;
    int out_ = -1;
    std::optional<int> status_;
    std::string device_;
};

// Runs the simulator to its end and gives its exit status and output.
struct Finished {
    int status = -1;
    std::string output;
};
Finished runToEnd(const std::vector<std::string>& args, int ms = 5000);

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

} // namespace veltrane::test
