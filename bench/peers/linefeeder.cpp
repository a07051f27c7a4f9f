// line-feeder: a pseudo-terminal that plays a board streaming at the wire's
// speed, for comparing programs that show what it sends: text lines, or with
// --records the 15-byte register records of continuous scanning.
//
//   line-feeder [--seconds S] [--rate BYTES_PER_S] [--start-on HEX] [--records]
//
// Prints the device path of the terminal's reading end on its first line and
// waits. Streaming starts on SIGUSR1, or as soon as the program on the other
// end has written the bytes given by --start-on (the console's Encoder On
// writes 31 33, its Scan SPI On 31 36). Then it writes one unit at a time at
// the rate given (5760 B/s, what 57600 baud 8N1 carries), for S seconds:
// - lines of 34 bytes, "LINE nnnnnnnn" padded and ended with CR LF, numbered
//   from 1 so that a reader can count what it lost;
// - with --records, records of 15 bytes back to back, as a board scanning a
//   sensor that moves: record n carries n in its bytes 9 to 12 (least
//   significant first), its motion counts trace a circle that stops for a
//   while every 16 records (the Motion byte's bit 7 says which), and the
//   figures of the image change at every record.
// A second after the last unit it prints
//
//   done lines=N bytes=B unread=U seconds=T last=LINE...
//   done records=N bytes=B unread=U seconds=T last=HEX x=X y=Y
//
// where `unread` is what still waits in the terminal for the program to read,
// `last` the last line (without its CR LF) or the last record's 15 bytes in
// hex, and x, y the sums of all the motion counts sent; then it waits for
// SIGTERM, keeping the terminal open so that the program on the other end
// does not see a hang-up while it is looked at. Whatever the program writes
// is read and dropped.

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <string>
#include <string_view>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLineBytes = 34;
constexpr int kRecordBytes = 15;

volatile std::sig_atomic_t startAsked = 0;
volatile std::sig_atomic_t stopAsked = 0;

void onStart(int) {
    startAsked = 1;
}
void onStop(int) {
    stopAsked = 1;
}

struct Options {
    double seconds = 30;
    double rate = 5760;
    std::string startOn; // bytes, decoded from hex
    bool records = false;
};

bool parseHex(std::string_view hex, std::string& out) {
    if (hex.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        char* end = nullptr;
        const std::string pair(hex.substr(i, 2));
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0')
            return false;
        out += char(value);
    }
    return true;
}

bool parseOptions(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--records") {
            o.records = true;
            continue;
        }
        if (i + 1 >= argc)
            return false;
        const char* value = argv[++i];
        if (arg == "--seconds")
            o.seconds = std::atof(value);
        else if (arg == "--rate")
            o.rate = std::atof(value);
        else if (arg == "--start-on") {
            if (!parseHex(value, o.startOn))
                return false;
        } else
            return false;
    }
    return o.seconds > 0 && o.rate > 0;
}

// Line n: 32 characters of text, then CR LF.
std::string line(unsigned n) {
    char text[kLineBytes + 1];
    std::snprintf(text, sizeof text, "LINE %08u abcdefghijklmnopqr\r\n", n);
    return std::string(text, kLineBytes);
}

// The scan records of a sensor moving round a circle of 8000 counts' radius
// (80 track pixels at the console's first divisor), once in 6 s of moving,
// from the start position; it rests for the last four records of every 16.
class RecordSource {
public:
    std::string next() {
        ++n_;
        const bool moving = n_ % 16 < 12;
        if (moving)
            ++moved_;
        const double angle = 2 * std::numbers::pi * double(moved_) / kRecordsARound;
        const long x = std::lround(kRadius * std::cos(angle)) - kRadius;
        const long y = std::lround(kRadius * std::sin(angle));
        const auto dx = static_cast<std::uint8_t>(x - x_);
        const auto dy = static_cast<std::uint8_t>(y - y_);
        x_ = x;
        y_ = y;
        const std::uint8_t bytes[kRecordBytes] = {
            0x56,                               // Product_ID
            0x01,                               // Revision_ID
            std::uint8_t(moving ? 0x81 : 0x01), // Motion: 800 counts an inch, moved
            dx,                                 // Delta_X
            dy,                                 // Delta_y
            std::uint8_t(90 + n_ % 37),         // SQUAL
            std::uint8_t(60 + n_ % 23),         // Average_Pixel
            std::uint8_t(180 + n_ % 51),        // Maximum_Pixel
            0x01,                               // Configuration
            // Data_Out_L, Data_Out_H, Shutter_L, Shutter_H: the record's number
            std::uint8_t(n_), std::uint8_t(n_ >> 8), std::uint8_t(n_ >> 16), std::uint8_t(n_ >> 24),
            0x20, // Fram_Period_L
            0x4E, // Fram_Period_h
        };
        return std::string(reinterpret_cast<const char*>(bytes), kRecordBytes);
    }
    long x() const { return x_; }
    long y() const { return y_; }

private:
    static constexpr long kRadius = 8000;
    static constexpr double kRecordsARound = 6 * 384;
    std::uint32_t n_ = 0;
    std::uint32_t moved_ = 0;
    long x_ = 0;
    long y_ = 0;
};

