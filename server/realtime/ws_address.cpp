/*
 * Splits a WebSocket path into handle and token and decodes each part after the split, so an
 * encoded slash inside a handle does not count as a separator: "/ws/a%2Fb/t1" gives the handle
 * "a/b" and the token "t1".
 */
#include "realtime/ws_address.h"

#include "http/url.h"

namespace jorvo::server::realtime {

std::optional<WsCredentials> parse_ws_path(std::string_view path) {
    if (!path.starts_with(kWebSocketPrefix)) return std::nullopt;
    path.remove_prefix(kWebSocketPrefix.size());
    const auto slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto handle_part = path.substr(0, slash);
    const auto token_part = path.substr(slash + 1);
    if (handle_part.empty() || token_part.empty() ||
        token_part.find('/') != std::string_view::npos) {
        // Exactly two parts pass; a trailing or extra slash is refused.
        return std::nullopt;
    }
    auto handle = percent_decode(handle_part, false);
    auto token = percent_decode(token_part, false);
    if (!handle || !token || handle->empty() || token->empty()) return std::nullopt;
    return WsCredentials{std::move(*handle), std::move(*token)};
}

}  // namespace jorvo::server::realtime
