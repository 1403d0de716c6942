/*
 * Turns JSON objects into length-prefixed frames and back over a stream socket. FrameReader
 * advances by at most one recv per call, so a polling loop can serve several connections, while
 * net_recv repeats that step until the frame is complete or has failed. Sending builds the whole
 * frame in memory and loops until the socket has taken it.
 */
#include "net/lan/lan_frame.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "base/json_nesting.h"
#include "base/log.h"

namespace jorvo::net::lan {

namespace {

auto log() {
    return logging::channel("lan");
}

// The most one read takes of a body: the memory of a frame grows in steps like this as its
// bytes arrive, whatever length its header announced.
constexpr std::size_t kReadPiece = 64 * 1024;

}  // namespace

FrameReader::Status FrameReader::read_some(int fd) {
    if (status_ != Status::NeedMore) return status_;
    const bool in_header = header_have_ < sizeof header_;
    char piece[kReadPiece];
    // Asking for no more than the current part keeps header, body and next frame apart: after 2
    // header bytes it asks for 2 more, and a 100000-byte body is read as at most 65536 bytes, then
    // the rest.
    const std::size_t wanted =
        in_header ? sizeof header_ - header_have_ : std::min(kReadPiece, size_ - body_.size());
    char* into = in_header ? header_ + header_have_ : piece;
    const ssize_t got = ::recv(fd, into, wanted, 0);
    if (got < 0 && errno == EINTR) return status_;
    // On a non-blocking socket with nothing to read, recv also lands here, so such a caller must
    // poll first.
    if (got <= 0) return status_ = Status::Failed;  // closed, failed or timed out
    const auto count = static_cast<std::size_t>(got);
    if (in_header) {
        header_have_ += count;
        if (header_have_ < sizeof header_) return status_;
        size_ = decode_frame_length({header_, sizeof header_});
        if (size_ > LAN_FRAME_MAX) {
            log()->debug("_net_recv failed: frame of {} bytes refused", size_);
            return status_ = Status::Failed;
        }
    } else {
        body_.append(piece, count);
    }
    // A length of 0 is complete right after the header; another recv for zero bytes would return 0
    // and pass for a closed peer. take() then finds no object in the empty text.
    if (body_.size() < size_) return status_;
    return status_ = Status::Done;
}

std::optional<Json> FrameReader::take() {
    if (status_ != Status::Done) return std::nullopt;
    std::optional<Json> message = parse_object(body_);
    if (!message) log()->debug("_net_recv failed: not a JSON object in UTF-8");
    status_ = Status::Failed;  // one frame per reader
    return message;
}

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
    // The highest byte goes first whatever the machine's byte order: a body of 300 bytes gives 0,
    // 0, 1, 44.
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
        // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and set all the
        // higher bits. The bytes 0, 0, 1, 44 give 1 * 256 + 44 = 300.
        size = (size << 8) | static_cast<unsigned char>(header[i]);
    }
    return size;
}

bool net_send(int fd, const Json& message) {
    const std::string frame = encode_frame(message);
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // send may accept only part of the frame, so the next round continues from `sent`.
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
    FrameReader reader;
    // An interrupted read also reports NeedMore and is simply repeated; after a failure take()
    // returns nothing.
    while (reader.read_some(fd) == FrameReader::Status::NeedMore) {
    }
    return reader.take();
}

}  // namespace jorvo::net::lan
