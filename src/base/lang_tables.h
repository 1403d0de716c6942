#pragma once
// The text tables behind L, one per language, each in the order of the reference table.

#include <span>
#include <string_view>

namespace jorvo::lang_tables {

struct TextEntry {
    std::string_view key;
    std::string_view text;
};

std::span<const TextEntry> japanese();
std::span<const TextEntry> english();
std::span<const TextEntry> chinese();
std::span<const TextEntry> korean();

// Texts of windows, values and message boxes, kept apart from the main tables above.
std::span<const TextEntry> japanese_windows();
std::span<const TextEntry> english_windows();
std::span<const TextEntry> chinese_windows();
std::span<const TextEntry> korean_windows();

// What the screen reader hears (accessible names and announcements).
std::span<const TextEntry> japanese_access();
std::span<const TextEntry> english_access();
std::span<const TextEntry> chinese_access();
std::span<const TextEntry> korean_access();

}  // namespace jorvo::lang_tables
