#pragma once
// The process-wide localisation table: L looks a text up by key in the current language and
// falls back to Japanese, then to the key itself.

#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/text_format.h"

namespace jorvo {

// The language codes that can be current, in menu order.
inline constexpr std::string_view LANGUAGE_CODES[] = {"ja", "en", "zh", "ko"};

namespace lang_detail {
std::string lookup(std::string_view key);
std::string lookup_formatted(std::string_view key, const std::vector<std::string>& args);

template <class T>
std::string arg_text(const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        return number_text(static_cast<double>(value));
    } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
        return number_text(static_cast<long long>(value));
    } else if constexpr (std::is_integral_v<T>) {
        return number_text(static_cast<unsigned long long>(value));
    } else {
        return std::string(std::string_view(value));
    }
}
}  // namespace lang_detail

// The text of `key` as stored, placeholders included.
inline std::string L(std::string_view key) {
    return lang_detail::lookup(key);
}

// The text of `key` with its "{}" placeholders filled in order; when that fails (too few
// arguments, a malformed placeholder) the stored text is returned unchanged.
template <class... Args>
std::string L(std::string_view key, const Args&... args) {
    return lang_detail::lookup_formatted(key, {lang_detail::arg_text(args)...});
}

// Makes `code` current when it is one of LANGUAGE_CODES; anything else is ignored.
void set_language(std::string_view code);
std::string get_language();

// Start-up: the language from igo_config.json in the data folder ("ja" when absent or bad).
void _load_language_from_config();
// Writes "language" into igo_config.json, keeping every other key.
void _save_language_to_config(std::string_view code);

// The keys a language holds (for checks and tools); empty for an unknown code.
std::vector<std::string> language_keys(std::string_view code);

}  // namespace jorvo
