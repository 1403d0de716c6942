/*
 * Turns text into URL-safe ASCII, one byte at a time: unreserved bytes are copied and the others
 * go through append_escaped. The path and query helpers only choose what percent_encode leaves
 * alone, while form_query builds on form_encode. Since the work is done on bytes, a multi-byte
 * UTF-8 character becomes several escapes in a row.
 */
#include "net/url_encoding.h"

namespace jorvo::net {

namespace {

bool is_unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Takes an unsigned byte because a negative char would give a negative table index. '/' is 0x2F,
// so its halves 2 and 15 pick '2' and 'F'.
void append_escaped(std::string& out, unsigned char c) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out.push_back('%');
    out.push_back(hex[c >> 4]);
    out.push_back(hex[c & 0x0F]);
}

}  // namespace

std::string percent_encode(std::string_view text, std::string_view keep) {
    std::string out;
    // Worst case: every byte grows to three characters.
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c) || keep.find(ch) != std::string_view::npos) {
            out.push_back(ch);
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string encode_path_segment(std::string_view text) {
    return percent_encode(text);
}

std::string encode_query_value(std::string_view text) {
    return percent_encode(text, "/");
}

std::string form_encode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (is_unreserved(c)) {
            out.push_back(ch);
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            append_escaped(out, c);
        }
    }
    return out;
}

std::string form_query(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out.push_back('&');
        out += form_encode(name);
        out.push_back('=');
        out += form_encode(value);
    }
    return out;
}

}  // namespace jorvo::net
