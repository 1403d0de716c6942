#pragma once
// What counts as one address for the per-address limits. One machine on IPv6 usually holds a
// whole /64 network and can pick any address in it, so IPv6 addresses count by their first 64
// bits; an IPv4 address written as IPv6 counts as the IPv4 address.

#include <string>

namespace jorvo::server {

// The key of `address` (a textual IPv4 or IPv6 address); text that is no address stays as is.
std::string address_group(const std::string& address);

}  // namespace jorvo::server
