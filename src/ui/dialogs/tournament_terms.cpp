/*
 * Turns loosely typed JSON into the tournament's terms, the windows' title and the round heading.
 * Two readers accept numbers as JSON numbers or as text and give nothing for the rest; the callers
 * then put a default in place of what is missing or out of range. Each field is judged by itself,
 * so one bad value does not spoil the others.
 */
#include "ui/dialogs/tournament_terms.h"

#include <charconv>
#include <cmath>

#include "base/lang.h"

namespace jorvo {

namespace {

using json = nlohmann::json;

// A whole number, also when written as text ("900"); nothing for anything else.
std::optional<long long> whole_number(const json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    if (found->is_number_integer()) return found->get<long long>();
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // The limit keeps the cast in range. The cast drops a fraction, so 900.0 gives 900.
        if (std::isfinite(value) && std::abs(value) < 1e9) return static_cast<long long>(value);
        return std::nullopt;
    }
    if (found->is_string()) {
        const std::string& text = found->get_ref<const std::string&>();
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // from_chars takes no leading space or plus sign, and the end check refuses trailing text:
        // "900" gives 900, "900s" gives nothing.
        if (error == std::errc() && end == text.data() + text.size()) return value;
    }
    return std::nullopt;
}

std::optional<double> real_number(const json& record, const char* key) {
    const auto found = record.find(key);
    if (found == record.end()) return std::nullopt;
    if (found->is_number()) {
        const double value = found->get<double>();
        if (std::isfinite(value)) return value;
        return std::nullopt;
    }
    if (found->is_string()) {
        try {
            std::size_t used = 0;
            const std::string& text = found->get_ref<const std::string&>();
            const double value = std::stod(text, &used);
            // stod stops at the first character it can't use, so the count must cover the whole
            // text: "6.5" uses 3 of 3, "6.5x" only 3 of 4. It also parses "inf" and "nan", which
            // isfinite refuses. Text without a number, or too large for a double, throws and ends
            // as nothing.
            if (used == text.size() && std::isfinite(value)) return value;
        } catch (const std::exception&) {
        }
    }
    return std::nullopt;
}

int bounded(std::optional<long long> value, int fallback, long long low, long long high) {
    if (!value || *value < low || *value > high) return fallback;
    return static_cast<int>(*value);
}

}  // namespace

MatchSettings TournamentTerms::settings() const {
    MatchSettings settings;
    settings.main_time = main_time;
    settings.byo_time = byoyomi;
    settings.byo_periods = periods;
    settings.komi = komi;
    settings.time_control = "byoyomi";
    settings.fischer_increment = 0;
    return settings;
}

TournamentTerms read_tournament_terms(const std::optional<json>& record) {
    TournamentTerms terms;
    if (!record || !record->is_object()) return terms;
    const json& r = *record;
    if (const auto name = r.find("name_prefix"); name != r.end() && name->is_string()) {
        terms.name = name->get<std::string>();
    }
    // Times no clock can show (negative, or longer than a day) count as unreadable.
    terms.main_time = bounded(whole_number(r, "match_main_min"), terms.main_time, 0, 86400);
    // The struct's own default is the fallback: 45 is kept, while -1 or 90000 leaves 30.
    terms.byoyomi = bounded(whole_number(r, "match_byoyomi_sec"), terms.byoyomi, 0, 86400);
    terms.periods = bounded(whole_number(r, "match_byoyomi_count"), terms.periods, 0, 1000);
    // Negative komi is accepted; only the size is limited.
    if (const auto komi = real_number(r, "match_komi"); komi && std::abs(*komi) < 1000) {
        terms.komi = *komi;
    }
    return terms;
}

std::string tournament_title(const TournamentTerms& terms) {
    return terms.name.empty() ? L("tour_title") : L("tour_title_named", terms.name);
}

std::string tournament_round_heading(const json& participant) {
    if (!participant.is_object()) return {};
    // A missing or unreadable number becomes 0, which the branches below take as unknown.
    const long long wins_left = whole_number(participant, "wins_left").value_or(0);
    const long long round = whole_number(participant, "round").value_or(0);
    std::string heading;
    if (wins_left == 1) {
        heading = L("tour_final");
    } else if (wins_left == 2) {
        heading = L("tour_semifinal");
    } else if (round != 0 && wins_left > 0 && wins_left < 62) {
        // Three wins to go means 1 << 3 = 8 players left. The limit of 62 above keeps the shift
        // within a long long.
        heading = L("tour_round_best", round, 1LL << wins_left);
    } else if (round != 0) {
        heading = L("tour_round_n", round);
    }
    // In text shaped YYYY-MM-DDTHH:MM the time is the five characters from index 11, hence the
    // minimum of 16. It is shown as sent, without time zone conversion.
    if (const auto at = participant.find("scheduled_at");
        at != participant.end() && at->is_string() &&
        at->get_ref<const std::string&>().size() >= 16) {
        heading += "\u3000" + L("tour_starts_at", at->get<std::string>().substr(11, 5));
    }
    return heading;
}

}  // namespace jorvo
