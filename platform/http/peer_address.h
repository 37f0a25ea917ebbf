// Which addresses belong to the public internet. Addresses that come from outside input (a
// backup's databases) may only lead to public hosts: never into this computer or the
// network it sits in.
#pragma once

#include <sys/socket.h>

#include <string>

// False for loopback (127/8, ::1), private (10/8, 172.16/12, 192.168/16, the carrier-grade
// NAT range 100.64/10, the unique-local fc00::/7 and the old site-local fec0::/10),
// link-local (169.254/16, fe80::/10), multicast (224/4, ff00::/8), unspecified ("this
// network" 0/8, ::) and the broadcast address, for the IPv4-mapped IPv6 forms of those
// (::ffff:a.b.c.d), and for anything that is neither IPv4 nor IPv6; true otherwise.
bool IsPublicAddress(const sockaddr* address, socklen_t length);

// True for a loopback address (127/8, ::1, ::ffff:127/104) with the port.
bool IsLoopbackAddressWithPort(const sockaddr* address, socklen_t length, int port);

// The address as text ("192.0.2.1", "2001:db8::1"), for log lines.
std::string AddressText(const sockaddr* address, socklen_t length);
