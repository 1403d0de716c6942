#pragma once
// The WebSocket address "/ws/{handle}/{token}": the handle percent-encoded UTF-8, the token as
// issued at login.

#include <optional>
#include <string>
#include <string_view>

namespace jorvo::server::realtime {

inline constexpr std::string_view kWebSocketPrefix = "/ws/";

struct WsCredentials {
    std::string handle;
    std::string token;
};

// The decoded handle and token; nothing when the path has another shape, a part is empty or
// an escape is broken.
std::optional<WsCredentials> parse_ws_path(std::string_view path);

}  // namespace jorvo::server::realtime
