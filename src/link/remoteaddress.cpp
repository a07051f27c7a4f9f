/*
 * Reads and writes the network form of a port. Two loose tests look only at how a string starts,
 * while parseRemoteAddress() checks all of it and gives an address or nothing. The checks work on
 * the text alone and open no connection. An address that was parsed can be written back by url()
 * and parsed again to an equal one.
 */
#include "link/remoteaddress.h"

#include <QHostAddress>

namespace veltrane {

namespace {

const QString kRfc2217Scheme = QStringLiteral("rfc2217://");
const QString kTcpScheme = QStringLiteral("tcp://");

// Letters, digits, '-', '_' and '.': a host name or a dotted IPv4 address.
bool isHostName(const QString& host) {
    // A DNS name is at most 253 characters long when written out. A dot at the start or two in a
    // row would make an empty label; a single dot at the end passes.
    if (host.isEmpty() || host.size() > 253 || host.startsWith(u'.') || host.contains(u".."))
        return false;
    for (const QChar c : host) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                        (u >= '0' && u <= '9') || u == '-' || u == '_' || u == '.';
        if (!ok)
            return false;
    }
    return true;
}

std::optional<std::uint16_t> parsePort(const QString& text) {
    // Five digits at most keep the value below 100000, so the int cannot overflow before the range
    // check. "00080" gives 80, while "0" and "65536" are refused.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(port);
}

} // namespace

QString RemoteAddress::url() const {
    const QString scheme = kind == Kind::Rfc2217 ? kRfc2217Scheme : kTcpScheme;
    // In a parsed address only an IPv6 host can hold a colon, since isHostName() refuses it, so a
    // colon means the brackets must be put back.
    const QString shownHost = host.contains(u':') ? u'[' + host + u']' : host;
    return scheme + shownHost + u':' + QString::number(port);
}

bool isRemoteDevice(const QString& device) {
    return device.startsWith(kRfc2217Scheme, Qt::CaseInsensitive) ||
           device.startsWith(kTcpScheme, Qt::CaseInsensitive);
}

bool looksLikeAddress(const QString& device) {
    for (const QString& scheme : {QStringLiteral("rfc2217:"), QStringLiteral("tcp:")})
        if (device.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    // A scheme: a letter, then letters, digits, '+', '-' or '.'.
    qsizetype i = 0;
    while (i < device.size()) {
        const char16_t u = device.at(i).unicode();
        const bool letter = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
        const bool more = letter || (u >= '0' && u <= '9') || u == '+' || u == '-' || u == '.';
        if (i == 0 ? !letter : !more)
            break;
        ++i;
    }
    return i > 0 && device.mid(i).startsWith(QStringLiteral(":/"));
}

std::optional<RemoteAddress> parseRemoteAddress(const QString& text) {
    RemoteAddress address;
    QString rest;
    if (text.startsWith(kRfc2217Scheme, Qt::CaseInsensitive)) {
        address.kind = RemoteAddress::Kind::Rfc2217;
        rest = text.mid(kRfc2217Scheme.size());
    } else if (text.startsWith(kTcpScheme, Qt::CaseInsensitive)) {
        address.kind = RemoteAddress::Kind::Tcp;
        rest = text.mid(kTcpScheme.size());
    } else {
        return std::nullopt;
    }
    // A trailing slash is what many write after a URL's authority.
    if (rest.endsWith(u'/'))
        rest.chop(1);

    // The last colon is the one before the port, as an IPv6 host has its own: "[::1]:4000" splits
    // into "[::1]" and "4000". With the port left out, "[::1]" splits inside the brackets and "1]"
    // fails as a port.
    const qsizetype colon = rest.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    const std::optional<std::uint16_t> port = parsePort(rest.mid(colon + 1));
    if (!port)
        return std::nullopt;
    address.port = *port;

    QString host = rest.left(colon);
    if (host.startsWith(u'[') && host.endsWith(u']')) {
        host = host.mid(1, host.size() - 2);
        QHostAddress v6;
        if (!v6.setAddress(host) || v6.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
    } else if (!isHostName(host)) {
        return std::nullopt;
    }
    address.host = host;
    return address;
}

} // namespace veltrane
