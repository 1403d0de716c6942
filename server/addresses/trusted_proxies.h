#pragma once
// The load balancers (or other TCP proxies) whose connections carry their client's address in a
// PROXY protocol header. Only their word is taken: anyone else could name any address, and with
// it escape every limit kept per address or fill someone else's.

#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/network_v4.hpp>
#include <boost/asio/ip/network_v6.hpp>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::server {

class TrustedProxies {
  public:
    // Entries are addresses ("10.0.0.5", "::1") or networks ("10.0.0.0/24", "fd00::/8");
    // nothing, with the offending entry in `error`, when one is neither.
    static std::optional<TrustedProxies> parse(const std::vector<std::string>& entries,
                                               std::string& error);

    bool empty() const { return v4_.empty() && v6_.empty(); }
    // Whether a connection from `peer` is one of the proxies' (an IPv4 address written as IPv6
    // counts as the IPv4 address).
    bool trusts(const boost::asio::ip::address& peer) const;
    // The entries as they were read, for the log.
    const std::vector<std::string>& entries() const { return entries_; }

  private:
    std::vector<boost::asio::ip::network_v4> v4_;
    std::vector<boost::asio::ip::network_v6> v6_;
    std::vector<std::string> entries_;
};

// "a, b,c" split at commas, blanks trimmed, empty parts dropped.
std::vector<std::string> split_address_list(const std::string& text);

}  // namespace jorvo::server
