#pragma once

#include <functional>

class QObject;

namespace veltrane {

// The first SIGINT or SIGTERM runs `handler` in the event loop, between
// other events, never inside the signal handler: a program then ends the
// ordinary way, the board told to stop before the line is closed, wherever
// the signal found it. Later signals change nothing. Once per process;
// false when the signals could not be taken.
bool onTerminationSignal(QObject* context, std::function<void()> handler);

} // namespace veltrane
