#pragma once
// JSON that comes from outside (a server's or a peer's messages, request bodies, records) is
// checked for its nesting before it is parsed. The parser itself copes with any depth, but
// copying, comparing, printing and destroying a value walk it recursively: a few kilobytes of
// brackets would otherwise be enough to exhaust a thread's stack wherever the value travels.

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace jorvo {

// Deeper than any message, record or answer the system exchanges.
inline constexpr int JSON_MAX_NESTING = 32;

// Whether no array or object in `text` lies deeper than `limit` levels (brackets inside strings
// do not count). A cheap scan that needs no parse.
bool json_nesting_within(std::string_view text, int limit = JSON_MAX_NESTING);

// The object in `text`; nothing when it nests deeper than `limit`, is not valid (UTF-8) JSON or
// is not an object.
std::optional<nlohmann::json> parse_bounded_object(std::string_view text,
                                                   int limit = JSON_MAX_NESTING);

}  // namespace jorvo
