#pragma once

#include <functional>

class QObject;

namespace veltrane::cli {

// SIGINT and SIGTERM come into the event loop: `handler` runs there, between
// other events, never inside the signal handler. SIGPIPE is ignored, so a
// reader that has gone shows as EPIPE on the write. Once per process.
bool deliverTerminationSignals(QObject* context, std::function<void()> handler);

} // namespace veltrane::cli
