#pragma once
// The colour table behind T.

#include <array>
#include <span>
#include <string_view>

namespace jorvo::theme_tables {

struct ThemeColor {
    std::string_view text;                  // "#rrggbb" or a colour name
    std::array<int, 3> rgb = {-1, -1, -1};  // set for the keys used as triples
};

struct ThemeRow {
    std::string_view key;
    ThemeColor dark;
    ThemeColor light;
};

std::span<const ThemeRow> rows();

}  // namespace jorvo::theme_tables
