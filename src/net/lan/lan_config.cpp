/*
 * Builds the LAN endpoints from the constants, then applies each environment override that parses;
 * a bad value is ignored and the default stays.
 */
#include "net/lan/lan_config.h"

#include <arpa/inet.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "base/constants.h"

namespace jorvo::net::lan {

namespace {

std::optional<int> port_from_env(const char* name) {
    const char* text = std::getenv(name);
    if (!text || !*text) return std::nullopt;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    // Trailing text such as "80x" is refused. The ceiling is 65533 because two more ports follow:
    // 65533 + 2 = 65535, the highest valid port.
    if (*end != '\0' || value < 1 || value > 65533) return std::nullopt;
    return static_cast<int>(value);
}

}  // namespace

LanEndpoints lan_endpoints() {
    LanEndpoints endpoints;
    endpoints.offer_port = NET_UDP_PORT;
    endpoints.fallback_tcp_port = NET_TCP_PORT;
    if (const char* address = std::getenv("JORVO_LAN_BROADCAST")) {
        in_addr parsed{};
        if (inet_pton(AF_INET, address, &parsed) == 1) endpoints.broadcast_address = address;
    }
    if (const auto port = port_from_env("JORVO_LAN_UDP_PORT")) endpoints.offer_port = *port;
    // Derived after the override, so all three UDP ports move together.
    endpoints.taken_port = endpoints.offer_port + 1;
    endpoints.status_port = endpoints.offer_port + 2;
    if (const auto port = port_from_env("JORVO_LAN_TCP_PORT")) endpoints.fallback_tcp_port = *port;
    return endpoints;
}

}  // namespace jorvo::net::lan
