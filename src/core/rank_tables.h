#pragma once
// The rating-to-rank tables of the four interface languages and their sub-level words.
// Each table runs from the strongest rank to the weakest: nine professional ranks, nine amateur
// dan ranks, then the kyu ranks; the rows are contiguous and both bounds are inclusive.

#include <array>
#include <span>
#include <string_view>
#include <utility>

namespace jorvo {

struct RankRange {
    std::string_view name;
    int low;   // lowest rating of the rank
    int high;  // highest rating of the rank
};

using RankTable = std::span<const RankRange>;

extern const std::array<RankRange, 38> ELO_RANGES;     // Japanese, also any other language
extern const std::array<RankRange, 38> ELO_RANGES_ZH;  // Chinese
extern const std::array<RankRange, 38> ELO_RANGES_EN;  // English
extern const std::array<RankRange, 33> ELO_RANGES_KO;  // Korean

// "ja", "zh", "en", "ko" with their tables.
extern const std::array<std::pair<std::string_view, RankTable>, 4> ELO_RANGES_BY_LANG;

struct SubLevelLabels {
    std::string_view weak;
    std::string_view middle;
    std::string_view strong;
};

// "ja", "en", "zh", "ko" with their weak / middle / strong words.
extern const std::array<std::pair<std::string_view, SubLevelLabels>, 4> _SUB_LEVEL_LABELS;

// The words of the language; any language without its own words uses the Japanese ones.
const SubLevelLabels& sub_level_labels(std::string_view lang);

}  // namespace jorvo
