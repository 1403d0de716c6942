#include "net/lan/lan_frame.h"

#include <sys/socket.h>

#include <cerrno>
#include <string>

#include "base/json_nesting.h"
#include "base/log.h"

namespace jorvo::net::lan {

namespace {

auto log() {
    return logging::channel("lan");
}

// Reads exactly `size` bytes into `out`; false when the peer closed first or a read failed.
bool read_exactly(int fd, char* out, std::size_t size) {
    std::size_t have = 0;
    while (have < size) {
        const ssize_t got = ::recv(fd, out + have, size - have, 0);
        if (got > 0) {
            have += static_cast<std::size_t>(got);
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

}  // namespace

std::string serialize_unescaped(const Json& message) {
    return message.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string serialize_escaped(const Json& message) {
    return message.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::optional<Json> parse_object(std::string_view text) {
    // The parser checks the UTF-8 of strings; anything outside a string must be ASCII JSON.
    return parse_bounded_object(text);
}

std::string encode_frame(const Json& message) {
    const std::string body = serialize_unescaped(message);
    const auto size = static_cast<std::uint32_t>(body.size());
    std::string frame;
    frame.reserve(4 + body.size());
    frame.push_back(static_cast<char>((size >> 24) & 0xFF));
    frame.push_back(static_cast<char>((size >> 16) & 0xFF));
    frame.push_back(static_cast<char>((size >> 8) & 0xFF));
    frame.push_back(static_cast<char>(size & 0xFF));
    frame += body;
    return frame;
}

std::uint32_t decode_frame_length(std::string_view header) {
    std::uint32_t size = 0;
    for (std::size_t i = 0; i < 4 && i < header.size(); ++i) {
        size = (size << 8) | static_cast<unsigned char>(header[i]);
    }
    return size;
}

bool net_send(int fd, const Json& message) {
    const std::string frame = encode_frame(message);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        const ssize_t put = ::send(fd, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (put > 0) {
            sent += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        return false;
    }
    return true;
}

std::optional<Json> net_recv(int fd) {
    char header[4];
    if (!read_exactly(fd, header, sizeof header)) return std::nullopt;
    const std::uint32_t size = decode_frame_length({header, sizeof header});
    if (size > LAN_FRAME_MAX) {
        log()->debug("_net_recv failed: frame of {} bytes refused", size);
        return std::nullopt;
    }
    std::string body(size, '\0');
    if (!read_exactly(fd, body.data(), body.size())) return std::nullopt;
    std::optional<Json> message = parse_object(body);
    if (!message) log()->debug("_net_recv failed: not a JSON object in UTF-8");
    return message;
}

}  // namespace jorvo::net::lan
