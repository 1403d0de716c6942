/*
 * Takes request targets apart and decodes the pieces. Splitting comes before decoding, so an
 * escaped "&" or "=" inside a value is not taken for a separator. Decoded text passes one final
 * check for NUL bytes and valid UTF-8, and a single broken piece makes parse_query refuse the
 * whole query.
 */
#include "http/url.h"

namespace jorvo::server {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// The lead byte gives the sequence length and the first bits of the code point, and each following
// byte adds six more. E2 82 AC starts as 0x2, becomes 0x82 and ends as 0x20AC, the euro sign.
bool is_valid_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        char32_t code = 0;
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        // Refuses a sequence cut off by the end of the text before the loop below would read past
        // it.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length: the smallest code that needs that many bytes. C0 AF decodes to 0x2F,
        // which is below 0x80 and fits in one byte, so it is refused as overlong.
        const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

std::optional<std::string> percent_decode(std::string_view text, bool plus_is_blank) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must be present: "%4" has size 2, so i + 2 reaches the end and it is
            // refused.
            if (i + 2 >= text.size()) return std::nullopt;
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plus_is_blank) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    // Checked on the finished text because one character may span several escapes, as "%C3%A9"
    // does.
    if (out.find('\0') != std::string::npos || !is_valid_utf8(out)) return std::nullopt;
    return out;
}

std::optional<std::map<std::string, std::string>> parse_query(std::string_view query) {
    std::map<std::string, std::string> pairs;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) continue;
        // The first "=" splits, so "a=b=c" gives "a" the value "b=c"; a piece without "=" becomes
        // a name with an empty value.
        const auto eq = piece.find('=');
        auto name = percent_decode(piece.substr(0, eq), true);
        auto value = percent_decode(
            eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1), true);
        if (!name || !value) return std::nullopt;
        pairs[*name] = *value;
    }
    return pairs;
}

SplitTarget split_target(std::string_view target) {
    const auto mark = target.find('?');
    if (mark == std::string_view::npos) return {std::string(target), {}};
    return {std::string(target.substr(0, mark)), std::string(target.substr(mark + 1))};
}

}  // namespace jorvo::server
