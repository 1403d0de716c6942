/*
 * Converts a window's size and position to and from text. The parser eats its input from the
 * front, number by number and separator by separator, so a missing piece or leftover text makes it
 * fail.
 */
#include "store/window_geometry.h"

#include <charconv>

namespace jorvo {

namespace {

// Reads a decimal integer (a leading "-" allowed when `allow_negative`) from the front of
// `text`, advancing it; nullopt when there is none or it overflows.
std::optional<int> take_int(std::string_view& text, bool allow_negative) {
    if (text.empty()) return std::nullopt;
    if (!allow_negative && text.front() == '-') return std::nullopt;
    int value = 0;
    // Stops at the first non-digit: "800x600" yields 800 and leaves "x600". A leading "+" or space
    // is not accepted, so "800x600++5+5" fails.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data()) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

bool take_char(std::string_view& text, char c) {
    if (text.empty() || text.front() != c) return false;
    text.remove_prefix(1);
    return true;
}

}  // namespace

std::string format_geometry(const WindowGeometry& geometry) {
    std::string text = std::to_string(geometry.width) + "x" + std::to_string(geometry.height);
    // A position with one coordinate missing is left out entirely, since parse_geometry would
    // reject it.
    if (geometry.x && geometry.y) {
        text += "+" + std::to_string(*geometry.x) + "+" + std::to_string(*geometry.y);
    }
    return text;
}

// For "800x600+-8+20" the steps read 800, "x", 600, "+", -8, "+", 20. "800x600+5" fails at the
// missing second "+".
std::optional<WindowGeometry> parse_geometry(std::string_view text) {
    WindowGeometry geometry;
    const auto width = take_int(text, false);
    if (!width || !take_char(text, 'x')) return std::nullopt;
    const auto height = take_int(text, false);
    if (!height || *width <= 0 || *height <= 0) return std::nullopt;
    geometry.width = *width;
    geometry.height = *height;
    if (text.empty()) return geometry;
    if (!take_char(text, '+')) return std::nullopt;
    geometry.x = take_int(text, true);
    if (!geometry.x || !take_char(text, '+')) return std::nullopt;
    geometry.y = take_int(text, true);
    if (!geometry.y || !text.empty()) return std::nullopt;
    return geometry;
}

}  // namespace jorvo
