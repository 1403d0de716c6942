#pragma once
// The game connection's framing: a 4-byte big-endian length, then exactly that many bytes of
// UTF-8 JSON holding one object (non-ASCII written as it is). Nothing else travels.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::net::lan {

using Json = nlohmann::json;

// The longest frame body a reader accepts.
inline constexpr std::uint32_t LAN_FRAME_MAX = 1048576;

// The text of one object: non-ASCII unescaped, invalid UTF-8 replaced.
std::string serialize_unescaped(const Json& message);
// The same with every non-ASCII character written as a \u escape.
std::string serialize_escaped(const Json& message);
// The object in `text`; nullopt when the text is not valid UTF-8 JSON, not an object, or nests
// deeper than JSON_MAX_NESTING.
std::optional<Json> parse_object(std::string_view text);

// Header and body of one frame.
std::string encode_frame(const Json& message);
// The length a 4-byte header announces.
std::uint32_t decode_frame_length(std::string_view header);

// One frame read piece by piece from a stream socket: its memory grows with the bytes that
// arrived, never with the length its header announces, and nothing past the frame's end is
// read (the next frame stays in the socket).
class FrameReader {
  public:
    enum class Status { NeedMore, Done, Failed };
    // One read of what the socket has, up to the end of the frame. Failed when the peer closed,
    // the read failed or timed out, or the length exceeds LAN_FRAME_MAX.
    Status read_some(int fd);
    // The frame once Done: nothing when it is not a JSON object in valid UTF-8 (or nests too
    // deep). A reader reads one frame.
    std::optional<Json> take();
    Status status() const { return status_; }
    // The body bytes held so far.
    std::size_t held() const { return body_.size(); }

  private:
    char header_[4] = {};
    std::size_t header_have_ = 0;
    std::uint32_t size_ = 0;
    std::string body_;
    Status status_ = Status::NeedMore;
};

// Writes the whole frame to a connected socket (never raising SIGPIPE); false on any socket
// error, which leaves the connection unusable.
bool net_send(int fd, const Json& message);
// Reads one frame, joining partial reads. Nothing when the peer closed, a read failed or timed
// out (a time-out set on the socket), the length exceeds LAN_FRAME_MAX (nothing more is read),
// or the body is not a JSON object in valid UTF-8: the connection is finished then.
std::optional<Json> net_recv(int fd);

}  // namespace jorvo::net::lan
