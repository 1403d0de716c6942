/*
 * Scans JSON text for its bracket depth and parses it when the depth is within the limit. The scan
 * runs first, so text that exceeds the limit is never turned into a nested value.
 */
#include "base/json_nesting.h"

namespace jorvo {

// Works byte by byte with three small states and no allocation. With limit 2, `{"a":[1]}` reaches
// depth 2 and passes, while `[[[` fails at the third bracket. Bytes of multi-byte UTF-8 characters
// cannot be mistaken for quotes or brackets, as they all lie above the ASCII range.
bool json_nesting_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (const char c : text) {
        if (in_string) {
            // An escaped character cannot end the string: in `"a\"["` the middle quote is skipped,
            // so the bracket after it still counts as string content.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '{' || c == '[') {
            // Leaves at the first bracket beyond the limit, without reading the rest of the text.
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Failures of all three kinds look the same to the caller, an empty optional without a reason. The
// parse runs with exceptions off, so malformed text does not throw.
std::optional<nlohmann::json> parse_bounded_object(std::string_view text, int limit) {
    if (!json_nesting_within(text, limit)) return std::nullopt;
    auto parsed = nlohmann::json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

}  // namespace jorvo
