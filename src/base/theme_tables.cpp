/*
 * Holds the colours of both themes as constant data and hands them out as a span. A row gives its
 * key, the dark colour and then the light one, so swapping the two initialisers would still
 * compile but exchange the themes. A colour with text alone keeps the default triple of -1, from
 * which theme.cpp knows to derive the numbers: "#3a3a3a" becomes 58, 58, 58. A triple written out
 * is used as it stands and must agree with its text, as "#f4ce78" does with 244, 206, 120.
 */
#include "base/theme_tables.h"

namespace jorvo::theme_tables {

namespace {

// The two themes share their keys; a row gives the dark and the light value.
// panel_bg_rgb and board_bg_rgb are used as triples where images are composed.
constexpr ThemeRow ROWS[] = {
    {"root_bg", {"#1a1a1a"}, {"#f5f5f5"}},
    {"container_bg", {"#1e1e1e"}, {"#ffffff"}},
    {"input_bg", {"#2a2a2a"}, {"#e8e8e8"}},
    {"button_bg", {"#3a3a3a"}, {"#d8d8d8"}},
    {"hover_bg", {"#4a4a4a"}, {"#c8c8c8"}},
    {"text_primary", {"#e0e0e0"}, {"#1a1a1a"}},
    {"text_secondary", {"#cccccc"}, {"#555555"}},
    {"text_disabled", {"#888888"}, {"#999999"}},
    {"accent_gold", {"#DCB35C"}, {"#DCB35C"}},
    {"accent_gold_active", {"#c9a84e"}, {"#c9a84e"}},
    {"accent_green", {"#4CAF50"}, {"#4CAF50"}},
    {"accent_green_active", {"#45a049"}, {"#45a049"}},
    {"accent_red", {"#882222"}, {"#882222"}},
    {"accent_red_active", {"#aa3333"}, {"#aa3333"}},
    {"error_red", {"#FF4444"}, {"#CC0000"}},
    {"active_green", {"#00FF88"}, {"#008844"}},
    {"link_blue", {"#7799CC"}, {"#3366AA"}},
    {"border", {"#555555"}, {"#cccccc"}},
    {"grid_line", {"#333333"}, {"#333333"}},
    {"separator", {"#444444"}, {"#cccccc"}},
    {"board_outline", {"#9B7B3C"}, {"#9B7B3C"}},
    {"toolbar_bg", {"#f0f0f0"}, {"#e8e8e8"}},
    {"toolbar_fg", {"#333333"}, {"#333333"}},
    {"toolbar_hover", {"#d0d0d0"}, {"#d0d0d0"}},
    {"toolbar_separator", {"#cccccc"}, {"#bbbbbb"}},
    {"select_bg", {"#4a4a4a"}, {"#c8c8c8"}},
    {"select_fg", {"#e0e0e0"}, {"#1a1a1a"}},
    {"panel_highlight", {"#DCB35C"}, {"#DCB35C"}},
    {"panel_inactive", {"#555555"}, {"#cccccc"}},
    {"combo_field_bg", {"#2a2a2a"}, {"#e8e8e8"}},
    {"combo_arrow_bg", {"#3a3a3a"}, {"#d8d8d8"}},
    {"combo_list_bg", {"#2a2a2a"}, {"#ffffff"}},
    {"combo_list_fg", {"#e0e0e0"}, {"#1a1a1a"}},
    {"combo_list_select_bg", {"#DCB35C"}, {"#DCB35C"}},
    {"combo_list_select_fg", {"#1a1a1a"}, {"#1a1a1a"}},
    {"timer_active", {"#00FF88"}, {"#008844"}},
    {"timer_inactive", {"#cccccc"}, {"#555555"}},
    {"timer_byoyomi", {"#FF4444"}, {"#CC0000"}},
    {"panel_bg_rgb", {"#1e1e1e", {30, 30, 30}}, {"#ffffff", {255, 255, 255}}},
    {"board_bg_rgb", {"#f4ce78", {244, 206, 120}}, {"#f4ce78", {244, 206, 120}}},
    {"rank_fg", {"#999999"}, {"#777777"}},
    {"cap_fg", {"#888888"}, {"#999999"}},
    {"overlay_gold", {"#DCB35C"}, {"#DCB35C"}},
    {"overlay_red", {"red"}, {"#CC0000"}},
    {"delete_bg", {"#882222"}, {"#CC4444"}},
    {"delete_fg", {"#e0e0e0"}, {"#ffffff"}},
    {"delete_active", {"#aa3333"}, {"#aa3333"}},
};

}  // namespace

// The span refers to a static array, so it stays valid for the whole run. Keys must be unique: the
// lookup maps keep the first row of a repeated key, while theme_keys would list both.
std::span<const ThemeRow> rows() {
    return ROWS;
}

}  // namespace jorvo::theme_tables
