/*
 * Parses the text as IPv6 and returns a string to count by: the dotted form for a mapped IPv4
 * address, the network for other IPv6 addresses, and the input itself for anything else.
 */
#include "addresses/address_group.h"

#include <arpa/inet.h>

#include <array>
#include <cstring>

namespace jorvo::server {

std::string address_group(const std::string& address) {
    std::array<unsigned char, 16> bytes{};
    if (address.find(':') == std::string::npos ||
        inet_pton(AF_INET6, address.c_str(), bytes.data()) != 1) {
        return address;
    }
    static constexpr std::array<unsigned char, 12> kMappedPrefix = {0, 0, 0, 0, 0,    0,
                                                                    0, 0, 0, 0, 0xff, 0xff};
    // In a mapped address the last four bytes are the IPv4 address.
    if (std::memcmp(bytes.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0) {
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, bytes.data() + 12, text, sizeof text)) return text;
        return address;
    }
    // Clearing the lower eight bytes gives all hosts of a network the same text: ::1 becomes
    // ::/64.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    char text[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET6, bytes.data(), text, sizeof text)) return address;
    return std::string(text) + "/64";
}

}  // namespace jorvo::server
