#pragma once

#include <QByteArrayView>

namespace veltrane::cli {

enum class WriteResult {
    Ok,
    Closed, // the reader has gone (EPIPE): the end of a pipeline such as "| head"
    Failed, // anything else, such as a full disk
};

// Writes every byte to the descriptor straight away, so nothing waits in a
// buffer: a pipeline sees each record and line as soon as it is complete.
// SIGPIPE must be ignored for a closed pipe to come back as Closed.
WriteResult writeAll(int fd, QByteArrayView bytes);

} // namespace veltrane::cli
