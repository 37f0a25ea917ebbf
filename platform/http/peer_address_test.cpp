// Which peers count as public hosts: every non-public range of both families, the IPv4
// forms inside IPv6, the loopback port of the tests and the text of an address.
#include "platform/http/peer_address.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

namespace {

// sockaddr_storage is large and aligned enough for either family, so one Peer holds an IPv4 or an
// IPv6 address; length records which struct was filled.
struct Peer {
    sockaddr_storage storage{};
    socklen_t length = 0;
    const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&storage); }
};

// Tries the text as IPv4 first, then IPv6; text that is neither fails the test and gives a peer of
// length 0.
Peer MakePeer(const char* text, int port = 80)
{
    Peer peer;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&peer.storage);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer.storage);
    if (::inet_pton(AF_INET, text, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        // The port is stored in network order, as the code under test reads it back with ntohs.
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        peer.length = sizeof(sockaddr_in);
    } else if (::inet_pton(AF_INET6, text, &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        peer.length = sizeof(sockaddr_in6);
    } else {
        ADD_FAILURE() << "not an address: " << text;
    }
    return peer;
}

TEST(PeerAddress, OnlyPublicAddressesArePublic)
{
    struct Case {
        const char* address;
        bool isPublic;
    };
    const Case cases[] = {
        // Public hosts of both families, and the edges just outside each range.
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"1.0.0.0", true},
        {"9.255.255.255", true},
        {"11.0.0.0", true},
        {"100.63.255.255", true},
        {"100.128.0.0", true},
        {"126.255.255.255", true},
        {"128.0.0.0", true},
        {"169.253.255.255", true},
        {"172.15.255.255", true},
        {"172.32.0.0", true},
        {"192.167.255.255", true},
        {"192.169.0.0", true},
        {"223.255.255.255", true},
        {"2606:2800:220:1:248:1893:25c8:1946", true},
        {"2001:4860:4860::8888", true},
        {"::ffff:93.184.216.34", true},
        // Loopback.
        {"127.0.0.1", false},
        {"127.255.255.254", false},
        {"::1", false},
        // Private: RFC 1918, carrier-grade NAT, unique local, site-local.
        {"10.0.0.1", false},
        {"10.255.255.255", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.1.1", false},
        {"100.64.0.1", false},
        {"100.127.255.255", false},
        {"fc00::1", false},
        {"fd12:3456:789a::1", false},
        {"fec0::1", false},
        // Link-local, multicast, unspecified, "this network", broadcast.
        {"169.254.169.254", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"224.0.0.1", false},
        {"239.255.255.250", false},
        {"ff02::1", false},
        {"0.0.0.0", false},
        {"0.1.2.3", false},
        {"::", false},
        {"255.255.255.255", false},
        // The IPv4-mapped forms of the non-public ranges.
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.1.2.3", false},
        {"::ffff:192.168.0.1", false},
        {"::ffff:169.254.169.254", false},
        {"::ffff:0.0.0.0", false},
    };
    for (const Case& c : cases) {
        const Peer peer = MakePeer(c.address);
        // The address text is the failure message, so a failing row names itself.
        EXPECT_EQ(IsPublicAddress(peer.get(), peer.length), c.isPublic) << c.address;
    }
    {
        sockaddr other{};
        other.sa_family = AF_UNIX;
        // A full-size sockaddr of family AF_UNIX is neither IPv4 nor IPv6 and must be non-public.
        EXPECT_FALSE(IsPublicAddress(&other, sizeof other)) << "neither IPv4 nor IPv6";
        const Peer cut = MakePeer("93.184.216.34");
        // One byte short of sockaddr_in fails the length check, so even a public address is
        // refused.
        EXPECT_FALSE(IsPublicAddress(cut.get(), cut.length - 1)) << "a cut address";
    }
}

TEST(PeerAddress, TheLoopbackPortAndTheTextOfAnAddress)
{
    struct Case {
        const char* address;
        int port;
        bool loopbackWithPort;  // with port 8080
        const char* text;
    };
    const Case cases[] = {
        {"127.0.0.1", 8080, true, "127.0.0.1"},
        {"127.0.0.2", 8080, true, "127.0.0.2"},
        {"::1", 8080, true, "::1"},
        {"::ffff:127.0.0.1", 8080, true, "::ffff:127.0.0.1"},
        {"127.0.0.1", 8081, false, "127.0.0.1"},
        {"10.0.0.1", 8080, false, "10.0.0.1"},
        {"2001:db8::1", 8080, false, "2001:db8::1"},
    };
    for (const Case& c : cases) {
        const Peer peer = MakePeer(c.address, c.port);
        // The port checked is always 8080; c.port only sets the peer's own port.
        EXPECT_EQ(IsLoopbackAddressWithPort(peer.get(), peer.length, 8080), c.loopbackWithPort) << c.address;
        EXPECT_EQ(AddressText(peer.get(), peer.length), c.text);
    }
}

}  // namespace
