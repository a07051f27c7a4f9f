#pragma once

#include <string>

namespace veltrane::sim {

// The board's end of the serial line: the master of a pseudo-terminal whose
// other end the console opens, or an existing serial device. Non-blocking,
// raw, 57600 baud 8N1.
class SerialEnd {
public:
    SerialEnd() = default;
    ~SerialEnd();
    SerialEnd(SerialEnd&& other) noexcept;
    SerialEnd& operator=(SerialEnd&& other) noexcept;
    SerialEnd(const SerialEnd&) = delete;
    SerialEnd& operator=(const SerialEnd&) = delete;

    // On failure the end is not open and `error` says why.
    static SerialEnd openPty(std::string& error);
    static SerialEnd openDevice(const std::string& path, std::string& error);

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool isPty() const { return pty_; }
    // The device the console opens (for --device, the one served).
    const std::string& consolePath() const { return path_; }

    // A pseudo-terminal whose console end nobody holds reports a hang-up;
    // this tells whether a peer holds it now. Always true for a device.
    bool peerPresent() const;
    // Readable once someone opens the console end (an inotify descriptor),
    // so that a peer is noticed even if it opens and closes between two
    // looks; -1 when there is none to watch.
    int openWatch() const { return watch_; }
    // Tells whether the console end has been opened since the last call.
    bool takeOpened();
    void stopWatching();
    // Watches for the next open of the console end (again, once a peer has gone).
    void watchOpens();
    // Throws away what was sent to the console end and not read there. A
    // pseudo-terminal keeps it for whoever opens the end next, where a serial
    // port loses it when it is closed.
    void discardUnread();

    void close();

private:
    int fd_ = -1;
    int watch_ = -1;
    bool pty_ = false;
    std::string path_;
};

} // namespace veltrane::sim
