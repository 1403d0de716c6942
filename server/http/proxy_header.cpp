/*
 * Parses a PROXY protocol header of version 1 or 2 from bytes handed over in pieces. The caller
 * alternates wanted and take while the state is Reading; both work from the bytes gathered so far,
 * whose first 12 decide the version. take ends in Done, with the client's address if the header
 * names one, or in Refused with the reason. After either, wanted returns 0 and take ignores its
 * input.
 */
#include "http/proxy_header.h"

#include <arpa/inet.h>

#include <array>
#include <vector>

namespace jorvo::server {

namespace {

// The length is given because the signature contains a NUL: without it the view would end there,
// after 4 bytes.
constexpr std::string_view kVersion2Signature("\r\n\r\n\0\r\nQUIT\n", 12);
constexpr std::string_view kVersion1Start = "PROXY ";
// Enough to tell the versions apart, and no more than the shortest header ("PROXY UNKNOWN\r\n").
constexpr std::size_t kPrefix = 12;
constexpr std::size_t kVersion2Fixed = 16;

// Empty parts are kept, so "a  b" with two spaces gives "a", "" and "b", and a doubled or trailing
// space makes a TCP4 or TCP6 line miss its six parts.
std::vector<std::string_view> split_spaces(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= line.size()) {
        const auto space = std::min(line.find(' ', start), line.size());
        parts.push_back(line.substr(start, space - start));
        start = space + 1;
    }
    return parts;
}

// The address text as the rest of the server writes it, when `text` is one of the family.
std::optional<std::string> address_of(int family, const std::string& text) {
    // Room for either family. inet_pton takes only text of the given one, so an IPv6 address after
    // TCP4 gives nullopt.
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(family, text.c_str(), bytes.data()) != 1) return std::nullopt;
    char out[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(family, bytes.data(), out, sizeof out)) return std::nullopt;
    return std::string(out);
}

std::string address_text(int family, const unsigned char* bytes) {
    char out[INET6_ADDRSTRLEN] = {};
    return inet_ntop(family, bytes, out, sizeof out) ? std::string(out) : std::string();
}

}  // namespace

std::size_t ProxyHeaderReader::wanted() const {
    if (state_ != State::Reading) return 0;
    if (bytes_.size() < kPrefix) return kPrefix - bytes_.size();
    if (bytes_.starts_with(kVersion2Signature)) {
        if (bytes_.size() < kVersion2Fixed) return kVersion2Fixed - bytes_.size();
        // The body length is big-endian: bytes 0x00 and 0x0C give 12, so with 16 bytes held the
        // result is 16 + 12 - 16 = 12. read_version2 has already refused a length over the limit
        // and left Reading once the body is complete, so the result here is at least 1.
        const auto length =
            (static_cast<unsigned char>(bytes_[14]) << 8) | static_cast<unsigned char>(bytes_[15]);
        return kVersion2Fixed + length - bytes_.size();
    }
    // Version 1 ends at its line break, which is looked for one byte at a time.
    return 1;
}

void ProxyHeaderReader::take(std::string_view bytes) {
    if (state_ != State::Reading) return;
    bytes_.append(bytes);
    if (bytes_.size() < kPrefix) return;
    if (bytes_.starts_with(kVersion2Signature)) return read_version2();
    if (!bytes_.starts_with(kVersion1Start)) return refuse("no PROXY header");
    read_version1();
}

void ProxyHeaderReader::refuse(std::string why) {
    state_ = State::Refused;
    problem_ = std::move(why);
}

void ProxyHeaderReader::read_version1() {
    if (!bytes_.ends_with("\r\n")) {
        // At 107 bytes the line break must be in place; at 106 one more byte may still complete
        // it.
        if (bytes_.size() >= kMaxVersion1) refuse("a version 1 header longer than 107 bytes");
        return;
    }
    const auto parts = split_spaces(std::string_view(bytes_).substr(0, bytes_.size() - 2));
    // Whatever follows UNKNOWN is ignored, and client_ stays empty.
    if (parts.size() >= 2 && parts[1] == "UNKNOWN") {
        state_ = State::Done;
        return;
    }
    if (parts.size() != 6 || (parts[1] != "TCP4" && parts[1] != "TCP6")) {
        return refuse("a version 1 header that is not TCP4, TCP6 or UNKNOWN");
    }
    const int family = parts[1] == "TCP4" ? AF_INET : AF_INET6;
    auto source = address_of(family, std::string(parts[2]));
    if (!source || !address_of(family, std::string(parts[3]))) {
        return refuse("a version 1 header with an address that is not one");
    }
    client_ = std::move(source);
    state_ = State::Done;
}

void ProxyHeaderReader::read_version2() {
    if (bytes_.size() < kVersion2Fixed) return;
    const auto version_command = static_cast<unsigned char>(bytes_[12]);
    const auto family = static_cast<unsigned char>(bytes_[13]);
    const std::size_t length =
        (static_cast<unsigned char>(bytes_[14]) << 8) | static_cast<unsigned char>(bytes_[15]);
    // The high half of the byte is the version and the low half the command: 0x21 is version 2,
    // command 1.
    if ((version_command >> 4) != 2) return refuse("a version 2 header of another version");
    const int command = version_command & 0x0F;
    if (command != 0 && command != 1) return refuse("a version 2 header of an unknown command");
    // Tested as soon as the fixed 16 bytes are in, before wanted can ask for a body of that size.
    if (length > kMaxVersion2Body) return refuse("a version 2 header longer than allowed");
    if (bytes_.size() < kVersion2Fixed + length) return;
    const auto* body = reinterpret_cast<const unsigned char*>(bytes_.data()) + kVersion2Fixed;
    // Set ahead of the branches below; refuse replaces it with Refused where the addresses do not
    // fit.
    state_ = State::Done;
    // LOCAL: the proxy's own connection, whatever the addresses say.
    if (command == 0) return;
    switch (family) {
        case 0x11:  // TCP over IPv4: source, destination, ports
            // Two 4-byte addresses and two 2-byte ports make 12. The source comes first, so body
            // points at it, and bytes past the 12 are left unread.
            if (length < 12) return refuse("a version 2 IPv4 header too short");
            client_ = address_text(AF_INET, body);
            return;
        case 0x21:  // TCP over IPv6
            // Two 16-byte addresses and two 2-byte ports make 36.
            if (length < 36) return refuse("a version 2 IPv6 header too short");
            client_ = address_text(AF_INET6, body);
            return;
        case 0x00:  // unspecified: the proxy speaks for itself
            return;
        default:
            return refuse("a version 2 header of a family other than TCP");
    }
}

}  // namespace jorvo::server
