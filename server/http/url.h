#pragma once
// Decoding of request targets: percent escapes, form-encoded queries.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace jorvo::server {

// Decodes %XX escapes (and "+" as a blank in form encoding). A broken escape, a NUL byte or a
// result that is not valid UTF-8 gives nothing.
std::optional<std::string> percent_decode(std::string_view text, bool plus_is_blank);

// "a=1&b=x+y" into its decoded pairs; a later duplicate replaces an earlier one. Broken
// encoding gives nothing.
std::optional<std::map<std::string, std::string>> parse_query(std::string_view query);

struct SplitTarget {
    std::string path;   // still encoded
    std::string query;  // without the "?"
};
SplitTarget split_target(std::string_view target);

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view text);

}  // namespace jorvo::server
