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

}  // namespace jorvo::lang_tables
