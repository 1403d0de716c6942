// Reading the PROXY protocol header of a trusted load balancer, and telling which peers are
// trusted to send one.

#include "http/proxy_header.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/address.hpp>
#include <string>

#include "addresses/trusted_proxies.h"

namespace jorvo::server {
namespace {

// The explicit length of 12 keeps the NUL at index 4 and all that follows it; built from the bare
// literal, the string would end after four characters. In a header the version and command byte
// therefore comes at index 12.
const std::string kSignature("\r\n\r\n\0\r\nQUIT\n", 12);

// A version 2 header: command (0 LOCAL, 1 PROXY), family byte and the address block.
std::string version2(int command, int family, const std::string& block) {
    std::string header = kSignature;
    // The high half of the byte is the version and the low half the command, so a PROXY command
    // gives 0x21.
    header += static_cast<char>(0x20 | command);
    header += static_cast<char>(family);
    // The block's length goes high byte first: 5000 is 0x1388, written as 0x13 and then 0x88.
    header += static_cast<char>((block.size() >> 8) & 0xFF);
    header += static_cast<char>(block.size() & 0xFF);
    return header + block;
}

// Taking ints lets callers write values above 127, such as 203, which a braced list of signed
// chars would reject as narrowing.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// Feeds `stream` as a socket would give it: only what the reader wants, in turn. Returns how
// many bytes were taken.
std::size_t feed(ProxyHeaderReader& reader, const std::string& stream) {
    std::size_t used = 0;
    while (reader.state() == ProxyHeaderReader::State::Reading && used < stream.size()) {
        const auto wanted = reader.wanted();
        // A reader still in Reading has to want something, because an empty piece would leave
        // `used` where it was.
        EXPECT_GT(wanted, 0u);
        // substr cuts the last piece to what is left, so a stream that ends early is handed over
        // short.
        const auto piece = stream.substr(used, wanted);
        reader.take(piece);
        used += piece.size();
    }
    return used;
}

TEST(ProxyHeader, HeadersOfBothVersionsNameTheClientAndNothingPastThemIsRead) {
    const std::string ipv4_block = bytes({203, 0, 113, 7, 10, 0, 0, 1, 0x1F, 0x90, 0x1F, 0x40});
    std::string ipv6_block = bytes({0x20, 0x01, 0x0d, 0xb8, 0, 7, 0, 1, 0, 0, 0, 0, 0, 0, 0, 5});
    // Sixteen zero bytes for the destination and two ports of 80 bring the block to 36 bytes.
    ipv6_block += std::string(16, '\0') + bytes({0, 80, 0, 80});
    struct Case {
        const char* name;
        std::string header;
        std::optional<std::string> client;
    };
    // No client with state Done means a valid header that names nobody. The LOCAL case still
    // carries a full address block, which has to be read past but not reported.
    const Case cases[] = {
        {"v1 TCP4", "PROXY TCP4 203.0.113.7 10.0.0.1 56324 8000\r\n", "203.0.113.7"},
        {"v1 TCP6", "PROXY TCP6 2001:db8:7:1::5 ::1 56324 8000\r\n", "2001:db8:7:1::5"},
        {"v1 UNKNOWN: the proxy's own", "PROXY UNKNOWN\r\n", std::nullopt},
        {"v2 IPv4", version2(1, 0x11, ipv4_block), "203.0.113.7"},
        {"v2 IPv6", version2(1, 0x21, ipv6_block), "2001:db8:7:1::5"},
        {"v2 IPv4 with extensions after the addresses",
         version2(1, 0x11, ipv4_block + bytes({0x04, 0, 2, 'o', 'k'})), "203.0.113.7"},
        {"v2 LOCAL: a health check", version2(0, 0x11, ipv4_block), std::nullopt},
        {"v2 unspecified family", version2(1, 0x00, ""), std::nullopt},
    };
    const std::string request = "GET /api/settings HTTP/1.1\r\n\r\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyHeaderReader reader;
        // The request follows the header directly, so taking exactly the header's size shows that
        // no byte of the request was swallowed.
        EXPECT_EQ(feed(reader, c.header + request), c.header.size());
        ASSERT_EQ(reader.state(), ProxyHeaderReader::State::Done) << reader.problem();
        EXPECT_EQ(reader.client(), c.client);
        EXPECT_EQ(reader.wanted(), 0u);
    }
}

TEST(ProxyHeader, AnythingElseIsRefused) {
    const std::string ipv4_block = bytes({203, 0, 113, 7, 10, 0, 0, 1, 0x1F, 0x90, 0x1F, 0x40});
    std::string version3 = version2(1, 0x11, ipv4_block);
    // Only the version half changes, from 2 to 3; the rest stays valid, so nothing else can cause
    // the refusal.
    version3[12] = 0x31;
    // Each stream breaks one rule. The unbroken line is 11 + 120 = 131 bytes, past the limit of
    // 107, and the short block has 8 of the 12 bytes that IPv4 needs.
    const std::pair<const char*, std::string> cases[] = {
        {"no header at all", "GET /api/settings HTTP/1.1\r\nHost: x\r\n\r\n"},
        {"v1 without its line break in 107 bytes", "PROXY TCP4 " + std::string(120, '1')},
        {"v1 of another protocol", "PROXY UDP4 203.0.113.7 10.0.0.1 1 2\r\n"},
        {"v1 with a name for an address", "PROXY TCP4 example.org 10.0.0.1 1 2\r\n"},
        {"v1 TCP4 with an IPv6 address", "PROXY TCP4 ::1 10.0.0.1 1 2\r\n"},
        {"v1 missing a field", "PROXY TCP4 203.0.113.7 10.0.0.1 1\r\n"},
        {"v2 of another version", version3},
        {"v2 of an unknown command", version2(2, 0x11, ipv4_block)},
        {"v2 over UDP", version2(1, 0x12, ipv4_block)},
        {"v2 IPv4 too short", version2(1, 0x11, ipv4_block.substr(0, 8))},
        {"v2 longer than allowed", version2(1, 0x11, std::string(5000, '\0'))},
    };
    for (const auto& [name, stream] : cases) {
        SCOPED_TRACE(name);
        ProxyHeaderReader reader;
        feed(reader, stream);
        EXPECT_EQ(reader.state(), ProxyHeaderReader::State::Refused);
        EXPECT_FALSE(reader.problem().empty());
    }
}

TEST(TrustedProxies, OnlyTheListedAddressesAndNetworksAreTrusted) {
    std::string error;
    // The blanks around the entries are uneven on purpose: they must not become part of an
    // address.
    const auto proxies = TrustedProxies::parse(
        split_address_list(" 10.0.0.5, 192.168.8.0/24 ,fd00:1::/32,::1"), error);
    ASSERT_TRUE(proxies) << error;
    // fd00:1::/32 fixes the first two groups, so fd00:1:2::3 is inside and fd00:2::1 is not. An
    // IPv4 address mapped into IPv6 counts as the IPv4 one, while listing ::1 does not bring in
    // 127.0.0.1.
    const std::pair<const char*, bool> cases[] = {
        {"10.0.0.5", true},     {"10.0.0.6", false},       {"192.168.8.200", true},
        {"192.168.9.1", false}, {"fd00:1:2::3", true},     {"fd00:2::1", false},
        {"::1", true},          {"::ffff:10.0.0.5", true}, {"127.0.0.1", false},
        {"203.0.113.7", false},
    };
    for (const auto& [address, trusted] : cases) {
        EXPECT_EQ(proxies->trusts(boost::asio::ip::make_address(address)), trusted) << address;
    }
    // An empty list is a valid setting that yields an empty set, unlike the entries below, which
    // yield no set at all.
    EXPECT_TRUE(TrustedProxies::parse({}, error)->empty());
    EXPECT_FALSE(TrustedProxies::parse({"proxy.example.org"}, error));
    EXPECT_NE(error.find("proxy.example.org"), std::string::npos);
    // An IPv4 prefix has at most 32 bits.
    EXPECT_FALSE(TrustedProxies::parse({"10.0.0.0/33"}, error));
}

}  // namespace
}  // namespace jorvo::server