std::string hex(const std::string& bytes) {
    std::string out;
    char pair[3];
    for (const char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", static_cast<unsigned char>(c));
        out += pair;
    }
    return out;
}

// Reads and drops what the program wrote; keeps the last bytes seen so that
// a start sequence split over two reads is still found.
bool drain(int master, std::string& heard, const std::string& startOn) {
    char buffer[256];
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0)
            break;
        heard.append(buffer, std::size_t(n));
    }
    const bool found = !startOn.empty() && heard.find(startOn) != std::string::npos;
    if (heard.size() > 64)
        heard.erase(0, heard.size() - 64);
    return found;
}

double since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parseOptions(argc, argv, o)) {
        std::fputs("usage: line-feeder [--seconds S] [--rate BYTES_PER_S] [--start-on HEX] "
                   "[--records]\n",
                   stderr);
        return 2;
    }
    std::signal(SIGUSR1, onStart);
    std::signal(SIGTERM, onStop);
    std::signal(SIGINT, onStop);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("line-feeder: pseudo-terminal");
        return 1;
    }
    const char* device = ptsname(master);
    // Our own descriptor on the reading end: it makes the terminal raw before
    // the program opens it (no echo back into our side), keeps it from
    // hanging up between the program's open and close, and counts what is
    // left unread.
    const int slave = open(device, O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios raw{};
    if (slave < 0 || tcgetattr(slave, &raw) != 0) {
        std::perror("line-feeder: terminal");
        return 1;
    }
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    std::printf("%s\n", device);
    std::fflush(stdout);

    std::string heard;
    while (!startAsked && !stopAsked) {
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 20);
        if (drain(master, heard, o.startOn))
            break;
    }
    if (stopAsked)
        return 0;
    std::printf("streaming\n");
    std::fflush(stdout);

    // Unit n goes out when the wire would have carried the units before it.
    const int unitBytes = o.records ? kRecordBytes : kLineBytes;
    const double perLine = unitBytes / o.rate;
    RecordSource records;
    const auto start = Clock::now();
    unsigned sent = 0;
    std::string pending;
    std::string last;
    while (!stopAsked) {
        const double now = since(start);
        // A program that stopped reading leaves the terminal full: give up
        // on what it would not take.
        if (now >= o.seconds + 10)
            break;
        if (pending.empty()) {
            if (now >= o.seconds)
                break;
            if (now >= sent * perLine) {
                last = o.records ? records.next() : line(sent + 1);
                pending = last;
                ++sent;
            }
        }
        if (!pending.empty()) {
            const ssize_t n = write(master, pending.data(), pending.size());
            if (n > 0)
                pending.erase(0, std::size_t(n));
            else if (n < 0 && errno != EAGAIN && errno != EINTR) {
                std::perror("line-feeder: write");
                return 1;
            }
        }
        drain(master, heard, {});
        // Sleep until the next line is due, or until the terminal has room.
        const double wait = pending.empty() ? sent * perLine - since(start) : 0.002;
        pollfd p{master, short(pending.empty() ? POLLIN : POLLIN | POLLOUT), 0};
        poll(&p, 1, std::max(0, int(wait * 1000)));
    }
    const double seconds = since(start);

    // A second for the program to read what the last poll would find.
    const auto settle = Clock::now();
    while (!stopAsked && since(settle) < 1.0) {
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 50);
        drain(master, heard, {});
    }
    int unread = 0;
    ioctl(slave, FIONREAD, &unread);
    // What could not be written at all counts as unread too.
    unread += int(pending.size());
    const unsigned long bytes = static_cast<unsigned long>(sent) * unsigned(unitBytes);
    if (o.records) {
        std::printf("done records=%u bytes=%lu unread=%d seconds=%.3f last=%s x=%ld y=%ld\n", sent,
                    bytes, unread, seconds, hex(last).c_str(), records.x(), records.y());
    } else {
        last.resize(last.size() >= 2 ? last.size() - 2 : 0);
        std::printf("done lines=%u bytes=%lu unread=%d seconds=%.3f last=%s\n", sent, bytes, unread,
                    seconds, last.c_str());
    }
    std::fflush(stdout);

    while (!stopAsked) {
        pollfd p{master, POLLIN, 0};
        poll(&p, 1, 100);
        drain(master, heard, {});
    }
    close(slave);
    close(master);
    return 0;
}
