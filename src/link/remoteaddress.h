#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace veltrane {

// A serial line served over the network, as a device string names it:
//   rfc2217://HOST:PORT   telnet with the COM-PORT option (ser2net's
//                         "telnet(rfc2217)" accepter): the line is set up
//                         from here
//   tcp://HOST:PORT       raw bytes: the server's side is set up already
// HOST is a name, an IPv4 address or an IPv6 address in brackets ([::1]).
struct RemoteAddress {
    enum class Kind { Rfc2217, Tcp };

    Kind kind = Kind::Rfc2217;
    QString host; // without brackets
    std::uint16_t port = 0;

    // The address written back as a URL.
    QString url() const;

    friend bool operator==(const RemoteAddress&, const RemoteAddress&) = default;
};

// Whether a device string is meant as a network address (it starts with one
// of the schemes above), whether or not the rest is well formed.
bool isRemoteDevice(const QString& device);

// Whether a device string is written as an address rather than a path: a
// scheme and a colon followed by a slash ("foo://host:1", "rfc2217:/host:1"),
// or one of the schemes above with a colon however it goes on. Such a string
// that parseRemoteAddress() does not take is no port at all.
bool looksLikeAddress(const QString& device);

// Nothing when the text is not a well-formed address.
std::optional<RemoteAddress> parseRemoteAddress(const QString& text);

} // namespace veltrane
