#pragma once
// Elo ratings and their display as Go ranks. Functions whose answer depends on the interface
// language take its code ("ja", "en", "zh", "ko"); any other code means Japanese.

#include <string>
#include <string_view>
#include <vector>

#include "core/rank_tables.h"

namespace jorvo {

inline constexpr int ELO_K_FACTOR = 32;
// The lowest rating a player can fall to. Ratings have no upper limit; the tables only limit
// what is displayed.
inline constexpr int ELO_MIN = 400;

// The rank table of the language.
RankTable get_elo_ranges(std::string_view lang);

// The rank name of a rating, clamped into the table's range.
std::string elo_to_rank(int elo, std::string_view lang);

// The rank name with its sub-level, e.g. "1級(中)"; "---" for an unrated player (0 or less).
std::string elo_to_display_rank(int elo, std::string_view lang);

// The new rating after a game: my_score is 1.0 for a win, 0.0 for a loss, 0.5 for a draw.
// Rounds half to even and never goes below ELO_MIN.
int calculate_elo_update(double my_elo, double opp_elo, double my_score);

// The starting rating of a rank name of any language: the middle of its row in the first table
// (Japanese, Chinese, English, Korean) that has it; 1050 for an unknown name.
int rank_to_initial_elo(std::string_view rank_str);

// The rank of `lang` at the middle rating of the Japanese rank `ja_rank_key`; the key itself
// for Japanese, for a key that is not a Japanese rank, or when the rating is off the table.
std::string rank_to_localized(std::string_view ja_rank_key, std::string_view lang);

// The amateur rank names of the language's table, strongest first (the registration form).
std::vector<std::string> get_localized_go_ranks(std::string_view lang);

// Rank names of every language are stored as they are shown.
std::string localized_rank_to_internal(std::string_view text);

// Whether the rank is a dan rank (amateur or professional) in any language.
bool _is_dan_rank(std::string_view rank_str);

}  // namespace jorvo
