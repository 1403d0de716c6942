#pragma once
// The rules of a game as KataGo names them: ko rule, scoring, group tax, suicide, button, white's
// compensation for handicap stones, whether a pass before the dead stones are taken off is fine,
// and komi. Read from a name ("chinese", "japanese", "tromp-taylor", ...) or from a JSON object
// of the same fields ({"ko":"POSITIONAL","scoring":"AREA",...}).

#include <optional>
#include <string>
#include <string_view>

namespace jorvo::go_engine {

enum class KoRule { Simple, Positional, Situational, Spight };
enum class ScoringRule { Area, Territory };
enum class TaxRule { None, Seki, All };
enum class HandicapBonus { Zero, N, NMinusOne };

struct Rules {
    KoRule ko = KoRule::Positional;
    ScoringRule scoring = ScoringRule::Area;
    TaxRule tax = TaxRule::None;
    bool multi_stone_suicide_legal = true;
    bool has_button = false;
    HandicapBonus handicap_bonus = HandicapBonus::Zero;
    bool friendly_pass_ok = false;
    float komi = 7.5f;

    friend bool operator==(const Rules&, const Rules&) = default;

    static Rules tromp_taylor();
    static Rules chinese();
    static Rules japanese();
};

// Returns nothing for an unknown name or a malformed object. A name sets its own komi; an
// object without "komi" takes 7.5.
std::optional<Rules> parse_rules(std::string_view text);

}  // namespace jorvo::go_engine
