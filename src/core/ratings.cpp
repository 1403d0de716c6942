/*
 * Converts between numeric ratings and rank names, and computes the new rating after a game.
 * Rating lookups go through get_elo_ranges, which picks a language's table, and row_for, which
 * finds the row holding a rating. In the other direction a name stands for the middle of its row,
 * and rank_to_localized uses that middle to carry a name from the Japanese table to another
 * language's.
 */
#include "core/ratings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace jorvo {
namespace {

constexpr std::string_view kUnrated = "---";
constexpr int kUnknownRankElo = 1050;

// The row holding the rating once it is clamped into the table's overall range.
const RankRange& row_for(int elo, RankTable table) {
    const int clamped = std::clamp(elo, table.back().low, table.front().high);
    for (const RankRange& row : table) {
        if (row.low <= clamped && clamped <= row.high) return row;
    }
    return table.back();  // unreachable for contiguous tables
}

std::optional<int> middle_rating(std::string_view name, RankTable table) {
    for (const RankRange& row : table) {
        if (row.name == name) return (row.low + row.high) / 2;
    }
    return std::nullopt;
}

// std::round sends halves away from zero; an exact half goes to the even neighbour here.
double round_half_to_even(double x) {
    // 2.5 becomes twice round(1.25), which is 2, and 3.5 becomes twice round(1.75), which is 4.
    if (std::fabs(x - std::trunc(x)) == 0.5) return 2.0 * std::round(x / 2.0);
    return std::round(x);
}

}  // namespace

RankTable get_elo_ranges(std::string_view lang) {
    for (const auto& [code, table] : ELO_RANGES_BY_LANG) {
        if (code == lang) return table;
    }
    return ELO_RANGES;
}

std::string elo_to_rank(int elo, std::string_view lang) {
    return std::string(row_for(elo, get_elo_ranges(lang)).name);
}

std::string elo_to_display_rank(int elo, std::string_view lang) {
    if (elo <= 0) return std::string(kUnrated);
    const RankTable table = get_elo_ranges(lang);
    const int clamped = std::clamp(elo, table.back().low, table.front().high);
    const RankRange& row = row_for(clamped, table);
    // Both bounds are inclusive, hence the added 1. For a row from 1000 to 1099 a third is 33.33:
    // up to 1033 is weak, up to 1066 middle, and from 1067 strong.
    const double third = static_cast<double>(row.high - row.low + 1) / 3.0;
    const SubLevelLabels& labels = sub_level_labels(lang);
    const std::string_view label = clamped < row.low + third         ? labels.weak
                                   : clamped < row.low + 2.0 * third ? labels.middle
                                                                     : labels.strong;
    return std::string(row.name) + "(" + std::string(label) + ")";
}

int calculate_elo_update(double my_elo, double opp_elo, double my_score) {
    // Equal ratings give 0.5, so a score of 1 adds half of ELO_K_FACTOR; an opponent 400 points
    // stronger gives 1/11, about 0.09.
    const double expected = 1.0 / (1.0 + std::pow(10.0, (opp_elo - my_elo) / 400.0));
    double updated = round_half_to_even(my_elo + ELO_K_FACTOR * (my_score - expected));
    // A rating that is not a number must not turn into an undefined integer: keep the old one.
    if (!std::isfinite(updated)) updated = std::isfinite(my_elo) ? std::round(my_elo) : ELO_MIN;
    constexpr double kMax = std::numeric_limits<int>::max();
    return static_cast<int>(std::clamp(updated, static_cast<double>(ELO_MIN), kMax));
}

int rank_to_initial_elo(std::string_view rank_str) {
    const std::array<RankTable, 4> search_order{ELO_RANGES, ELO_RANGES_ZH, ELO_RANGES_EN,
                                                ELO_RANGES_KO};
    // The first table holding the name wins, so a name shared by two languages takes its rating
    // from the earlier one. The middle is rounded down: 1000 to 1099 gives 1049.
    for (RankTable table : search_order) {
        if (const auto middle = middle_rating(rank_str, table)) return *middle;
    }
    return kUnknownRankElo;
}

std::string rank_to_localized(std::string_view ja_rank_key, std::string_view lang) {
    if (lang == "ja") return std::string(ja_rank_key);
    // Matching goes by rating and not by row number, because the Korean table has 33 rows and the
    // Japanese one 38.
    const auto middle = middle_rating(ja_rank_key, ELO_RANGES);
    if (!middle) return std::string(ja_rank_key);
    for (const RankRange& row : get_elo_ranges(lang)) {
        if (row.low <= *middle && *middle <= row.high) return std::string(row.name);
    }
    return std::string(ja_rank_key);
}

std::vector<std::string> get_localized_go_ranks(std::string_view lang) {
    constexpr std::array<std::string_view, 4> kProfessionalPrefixes{"プロ", "职业", "Pro ", "프로"};
    std::vector<std::string> ranks;
    for (const RankRange& row : get_elo_ranges(lang)) {
        const bool professional =
            std::any_of(kProfessionalPrefixes.begin(), kProfessionalPrefixes.end(),
                        [&](std::string_view prefix) { return row.name.starts_with(prefix); });
        if (!professional) ranks.emplace_back(row.name);
    }
    return ranks;
}

// rank_to_initial_elo searches all four tables, so a name in any of those languages can stay as it
// is.
std::string localized_rank_to_internal(std::string_view text) {
    return std::string(text);
}

bool _is_dan_rank(std::string_view rank_str) {
    constexpr std::array<std::string_view, 4> kDanMarks{"段", "단", "Dan", "dan"};
    // The mark may stand anywhere in the text, so a name with a sub-level suffix still matches.
    return std::any_of(kDanMarks.begin(), kDanMarks.end(), [&](std::string_view mark) {
        return rank_str.find(mark) != std::string_view::npos;
    });
}

}  // namespace jorvo
