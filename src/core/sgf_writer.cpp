/*
 * Builds one SGF text from a move list and game details: a root node with the properties and
 * set-up stones, then a node for each move written. The shorter build_sgf overload only packs its
 * arguments into an SgfGameInfo and calls the main one, which appends to a single string from
 * front to back. Free text goes through append_property and is escaped there; point letters are
 * added directly, since a to z need no escaping. With an analysis present, the costliest moves are
 * picked out before the move loop, which then puts each judgement right behind its move.
 */
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <set>
#include <string>
#include <utility>

#include "core/sgf.h"

namespace jorvo {

namespace {

void append_escaped(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == ']' || c == '\\') out += '\\';
        out += c;
    }
}

// The name goes out unescaped, so it has to be a plain property identifier.
void append_property(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += '[';
    append_escaped(out, value);
    out += ']';
}

void append_optional_property(std::string& out, std::string_view name, std::string_view value) {
    if (!value.empty()) append_property(out, name, value);
}

std::string today_local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // localtime_r fills the caller's own struct, not a buffer shared between threads. If it fails,
    // the empty string returned here ends up as "DT[]".
    if (localtime_r(&now, &local) == nullptr) return {};
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
    return std::string(text.data(), length);
}

// Two letters a-z can name at most 26 lines.
bool on_board_of(int x, int y, int board_size) {
    // On a board of 30 lines this gives 26, so x = 25 is still written as "z" and x = 26 is
    // refused.
    const int lines = std::min(board_size, 26);
    return x >= 0 && y >= 0 && x < lines && y < lines;
}

// The moves a reader should see flagged: each side's three costliest.
std::set<std::size_t> bad_move_counts(const MoveHistory& moves,
                                      const std::optional<GameAnalysis>& analysis) {
    // Holds move numbers of both colours together, to be looked up by the 1-based count of the
    // move loop in build_sgf. It stays empty without an analysis.
    std::set<std::size_t> counts;
    if (!analysis) return counts;
    for (int player : {BLACK, WHITE}) {
        for (const Mistake& mistake : biggest_mistakes(*analysis, moves, player, 3)) {
            counts.insert(mistake.move);
        }
    }
    return counts;
}

void append_judgement(std::string& out, const GameAnalysis& analysis, std::size_t count,
                      bool bad_move) {
    // Positions are indexed by the number of moves played. The list may be shorter than the game
    // or have gaps, and such a move simply gets no comment, value or BM mark.
    if (count >= analysis.positions.size() || !analysis.positions[count]) return;
    const PositionJudgement& judgement = *analysis.positions[count];
    append_property(out, "C", judgement_comment(judgement));
    if (judgement.lead) {
        std::array<char, 32> text{};
        std::snprintf(text.data(), text.size(), "%.1f", *judgement.lead);
        append_property(out, "V", text.data());
    }
    if (bad_move) append_property(out, "BM", "1");
}

}  // namespace

std::string format_sgf_komi(double komi) {
    // Fixed notation keeps large whole values as digits ("100000.0", not "1e+05").
    std::array<char, 512> text{};
    // to_chars ignores the locale, so the decimal sign is a point, and it writes no terminator,
    // hence the string is cut at end. Without a precision it gives the shortest digits that read
    // back to the same number: 6.5 becomes "6.5" and 7 becomes "7".
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), komi, std::chars_format::fixed);
    if (error != std::errc{}) return "7.5";  // cannot happen with this buffer; keep a sane value
    std::string formatted(text.data(), end);
    // Turns "7" into "7.0". The finite test keeps ".0" from being hung on "inf" or "nan".
    if (std::isfinite(komi) && formatted.find('.') == std::string::npos) formatted += ".0";
    return formatted;
}

std::string build_sgf(const MoveHistory& move_history, const SgfGameInfo& info) {
    std::string out;
    // An estimate that saves reallocations and sets no limit. An ordinary move such as ";B[dd]"
    // takes exactly six bytes.
    out.reserve(96 + info.black_name.size() + info.white_name.size() + info.result.size() +
                move_history.size() * 6);
    out += "(;GM[1]FF[4]CA[UTF-8]";
    append_property(out, "SZ", std::to_string(info.board_size));
    append_property(out, "KM", format_sgf_komi(info.komi));
    append_optional_property(out, "PB", info.black_name);
    append_optional_property(out, "PW", info.white_name);
    append_optional_property(out, "BR", info.black_rank);
    append_optional_property(out, "WR", info.white_rank);
    append_optional_property(out, "RE", info.result);
    append_property(out, "DT", info.date.empty() ? today_local_date() : info.date);
    // One pass per colour, because all values of a property must follow its name:
    // AB[dd][pp]AW[dp]. The name is written only with the first stone kept, so a colour without
    // stones leaves no trace.
    for (const auto& [name, colour] : {std::pair{"AB", BLACK}, std::pair{"AW", WHITE}}) {
        bool named = false;
        for (const SetupStone& stone : info.setup) {
            if (stone.color != colour || !on_board_of(stone.x, stone.y, info.board_size)) continue;
            if (!named) out += name;
            named = true;
            out += '[';
            out += static_cast<char>('a' + stone.x);
            out += static_cast<char>('a' + stone.y);
            out += ']';
        }
    }

    // Must come before the first move's ";" to belong to the root node.
    if (info.analysis) append_property(out, "JA", encode_game_analysis(*info.analysis));
    const std::set<std::size_t> bad_moves = bad_move_counts(move_history, info.analysis);

    // count is the number of moves played once this one is made, and it also indexes the analysis.
    // It advances over skipped moves too, so later judgements stay with their own moves.
    for (std::size_t count = 1; count <= move_history.size(); ++count) {
        const MoveRecord& record = move_history[count - 1];
        // A resignation has no move property, so the record stops here and leaves out whatever
        // follows.
        if (record.action == MoveAction::Resign) break;
        const char colour = record.player == BLACK ? 'B' : 'W';
        if (record.action == MoveAction::Pass) {
            out += ';';
            out += colour;
            out += "[]";
        } else {
            // A point off the board has no place in the record ("tt" would even read as a pass).
            if (!on_board_of(record.x, record.y, info.board_size)) continue;
            // Letters count from "a", column first: x = 3 and y = 15 give "dp".
            out += ';';
            out += colour;
            out += '[';
            out += static_cast<char>('a' + record.x);
            out += static_cast<char>('a' + record.y);
            out += ']';
        }
        // Appended before the next ";" so that the judgement falls in the same node as its move.
        if (info.analysis) append_judgement(out, *info.analysis, count, bad_moves.count(count) > 0);
    }
    out += ")\n";
    return out;
}

std::string build_sgf(const MoveHistory& move_history, std::string_view black_name,
                      std::string_view white_name, std::string_view black_rank,
                      std::string_view white_rank, int board_size, double komi,
                      std::string_view result) {
    // The values are matched to the members by position, so their order must follow the struct.
    // Date and set-up stay empty and the analysis unset, which makes DT today's date.
    return build_sgf(move_history, SgfGameInfo{std::string(black_name),
                                               std::string(white_name),
                                               std::string(black_rank),
                                               std::string(white_rank),
                                               board_size,
                                               komi,
                                               std::string(result),
                                               {},
                                               std::nullopt,
                                               {}});
}

}  // namespace jorvo
