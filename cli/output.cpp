/*
 * Repeats write() until all bytes are out, going on after a short write from where it stopped, and
 * turns an error that ends the loop into Closed or Failed.
 */
#include "cli/output.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace veltrane::cli {

WriteResult writeAll(int fd, QByteArrayView bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n =
            ::write(fd, bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n >= 0) {
            done += n;
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A descriptor left non-blocking by whoever started us.
            pollfd out{fd, POLLOUT, 0};
            ::poll(&out, 1, -1);
            // The poll's result is not needed: the retried write reports any lasting error.
            continue;
        }
        return errno == EPIPE ? WriteResult::Closed : WriteResult::Failed;
    }
    return WriteResult::Ok;
}

} // namespace veltrane::cli
