#pragma once

// The line between the console and the board's end of a pseudo-terminal, as
// a whole-console test reaches it: the pseudo-terminal itself, or the same
// device served by a real ser2net on loopback, over RFC 2217 (the connector
// starts at 9600 baud, so only the console's negotiation can set 57600 8N1)
// or as raw TCP (a connector set to 57600n81). What holds on the direct line
// must hold on the other two; tests run once per line.

#include "tests/support/ser2netserver.h"

#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

namespace veltrane::test {

enum class LineKind { Direct, Rfc2217, Tcp };

// "direct", "rfc2217", "tcp": the last part of a test's name, which ctest's
// filters pick the line by.
std::string lineName(LineKind kind);

inline auto everyLine() {
    return ::testing::Values(LineKind::Direct, LineKind::Rfc2217, LineKind::Tcp);
}
inline auto remoteLines() {
    return ::testing::Values(LineKind::Rfc2217, LineKind::Tcp);
}
struct LineParamName {
    std::string operator()(const ::testing::TestParamInfo<LineKind>& info) const {
        return lineName(info.param);
    }
};

// The address of `host` and `port` as a remote line of `kind` names it.
QString lineUrl(LineKind kind, const QString& host, std::uint16_t port);

class BoardLine {
public:
    // Each of `ptys` (devices of a board's end) on a line of `kind`; a
    // remote line starts one ser2net serving them all.
    BoardLine(LineKind kind, const QStringList& ptys);
    BoardLine(const BoardLine&) = delete;
    BoardLine& operator=(const BoardLine&) = delete;

    // Every device is reachable (ser2net, where there is one, listens).
    bool isValid() const { return valid_; }
    LineKind kind() const { return kind_; }
    bool isRemote() const { return kind_ != LineKind::Direct; }
    // What Comm<N> maps to for the n-th pty: its path, or the URL.
    QString device(int n = 0) const { return devices_.value(n); }
    QStringList devices() const { return devices_; }

    // Ends the ser2net of a remote line, as a service stop ends it.
    void stopServer();

    // This line's kind of address for `host` and `port` (remote lines only).
    QString url(const QString& host, std::uint16_t port) const {
        return lineUrl(kind_, host, port);
    }

private:
    LineKind kind_;
    QStringList devices_;
    std::unique_ptr<Ser2netServer> server_;
    bool valid_ = false;
};

} // namespace veltrane::test
