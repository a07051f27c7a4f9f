// veltrane-board: the sensor board on a serial line, for trying the console
// without the hardware. See --help.

#include "sim/boardloop.h"
#include "sim/options.h"
#include "sim/serialend.h"
#include "wire/capture.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using veltrane::sim::SerialEnd;

// The link may be left from a board that was killed; a stale link is
// replaced, anything else at that path is not ours to remove.
bool makeLink(const std::string& link, const std::string& target) {
    struct stat st {};
    if (::lstat(link.c_str(), &st) == 0) {
        if (!S_ISLNK(st.st_mode)) {
            std::fprintf(stderr, "veltrane-board: %s exists and is not a symbolic link\n",
                         link.c_str());
            return false;
        }
        ::unlink(link.c_str());
    }
    if (::symlink(target.c_str(), link.c_str()) != 0) {
        std::fprintf(stderr, "veltrane-board: cannot link %s: %s\n", link.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}

void removeLink(const std::string& link, const std::string& target) {
    char buffer[4096];
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
    // Only our own link: another board may have taken the name meanwhile.
    if (n > 0 && std::string(buffer, static_cast<std::size_t>(n)) == target)
        ::unlink(link.c_str());
}

std::optional<veltrane::capture::Capture> readRecording(const std::string& path,
                                                        std::string& problem) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        problem = "cannot read " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    const veltrane::capture::ParseResult read = veltrane::capture::parseCapture(text);
    if (!read.ok()) {
        problem = path + ":" + std::to_string(read.errorLine) + ": " + read.error;
        return std::nullopt;
    }
    return read.capture;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed =
        veltrane::sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!parsed.error.empty()) {
        std::fprintf(stderr, "veltrane-board: %s (see 'veltrane-board --help')\n",
                     parsed.error.c_str());
        return 2;
    }
    const auto& options = parsed.options;
    if (options.help) {
        std::fputs(veltrane::sim::helpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(veltrane::sim::versionText().c_str(), stdout);
        return 0;
    }

    // The recording is read whole before the line opens: a file that is no
    // recording is said at once.
    std::optional<veltrane::capture::Capture> recording;
    if (!options.replay.empty()) {
        std::string problem;
        recording = readRecording(options.replay, problem);
        if (!recording) {
            std::fprintf(stderr, "veltrane-board: %s\n", problem.c_str());
            return 1;
        }
        if (!recording->complete())
            std::fprintf(stderr,
                         "veltrane-board: %s was cut short (it has no end line): replaying what "
                         "it holds\n",
                         options.replay.c_str());
    }

    // The signals that end the board arrive as readable data in the poll
    // loop, never as handlers in the middle of a write.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    sigaddset(&endSignals, SIGHUP);
    sigprocmask(SIG_BLOCK, &endSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    const int signalFd = ::signalfd(-1, &endSignals, SFD_CLOEXEC | SFD_NONBLOCK);
    if (signalFd < 0) {
        std::fprintf(stderr, "veltrane-board: signalfd: %s\n", std::strerror(errno));
        return 1;
    }

    std::string error;
    SerialEnd end = options.device.empty() ? SerialEnd::openPty(error)
                                           : SerialEnd::openDevice(options.device, error);
    if (!end.isOpen()) {
        std::fprintf(stderr, "veltrane-board: %s\n", error.c_str());
        return 1;
    }
    const std::string device = end.consolePath();
    if (!options.link.empty() && !makeLink(options.link, device))
        return 1;
    std::printf("%s\n", device.c_str());
    std::fflush(stdout);

    const int status =
        veltrane::sim::runBoard(end, options, signalFd, recording ? &*recording : nullptr);

    if (!options.link.empty())
        removeLink(options.link, device);
    ::close(signalFd);
    return status;
}
