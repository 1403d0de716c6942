/*
 * Turns a kind, a sender and fields into one newline-separated string and back. encode_wire writes
 * what it is given; decode_wire takes the letter first, asks wire_field_count how many fields to
 * expect, and gives up on the first thing that does not fit. The two agree only while each kind is
 * encoded with exactly that many fields.
 */
#include "cluster/cluster_wire.h"

namespace jorvo::server::cluster {

std::size_t wire_field_count(WireKind kind) {
    switch (kind) {
        case WireKind::Hello:
        case WireKind::Bye:
            return 0;
        case WireKind::State:
        case WireKind::Revoked:
        case WireKind::Left:
        case WireKind::Close:
            return 1;
        case WireKind::Login:
        case WireKind::Join:
        case WireKind::Frame:
        case WireKind::Route:
        case WireKind::Rating:
            return 2;
        case WireKind::Message:
            return 3;
    }
    // Only a value outside the enum gets here.
    return 0;
}

namespace {

// A kind left out of this list can be encoded, but decode_wire refuses it.
std::optional<WireKind> kind_of(char letter) {
    for (const auto kind :
         {WireKind::State, WireKind::Hello, WireKind::Bye, WireKind::Login, WireKind::Message,
          WireKind::Join, WireKind::Left, WireKind::Frame, WireKind::Close, WireKind::Route,
          WireKind::Rating, WireKind::Revoked}) {
        if (static_cast<char>(kind) == letter) return kind;
    }
    return std::nullopt;
}

}  // namespace

std::string encode_wire(WireKind kind, std::string_view sender,
                        const std::vector<std::string_view>& fields) {
    std::string out;
    std::size_t size = 3 + sender.size();
    for (const auto field : fields) size += field.size() + 1;
    out.reserve(size);
    out.push_back(static_cast<char>(kind));
    out.push_back('\n');
    out.append(sender);
    for (const auto field : fields) {
        out.push_back('\n');
        out.append(field);
    }
    return out;
}

std::optional<WirePayload> decode_wire(std::string_view payload) {
    if (payload.size() < 2 || payload[1] != '\n') return std::nullopt;
    const auto kind = kind_of(payload[0]);
    if (!kind) return std::nullopt;
    WirePayload out;
    out.kind = *kind;
    payload.remove_prefix(2);
    const std::size_t wanted = wire_field_count(*kind);
    auto end = payload.find('\n');
    // Without a line break `end` is npos and substr takes all that is left, as in "H\np1".
    out.sender = std::string(payload.substr(0, end));
    if (out.sender.empty()) return std::nullopt;
    payload = end == std::string_view::npos ? std::string_view() : payload.substr(end + 1);
    bool more = end != std::string_view::npos;
    for (std::size_t i = 0; i < wanted; ++i) {
        if (!more) return std::nullopt;
        // The last field keeps its own line breaks: "F\np1\nu7\na\nb" gives the sender p1 and the
        // fields "u7" and "a\nb".
        if (i + 1 == wanted) {
            out.fields.emplace_back(payload);
            break;
        }
        end = payload.find('\n');
        if (end == std::string_view::npos) return std::nullopt;
        out.fields.emplace_back(payload.substr(0, end));
        payload.remove_prefix(end + 1);
    }
    return out;
}

}  // namespace jorvo::server::cluster
