/*
 * Turns a termination signal into a byte on a socket pair, whose other end wakes a notifier in the
 * event loop to run the handler.
 */
#include "cli/signalpipe.h"

#include <QObject>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace veltrane::cli {

namespace {

int signalPipe[2] = {-1, -1};

// Does nothing but write(), which is async-signal-safe.
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const auto n = ::write(signalPipe[1], &byte, 1);
}

} // namespace

bool deliverTerminationSignals(QObject* context, std::function<void()> handler) {
    ::signal(SIGPIPE, SIG_IGN);
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context,
                     [handler = std::move(handler)] {
                         // Takes one byte per wake-up, so two waiting bytes run the handler twice.
                         char byte = 0;
                         [[maybe_unused]] const auto n = ::read(signalPipe[0], &byte, 1);
                         handler();
                     });
    // Installed last, so that the socket pair exists before onTerminate can write to it.
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    return true;
}

} // namespace veltrane::cli
