/*
 * Works on the judgements of a game's positions: counts them, finds the moves that cost a player
 * most, and converts them to and from a line of text. Entry 0 is the position before the first
 * move and entry n the one after move n, so a move is weighed by comparing two neighbouring
 * entries. Values are stored from Black's side and turned round for White. The text keeps one
 * decimal, so decoding can give slightly different numbers from those encoded.
 */
#include "core/game_analysis.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/constants.h"

namespace jorvo {

namespace {

std::string one_decimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::optional<double> read_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be one finite number, which rules out "1.5x", "nan" and an empty word.
    if (error != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> split_spaces(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(' ', at);
        if (start == std::string_view::npos) break;
        // After the last word find returns npos, which is cut down to the text length so that the
        // loop ends.
        const std::size_t end = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

// Lead and chance seen from one side.
double lead_for(const PositionJudgement& judgement, int player) {
    return player == BLACK ? *judgement.lead : -*judgement.lead;
}
double chance_for(const PositionJudgement& judgement, int player) {
    return player == BLACK ? judgement.black : 100.0 - judgement.black;
}

}  // namespace

bool GameAnalysis::complete() const {
    // Without the first test an analysis with no positions would count as complete, since 0 equals
    // 0.
    return !positions.empty() && judged() == positions.size();
}

std::size_t GameAnalysis::judged() const {
    return static_cast<std::size_t>(std::count_if(positions.begin(), positions.end(),
                                                  [](const auto& p) { return p.has_value(); }));
}

std::vector<Mistake> biggest_mistakes(const GameAnalysis& analysis, const MoveHistory& moves,
                                      int player, std::size_t count) {
    std::vector<Mistake> found;
    if (analysis.positions.empty()) return found;
    // The early return above is needed here, as subtracting 1 from an unsigned size of 0 would
    // wrap. With 10 moves and 8 positions, only moves 1 to 7 can be weighed.
    const std::size_t last = std::min(moves.size(), analysis.positions.size() - 1);
    for (std::size_t move = 1; move <= last; ++move) {
        const MoveRecord& record = moves[move - 1];
        if (record.player != player || record.action == MoveAction::Resign) continue;
        const auto& before = analysis.positions[move - 1];
        const auto& after = analysis.positions[move];
        if (!before || !after) continue;
        // Points are used only when both positions have a lead, which lead_for reads without
        // checking; otherwise the loss is in percentage points.
        Mistake mistake{move, player, 0, before->lead && after->lead};
        // When a White move takes the lead from -2.0 to 1.5, White goes from 2.0 to -1.5 and the
        // loss is 3.5.
        mistake.loss = mistake.in_points ? lead_for(*before, player) - lead_for(*after, player)
                                         : chance_for(*before, player) - chance_for(*after, player);
        // Moves that gained have a negative loss and drop out here too.
        if (mistake.loss > 0.05) found.push_back(mistake);
    }
    // The stable sort keeps equal losses in move order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Mistake& a, const Mistake& b) { return a.loss > b.loss; });
    if (found.size() > count) found.resize(count);
    return found;
}

std::string encode_game_analysis(const GameAnalysis& analysis) {
    // The leading "1" is required by the decoder. With 200 visits, one judged position and one
    // gap, the text reads "1 200 55.0:1.5 -".
    std::string text = "1 " + std::to_string(analysis.visits);
    for (const auto& position : analysis.positions) {
        text += ' ';
        if (!position) {
            text += '-';
            continue;
        }
        text += one_decimal(position->black);
        if (position->lead) text += ':' + one_decimal(*position->lead);
    }
    return text;
}

std::optional<GameAnalysis> decode_game_analysis(std::string_view text) {
    const auto words = split_spaces(text);
    if (words.size() < 2 || words[0] != "1") return std::nullopt;
    const auto visits = read_number(words[1]);
    // The upper limit keeps the cast to int in range.
    if (!visits || *visits < 0 || *visits > 1e9) return std::nullopt;
    GameAnalysis analysis;
    analysis.visits = static_cast<int>(*visits);
    for (std::size_t i = 2; i < words.size(); ++i) {
        const std::string_view word = words[i];
        if (word == "-") {
            analysis.positions.emplace_back();
            continue;
        }
        const std::size_t colon = word.find(':');
        PositionJudgement judgement;
        // Without a colon the position is npos and substr takes the whole word. One bad word
        // rejects the entire text.
        const auto black = read_number(word.substr(0, colon));
        if (!black || *black < 0 || *black > 100) return std::nullopt;
        judgement.black = *black;
        if (colon != std::string_view::npos) {
            const auto lead = read_number(word.substr(colon + 1));
            if (!lead || std::abs(*lead) > 1000) return std::nullopt;
            judgement.lead = *lead;
        }
        analysis.positions.push_back(judgement);
    }
    return analysis;
}

std::string judgement_comment(const PositionJudgement& judgement) {
    std::string text =
        "B " + one_decimal(judgement.black) + "% W " + one_decimal(100.0 - judgement.black) + "%";
    if (judgement.lead) {
        const double lead = *judgement.lead;
        // The sign becomes the side's letter: 62.5 with a lead of -3.2 reads "B 62.5% W 37.5%,
        // W+3.2". A lead of zero goes to B.
        text += lead >= 0 ? ", B+" + one_decimal(lead) : ", W+" + one_decimal(-lead);
    }
    return text;
}

}  // namespace jorvo
