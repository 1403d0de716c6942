#include "engine/text_decoding.h"

#include <cstdint>
#include <utility>

namespace jorvo {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// The sequence at `i`: its length, and whether it is well-formed. A malformed one has the
// length of its maximal valid prefix (at least one byte), which becomes one U+FFFD, as
// Python's and the Unicode standard's "replace" decoding do. Overlong forms, surrogates and
// code points past U+10FFFF are malformed.
std::pair<std::size_t, bool> sequence_at(std::string_view s, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    const std::uint8_t b0 = byte(i);
    if (b0 < 0x80) return {1, true};
    std::size_t len = 0;
    std::uint8_t lo = 0x80;
    std::uint8_t hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return {k, false};
        const std::uint8_t b = byte(i + k);
        const std::uint8_t min = k == 1 ? lo : 0x80;
        const std::uint8_t max = k == 1 ? hi : 0xBF;
        if (b < min || b > max) return {k, false};
    }
    return {len, true};
}

}  // namespace

std::string decode_utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto [len, valid] = sequence_at(bytes, i);
        if (valid) {
            out.append(bytes.substr(i, len));
        } else {
            out.append(kReplacement);
        }
        i += len;
    }
    return out;
}

std::string_view strip_line_end(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

std::string_view trim_ascii(std::string_view text) {
    auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace jorvo
