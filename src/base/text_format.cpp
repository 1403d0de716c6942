/*
 * Fills brace placeholders in a single pass over a text and turns numbers into strings that can
 * serve as arguments. The scan handles doubled braces before placeholders and stops with nullopt
 * at the first bad field, so a half-filled text is not returned.
 */
#include "base/text_format.h"

#include <charconv>
#include <cmath>

namespace jorvo {

std::optional<std::string> format_placeholders(std::string_view text,
                                               const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t next_auto = 0;
    bool used_auto = false;
    bool used_manual = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '}') {
            if (i + 1 < text.size() && text[i + 1] == '}') {
                out.push_back('}');
                ++i;
                continue;
            }
            return std::nullopt;  // a lone closing brace
        }
        if (c != '{') {
            out.push_back(c);
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        const auto close = text.find('}', i + 1);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string_view field = text.substr(i + 1, close - i - 1);
        std::size_t index = 0;
        if (field.empty()) {
            used_auto = true;
            index = next_auto++;
        } else {
            const auto* end = field.data() + field.size();
            auto [ptr, ec] = std::from_chars(field.data(), end, index);
            // The whole field must be digits, so "{name}" and "{0:x}" are rejected.
            if (ec != std::errc() || ptr != end) return std::nullopt;
            used_manual = true;
        }
        // Automatic and numbered fields cannot be mixed: "{} {0}" fails at its second field even
        // when an argument exists.
        if (used_auto && used_manual) return std::nullopt;
        if (index >= args.size()) return std::nullopt;
        out += args[index];
        // Continues at the closing brace, which the loop's own step then skips.
        i = close;
    }
    return out;
}

std::string number_text(long long value) {
    return std::to_string(value);
}

std::string number_text(unsigned long long value) {
    return std::to_string(value);
}

std::string number_text(double value) {
    // Handled first, since the last step would turn these into "nan.0" and "inf.0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    auto [ptr, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? ptr : buffer);
    // The shortest form of 5.0 is "5" and becomes "5.0"; an exponent form such as "1e+30" stays as
    // it is.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

}  // namespace jorvo
