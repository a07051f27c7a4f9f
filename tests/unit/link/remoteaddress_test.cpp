// Device strings that name a serial line on another machine.
#include "link/remoteaddress.h"

#include <gtest/gtest.h>

using veltrane::isRemoteDevice;
using veltrane::looksLikeAddress;
using veltrane::parseRemoteAddress;
using veltrane::RemoteAddress;
using Kind = RemoteAddress::Kind;

TEST(RemoteAddress, WellFormedAddresses) {
    struct Case {
        const char* text;
        Kind kind;
        const char* host;
        int port;
        const char* url;
    };
    // `host` is held without the brackets of an IPv6 address, and url() puts them back. url() also
    // gives one normal form: the scheme in lower case and no closing slash. Ports 1 and 65535 are
    // the ends of the accepted range.
    const Case cases[] = {
        {"rfc2217://labhost:3001", Kind::Rfc2217, "labhost", 3001, "rfc2217://labhost:3001"},
        {"tcp://192.168.1.20:4000", Kind::Tcp, "192.168.1.20", 4000, "tcp://192.168.1.20:4000"},
        {"rfc2217://[::1]:2217", Kind::Rfc2217, "::1", 2217, "rfc2217://[::1]:2217"},
        {"tcp://[fe80::1:2]:1", Kind::Tcp, "fe80::1:2", 1, "tcp://[fe80::1:2]:1"},
        {"RFC2217://rack-3.lab.example:65535/", Kind::Rfc2217, "rack-3.lab.example", 65535,
         "rfc2217://rack-3.lab.example:65535"},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(isRemoteDevice(c.text)) << c.text;
        const auto address = parseRemoteAddress(c.text);
        // This has to stop the test, because the checks after it read through `address`.
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(address->kind, c.kind) << c.text;
        EXPECT_EQ(address->host, c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
        EXPECT_EQ(address->url(), c.url) << c.text;
    }
}

TEST(RemoteAddress, MalformedAddressesAreRefusedButStillMeantAsRemote) {
    // isRemoteDevice() goes by the scheme alone, so a mistyped address is still reported as an
    // address and not as a missing file. Parsing is strict: an IPv6 host needs its brackets,
    // brackets hold nothing else, and the port is digits only, so "+3001" is refused.
    for (const char* text :
         {"rfc2217://", "rfc2217://labhost", "rfc2217://labhost:", "rfc2217://:3001",
          "rfc2217://labhost:0", "rfc2217://labhost:65536", "rfc2217://labhost:30x1",
          "tcp://::1:2000", "tcp://[::1:2000", "tcp://[labhost]:2000", "tcp://user@labhost:2000",
          "tcp://labhost:2000/path", "tcp://lab host:2000", "rfc2217://labhost:+3001"}) {
        EXPECT_TRUE(isRemoteDevice(text)) << text;
        EXPECT_FALSE(parseRemoteAddress(text)) << text;
    }
}

// Written as an address, but not one of ours: no port at all, rather than a
// device path that is not present.
TEST(RemoteAddress, WhatIsWrittenAsAnAddressIsNoPath) {
    // With "rfc2217:" or "tcp:" the slashes may be wrong or absent; the other schemes here have
    // "://".
    for (const char* text :
         {"socket://labhost:3001", "telnet://labhost:23", "rfc2217:/labhost:1", "rfc2217:labhost:1",
          "TCP:labhost:1", "rfc2217://labhost", "x+y.z-1://a"})
        EXPECT_TRUE(looksLikeAddress(text)) << text;
    // A colon alone is not enough, as "board:1" shows, and a scheme cannot start with a digit.
    for (const char* text :
         {"/dev/ttyUSB0", "/dev/pts/3", "COM3", "./rfc2217://x:1", "board:1", "1tcp://x:1", ""})
        EXPECT_FALSE(looksLikeAddress(text)) << text;
}

TEST(RemoteAddress, DevicePathsAreNotRemote) {
    for (const char* text : {"/dev/ttyUSB0", "/dev/pts/3", "COM3", "socket://labhost:3001",
                             "telnet://labhost:23", "./rfc2217://x:1"}) {
        EXPECT_FALSE(isRemoteDevice(text)) << text;
        EXPECT_FALSE(parseRemoteAddress(text)) << text;
    }
}
