/*
 * Reads addresses and networks from text and tests whether a peer lies in one of them. parse()
 * stores a single address as a network of full length (32 or 128 bits), so trusts() has just one
 * kind of entry to compare with. IPv4 and IPv6 are kept in separate lists, and
 * split_address_list() cuts a comma-separated text into entries of the form parse() takes.
 */
#include "addresses/trusted_proxies.h"

#include <algorithm>

namespace jorvo::server {

namespace ip = boost::asio::ip;

std::optional<TrustedProxies> TrustedProxies::parse(const std::vector<std::string>& entries,
                                                    std::string& error) {
    TrustedProxies proxies;
    for (const auto& entry : entries) {
        boost::system::error_code ec;
        const bool network = entry.find('/') != std::string::npos;
        // A colon decides the family and a slash whether the entry is a network.
        if (entry.find(':') == std::string::npos) {
            const auto parsed = network ? ip::make_network_v4(entry, ec)
                                        : ip::network_v4(ip::make_address_v4(entry, ec), 32);
            if (!ec) proxies.v4_.push_back(parsed);
        } else {
            const auto parsed = network ? ip::make_network_v6(entry, ec)
                                        : ip::network_v6(ip::make_address_v6(entry, ec), 128);
            if (!ec) proxies.v6_.push_back(parsed);
        }
        if (ec) {
            // One bad entry rejects the whole list, so a caller does not get a partly read one.
            error = "not an address or network: " + entry;
            return std::nullopt;
        }
        proxies.entries_.push_back(entry);
    }
    return proxies;
}

bool TrustedProxies::trusts(const ip::address& peer) const {
    auto address = peer;
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        // A dual-stack socket reports IPv4 peers in mapped form; unconverted, they would be
        // compared with v6_ and miss their entry in v4_.
        address = ip::make_address_v4(ip::v4_mapped, address.to_v6());
    }
    if (address.is_v4()) {
        const ip::network_v4 single(address.to_v4(), 32);
        return std::any_of(v4_.begin(), v4_.end(), [&](const ip::network_v4& net) {
            return single == net || single.is_subnet_of(net);
        });
    }
    const ip::network_v6 single(address.to_v6(), 128);
    return std::any_of(v6_.begin(), v6_.end(), [&](const ip::network_v6& net) {
        return single == net || single.is_subnet_of(net);
    });
}

std::vector<std::string> split_address_list(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no comma left, find() gives npos; cutting it to the text's size makes `start` pass
        // the end and stops the loop, where npos + 1 would wrap to 0 and start over.
        const auto comma = std::min(text.find(',', start), text.size());
        auto part = text.substr(start, comma - start);
        const auto first = part.find_first_not_of(" \t");
        const auto last = part.find_last_not_of(" \t");
        // A part of nothing but blanks has no first character to keep and is dropped.
        if (first != std::string::npos) parts.push_back(part.substr(first, last - first + 1));
        start = comma + 1;
    }
    return parts;
}

}  // namespace jorvo::server
