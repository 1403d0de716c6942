/*
 * Turns a parsed SgfRecord back into the SgfGameInfo that build_sgf takes, so a loaded record can
 * be saved again. Header texts come from the metadata map, while setup and the other root
 * properties are copied whole. The analysis comes from the compact JA value if it fits the moves,
 * otherwise from the per-node win rates and leads. Numbers in the text pass through one strict
 * reader that refuses anything but a finite number standing alone.
 */
#include "core/sgf_game_info.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace jorvo {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A number written alone (blanks around it allowed), finite.
std::optional<double> number_in(std::string_view text) {
    text = trimmed(text);
    double value = 0;
    // from_chars ignores the locale and stops at the first character it cannot use, so "6,5" ends
    // early and is refused below. It also accepts "inf" and "nan", hence the isfinite test.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> metadata_value(const SgfRecord& record, const char* name) {
    const auto found = record.metadata.find(name);
    if (found == record.metadata.end()) return std::nullopt;
    return found->second;
}

// The judgements written per node: a chance outside 0-100 or a lead beyond any board's is no
// judgement (the compact form refuses the same).
std::optional<GameAnalysis> analysis_from_win_rates(const SgfRecord& record,
                                                    std::size_t positions) {
    GameAnalysis analysis;
    // The index is the number of moves played, and unjudged positions stay empty.
    analysis.positions.assign(positions, std::nullopt);
    for (const auto& [position, text] : record.win_rates) {
        if (position >= positions) continue;
        const auto black = number_in(text);
        if (!black || *black < 0 || *black > 100) continue;
        PositionJudgement judgement{*black, std::nullopt};
        // A lead counts only beside a valid win rate; an unreadable lead is dropped and the win
        // rate kept.
        if (const auto found = record.score_leads.find(position);
            found != record.score_leads.end()) {
            const auto lead = number_in(found->second);
            if (lead && std::abs(*lead) <= 1000) judgement.lead = lead;
        }
        analysis.positions[position] = judgement;
    }
    if (analysis.judged() == 0) return std::nullopt;
    return analysis;
}

}  // namespace

SgfGameInfo sgf_game_info_of(const SgfRecord& record) {
    SgfGameInfo info;
    info.black_name = metadata_value(record, "PB").value_or("");
    info.white_name = metadata_value(record, "PW").value_or("");
    info.black_rank = metadata_value(record, "BR").value_or("");
    info.white_rank = metadata_value(record, "WR").value_or("");
    info.result = metadata_value(record, "RE").value_or("");
    // The date is set even when empty: left unset, build_sgf would write today's date.
    info.date = metadata_value(record, "DT").value_or("");
    if (const auto komi = metadata_value(record, "KM")) {
        if (const auto read = sgf_komi_value(*komi)) info.komi = *read;
    }
    info.setup = record.setup;
    info.other_header = record.root_properties;
    info.analysis = sgf_record_analysis(record);
    return info;
}

std::optional<double> sgf_komi_value(std::string_view text) {
    const std::optional<double> value = number_in(text);
    // The sign survives: -650 gives -6.5, while 99.5 stays as it is.
    if (value && std::fabs(*value) >= 100.0) return *value / 100.0;
    return value;
}

std::optional<GameAnalysis> sgf_record_analysis(const SgfRecord& record) {
    // One more than the moves, for the position before the first: three moves give positions 0 to
    // 3.
    const std::size_t positions = record.moves.size() + 1;
    if (const auto carried = metadata_value(record, "JA")) {
        auto analysis = decode_game_analysis(*carried);
        // A compact analysis of another length would attach judgements to the wrong moves, so it
        // gives way to the per-node values.
        if (analysis && analysis->positions.size() == positions && analysis->judged() > 0) {
            return analysis;
        }
    }
    return analysis_from_win_rates(record, positions);
}

}  // namespace jorvo
