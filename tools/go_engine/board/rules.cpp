/*
 * Turns text into a Rules value along one of two paths. A trimmed, lower-cased copy decides which:
 * if it starts with a brace, the untouched text goes to the JSON reader, otherwise the copy is
 * looked up among the presets. The JSON path starts from the Tromp-Taylor values, overwrites them
 * key by key, gives up at the first key or value it doesn't accept, and last settles the tax and
 * komi that depend on the scoring. Failure on either path comes back as an empty optional, and no
 * state is kept between calls.
 */
#include "rules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <nlohmann/json.hpp>

namespace jorvo::go_engine {

namespace {

// Strips whitespace at the two ends only: " New Zealand " becomes "new zealand", which is why the
// preset lists spell out the forms with an inner space. Text of nothing but blanks gives an empty
// string.
std::string lower_trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    std::string out(text.substr(begin, end - begin));
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    return out;
}

bool one_of(const std::string& name, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The braces fill Rules by position, so this order must match the order in which its fields are
// declared. Swapping the two neighbouring bools there would still compile and silently exchange
// suicide and button.
Rules make(KoRule ko, ScoringRule scoring, TaxRule tax, bool suicide, bool button,
           HandicapBonus bonus, bool friendly_pass, float komi) {
    return Rules{ko, scoring, tax, suicide, button, bonus, friendly_pass, komi};
}

// Expects a name already trimmed and lower-cased, since the comparisons are exact.
std::optional<Rules> parse_named(const std::string& name) {
    using enum KoRule;
    if (one_of(name, {"japanese", "korean"}))
        return make(Simple, ScoringRule::Territory, TaxRule::Seki, false, false,
                    HandicapBonus::Zero, false, 6.5f);
    if (name == "chinese")
        return make(Simple, ScoringRule::Area, TaxRule::None, false, false, HandicapBonus::N, true,
                    7.5f);
    // Differs from the plain Chinese preset only in the ko rule: positional superko instead of
    // simple ko.
    if (one_of(name, {"chineseogs", "chinese_ogs", "chinese-ogs", "chinesekgs", "chinese_kgs",
                      "chinese-kgs"}))
        return make(Positional, ScoringRule::Area, TaxRule::None, false, false, HandicapBonus::N,
                    true, 7.5f);
    if (one_of(name, {"ancientarea", "ancient-area", "ancient_area", "ancient area", "stonescoring",
                      "stone-scoring", "stone_scoring", "stone scoring"}))
        return make(Simple, ScoringRule::Area, TaxRule::All, false, false, HandicapBonus::Zero,
                    true, 7.5f);
    if (one_of(name,
               {"ancientterritory", "ancient-territory", "ancient_territory", "ancient territory"}))
        return make(Simple, ScoringRule::Territory, TaxRule::All, false, false, HandicapBonus::Zero,
                    false, 6.5f);
    // Same as the AGA preset below apart from the button and a komi half a point lower.
    if (one_of(name, {"agabutton", "aga-button", "aga_button", "aga button"}))
        return make(Situational, ScoringRule::Area, TaxRule::None, false, true,
                    HandicapBonus::NMinusOne, true, 7.0f);
    if (one_of(name, {"aga", "bga", "french"}))
        return make(Situational, ScoringRule::Area, TaxRule::None, false, false,
                    HandicapBonus::NMinusOne, true, 7.5f);
    if (one_of(name, {"nz", "newzealand", "new zealand", "new-zealand", "new_zealand"}))
        return make(Situational, ScoringRule::Area, TaxRule::None, true, false, HandicapBonus::Zero,
                    true, 7.0f);
    // Friendly passing is off here, unlike in the other area-scoring presets; that is all that
    // separates this one from "goe" and "ing".
    if (one_of(name, {"tromp-taylor", "tromp_taylor", "tromp taylor", "tromptaylor"}))
        return Rules::tromp_taylor();
    if (one_of(name, {"goe", "ing"}))
        return make(Positional, ScoringRule::Area, TaxRule::None, true, false, HandicapBonus::Zero,
                    true, 7.5f);
    return std::nullopt;
}

// Takes a JSON boolean or a string such as "Yes" or "1"; an unquoted 1 is a number and is refused.
std::optional<bool> read_bool(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (!value.is_string()) return std::nullopt;
    const std::string s = lower_trimmed(value.get<std::string>());
    if (s == "true" || s == "1" || s == "yes") return true;
    if (s == "false" || s == "0" || s == "no") return false;
    return std::nullopt;
}

std::optional<std::string> read_upper(const nlohmann::json& value) {
    if (!value.is_string()) return std::nullopt;
    std::string s = lower_trimmed(value.get<std::string>());
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
    return s;
}

// Returns false for an unknown key or a bad value. Keys are matched with their case. The two flags
// are only ever raised, so the caller can tell a value that was given from a default that happens
// to be equal.
bool apply_field(Rules& rules, const std::string& key, const nlohmann::json& value, bool& tax_given,
                 bool& komi_given) {
    if (key == "komi") {
        if (!value.is_number()) return false;
        const double komi = value.get<double>();
        // Only whole and half points pass: 6.5 doubles to 13, a whole number, while 6.25 doubles
        // to 12.5 and is refused. Such values within the range fit a float exactly, so the cast
        // below loses nothing.
        if (!std::isfinite(komi) || komi < -400 || komi > 400 || komi * 2 != std::floor(komi * 2))
            return false;
        rules.komi = static_cast<float>(komi);
        komi_given = true;
        return true;
    }
    // These keys must come before the string conversion below, which would refuse a plain JSON
    // true or false.
    if (key == "suicide" || key == "hasButton" || key == "friendlyPassOk") {
        const auto flag = read_bool(value);
        if (!flag) return false;
        if (key == "suicide") rules.multi_stone_suicide_legal = *flag;
        if (key == "hasButton") rules.has_button = *flag;
        if (key == "friendlyPassOk") rules.friendly_pass_ok = *flag;
        return true;
    }
    // The remaining keys need a string, so a handicap bonus of 0 has to be written "0", in quotes.
    const auto word = read_upper(value);
    if (!word) return false;
    if (key == "ko") {
        if (*word == "SIMPLE")
            rules.ko = KoRule::Simple;
        else if (*word == "POSITIONAL")
            rules.ko = KoRule::Positional;
        else if (*word == "SITUATIONAL")
            rules.ko = KoRule::Situational;
        else if (*word == "SPIGHT")
            rules.ko = KoRule::Spight;
        else
            return false;
        return true;
    }
    // With both spellings present, "scoring" wins, because the JSON library walks an object's keys
    // in sorted order.
    if (key == "score" || key == "scoring") {
        if (*word == "AREA")
            rules.scoring = ScoringRule::Area;
        else if (*word == "TERRITORY")
            rules.scoring = ScoringRule::Territory;
        else
            return false;
        return true;
    }
    if (key == "tax") {
        if (*word == "NONE")
            rules.tax = TaxRule::None;
        else if (*word == "SEKI")
            rules.tax = TaxRule::Seki;
        else if (*word == "ALL")
            rules.tax = TaxRule::All;
        else
            return false;
        tax_given = true;
        return true;
    }
    if (key == "whiteHandicapBonus") {
        if (*word == "0")
            rules.handicap_bonus = HandicapBonus::Zero;
        else if (*word == "N")
            rules.handicap_bonus = HandicapBonus::N;
        else if (*word == "N-1")
            rules.handicap_bonus = HandicapBonus::NMinusOne;
        else
            return false;
        return true;
    }
    return false;
}

std::optional<Rules> parse_object(std::string_view text) {
    // The last argument turns parse exceptions off; malformed text yields a discarded value
    // instead.
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return std::nullopt;
    Rules rules = Rules::tromp_taylor();
    // The tax and komi defaults hang on scoring and button, which may be read later than komi, so
    // they wait until the loop is done. {"scoring":"TERRITORY"} ends with seki tax and komi 6.5,
    // while adding "komi":0 keeps 0.
    bool tax_given = false;
    bool komi_given = false;
    for (auto it = json.begin(); it != json.end(); ++it)
        if (!apply_field(rules, it.key(), it.value(), tax_given, komi_given)) return std::nullopt;
    // Territory scoring taxes groups in seki unless told otherwise, and has its own usual komi,
    // as a button game has.
    if (!tax_given && rules.scoring == ScoringRule::Territory) rules.tax = TaxRule::Seki;
    if (!komi_given && rules.scoring == ScoringRule::Territory) rules.komi = 6.5f;
    // {"hasButton":true} alone gets 7.0, since scoring starts out as area.
    if (!komi_given && rules.scoring == ScoringRule::Area && rules.has_button) rules.komi = 7.0f;
    return rules;
}

}  // namespace

Rules Rules::tromp_taylor() {
    return Rules{};
}

Rules Rules::chinese() {
    // The dereference relies on this exact name staying in the preset list.
    return *parse_named("chinese");
}

Rules Rules::japanese() {
    return *parse_named("japanese");
}

std::optional<Rules> parse_rules(std::string_view text) {
    const std::string name = lower_trimmed(text);
    // The original text is passed on because lower-casing would spoil keys such as "hasButton".
    // The emptiness test guards front().
    if (!name.empty() && name.front() == '{') return parse_object(text);
    return parse_named(name);
}

}  // namespace jorvo::go_engine
