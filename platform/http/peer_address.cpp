#include "platform/http/peer_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>
#include <cstring>
#include <optional>

namespace {

struct Ipv4Range {
    std::uint32_t network;
    int prefix;
};

// Builds a host-order value: Dotted(10, 0, 0, 0) is 0x0A000000.
constexpr std::uint32_t Dotted(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d)
{
    return a << 24 | b << 16 | c << 8 | d;
}

// Each network must have zero bits below its prefix, because InRange compares the masked address
// to it exactly.
constexpr Ipv4Range kNonPublicIpv4[] = {
    {Dotted(0, 0, 0, 0), 8},        // "this network", the unspecified address among them
    {Dotted(10, 0, 0, 0), 8},       // private
    {Dotted(100, 64, 0, 0), 10},    // carrier-grade NAT
    {Dotted(127, 0, 0, 0), 8},      // loopback
    {Dotted(169, 254, 0, 0), 16},   // link-local
    {Dotted(172, 16, 0, 0), 12},    // private
    {Dotted(192, 168, 0, 0), 16},   // private
    {Dotted(224, 0, 0, 0), 4},      // multicast
    {Dotted(255, 255, 255, 255), 32},  // broadcast
};

bool InRange(std::uint32_t address, const Ipv4Range& range)
{
    const std::uint32_t mask = range.prefix == 0 ? 0 : ~std::uint32_t{0} << (32 - range.prefix);
    return (address & mask) == range.network;
}

bool IsPublicIpv4(std::uint32_t address)
{
    for (const Ipv4Range& range : kNonPublicIpv4) {
        if (InRange(address, range)) return false;
    }
    return true;
}

// The IPv4 address inside an IPv4-mapped IPv6 one (::ffff:a.b.c.d).
std::optional<std::uint32_t> MappedIpv4(const in6_addr& address)
{
    static constexpr std::uint8_t kPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.s6_addr, kPrefix, sizeof kPrefix) != 0) return std::nullopt;
    std::uint32_t value = 0;
    // The last four bytes hold the IPv4 address in network order; memcpy reads them without
    // alignment concerns, and ntohl converts them.
    std::memcpy(&value, address.s6_addr + 12, 4);
    return ntohl(value);
}

bool IsPublicIpv6(const in6_addr& address)
{
    if (const auto mapped = MappedIpv4(address)) return IsPublicIpv4(*mapped);
    const std::uint8_t* bytes = address.s6_addr;
    if (IN6_IS_ADDR_UNSPECIFIED(&address) || IN6_IS_ADDR_LOOPBACK(&address)) return false;
    // Masking off the low bit makes both fc and fd match.
    if ((bytes[0] & 0xfe) == 0xfc) return false;                       // unique local fc00::/7
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80) return false;  // link-local fe80::/10
    if (bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0xc0) return false;  // site-local fec0::/10
    if (bytes[0] == 0xff) return false;                                // multicast ff00::/8
    return true;
}

const sockaddr_in* AsIpv4(const sockaddr* address, socklen_t length)
{
    // The length check keeps every field read from the struct within the given bytes; a cut length
    // yields null and so counts as not public.
    return address != nullptr && address->sa_family == AF_INET && length >= static_cast<socklen_t>(sizeof(sockaddr_in))
               ? reinterpret_cast<const sockaddr_in*>(address)
               : nullptr;
}

const sockaddr_in6* AsIpv6(const sockaddr* address, socklen_t length)
{
    return address != nullptr && address->sa_family == AF_INET6 &&
                   length >= static_cast<socklen_t>(sizeof(sockaddr_in6))
               ? reinterpret_cast<const sockaddr_in6*>(address)
               : nullptr;
}

}  // namespace

bool IsPublicAddress(const sockaddr* address, socklen_t length)
{
    if (const sockaddr_in* v4 = AsIpv4(address, length)) return IsPublicIpv4(ntohl(v4->sin_addr.s_addr));
    if (const sockaddr_in6* v6 = AsIpv6(address, length)) return IsPublicIpv6(v6->sin6_addr);
    return false;
}

bool IsLoopbackAddressWithPort(const sockaddr* address, socklen_t length, int port)
{
    constexpr Ipv4Range kLoopback = {Dotted(127, 0, 0, 0), 8};
    if (const sockaddr_in* v4 = AsIpv4(address, length))
        return InRange(ntohl(v4->sin_addr.s_addr), kLoopback) && ntohs(v4->sin_port) == port;
    if (const sockaddr_in6* v6 = AsIpv6(address, length)) {
        const auto mapped = MappedIpv4(v6->sin6_addr);
        // A mapped address counts as loopback only inside 127/8; any other IPv6 address only when
        // it is ::1.
        const bool loopback = mapped ? InRange(*mapped, kLoopback) : IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr);
        return loopback && ntohs(v6->sin6_port) == port;
    }
    return false;
}

std::string AddressText(const sockaddr* address, socklen_t length)
{
    char text[INET6_ADDRSTRLEN] = {};
    // The buffer starts zeroed, so the result is an empty string if inet_ntop fails.
    if (const sockaddr_in* v4 = AsIpv4(address, length)) ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    else if (const sockaddr_in6* v6 = AsIpv6(address, length)) ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    else return "an address of family " + std::to_string(address != nullptr ? address->sa_family : -1);
    return text;
}
