#pragma once

// The board's line as a benchmark reaches it: the pseudo-terminal itself, or
// the same device served by a real ser2net on loopback over RFC 2217 (the
// connector starts at 9600 baud, so only the control's negotiation sets
// 57600 8N1) or as raw TCP (a connector set to 57600n81).

#include "tests/support/ser2netserver.h"

#include <QString>

namespace veltrane::bench {

enum ServedLine { kDirect = 0, kRfc2217 = 1, kTcp = 2 };

// The device string of `pty`, served as `line` asks (through `server`).
inline QString deviceFor(ServedLine line, const QString& pty, test::Ser2netServer& server) {
    switch (line) {
    case kDirect:
        return pty;
    case kRfc2217:
        return test::Ser2netServer::url("rfc2217",
                                        server.addRfc2217(pty, QStringLiteral("9600n81")));
    case kTcp:
        return test::Ser2netServer::url("tcp", server.addRaw(pty, QStringLiteral("57600n81")));
    }
    return {};
}

} // namespace veltrane::bench
