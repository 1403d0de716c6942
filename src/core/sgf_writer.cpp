/*
 * Builds the SGF text of a game: one root node with the header, setup stones and analysis, then
 * one node for each move written. Header fields with a dedicated place are written first, and
 * properties carried over from a read record are filtered so that none of those appears twice.
 * Analysis is indexed by the number of moves played, so position 0 belongs to the root and
 * position n to the node of move n. Values pass through a shared escaping step, apart from
 * coordinates and fixed text, which need none.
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
        // These two characters would end the value or swallow the one after them. "a]b" is written
        // as "a\]b", and unescape in the reader undoes it.
        if (c == ']' || c == '\\') out += '\\';
        out += c;
    }
}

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
    // localtime_r fills a struct of the caller's, unlike localtime, whose result is shared.
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
    return std::string(text.data(), length);
}

// Two letters a-z can name at most 26 lines.
bool on_board_of(int x, int y, int board_size) {
    // On 19 lines the coordinates 0 to 18 become the letters a to s; the cap at 26 keeps 'a' + x
    // within the alphabet on larger boards.
    const int lines = std::min(board_size, 26);
    return x >= 0 && y >= 0 && x < lines && y < lines;
}

// The moves a reader should see flagged: each side's three costliest.
std::set<std::size_t> bad_move_counts(const MoveHistory& moves,
                                      const std::optional<GameAnalysis>& analysis) {
    std::set<std::size_t> counts;
    if (!analysis) return counts;
    for (int player : {BLACK, WHITE}) {
        for (const Mistake& mistake : biggest_mistakes(*analysis, moves, player, 3)) {
            // The set holds move numbers counted from 1, as build_sgf looks them up.
            counts.insert(mistake.move);
        }
    }
    return counts;
}

// A number as the program that reads SBKV and SBKS writes them: rounded to hundredths (halves
// upwards), with no trailing zeros and no minus before a zero.
std::string hundredths_text(double value) {
    // Adding a half before floor sends halves upwards for both signs: 0.125 becomes 0.13 and
    // -0.125 becomes -0.12.
    const double rounded = std::floor(value * 100.0 + 0.5) / 100.0;
    // Large enough for the longest finite double in fixed notation: a sign, 309 digits, the point
    // and two decimals.
    std::array<char, 512> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), rounded, std::chars_format::fixed, 2);
    if (error != std::errc{}) return "0";
    // The two decimals guarantee a point that stops the trimming of zeros: "100.00" shrinks to
    // "100." and then "100", never to "1".
    std::string formatted(text.data(), end);
    while (formatted.back() == '0') formatted.pop_back();
    if (formatted.back() == '.') formatted.pop_back();
    if (formatted == "-0") formatted = "0";
    return formatted;
}

void append_win_rate(std::string& out, const PositionJudgement& judgement) {
    // A value that is not finite has no SGF number, so its property is left out; win rate and lead
    // are tested separately.
    if (std::isfinite(judgement.black)) {
        append_property(out, SGF_WIN_RATE_NAME, hundredths_text(judgement.black));
    }
    if (judgement.lead && std::isfinite(*judgement.lead)) {
        append_property(out, SGF_SCORE_LEAD_NAME, hundredths_text(*judgement.lead));
    }
}

void append_judgement(std::string& out, const GameAnalysis& analysis, std::size_t count,
                      bool bad_move) {
    // `count` is the number of moves played, and so the index of the position after this move. The
    // analysis may be shorter than the game or have gaps; such moves get no judgement.
    if (count >= analysis.positions.size() || !analysis.positions[count]) return;
    const PositionJudgement& judgement = *analysis.positions[count];
    append_property(out, "C", judgement_comment(judgement));
    if (judgement.lead) {
        std::array<char, 32> text{};
        // V is rounded to one decimal while SBKS keeps hundredths: a lead of 3.27 gives V[3.3] and
        // SBKS[3.27].
        std::snprintf(text.data(), text.size(), "%.1f", *judgement.lead);
        append_property(out, "V", text.data());
    }
    append_win_rate(out, judgement);
    if (bad_move) append_property(out, "BM", "1");
}

// What the first node gets from this writer itself, and the moves and setup that it writes in
// their own way.
bool written_here(std::string_view name) {
    // A record read back lists its whole root in other_header, including these names; without this
    // filter the root would hold them twice. A property newly written by build_sgf itself belongs
    // in this list too.
    static constexpr std::string_view names[] = {"GM",
                                                 "FF",
                                                 "CA",
                                                 "SZ",
                                                 "KM",
                                                 "PB",
                                                 "PW",
                                                 "BR",
                                                 "WR",
                                                 "RE",
                                                 "DT",
                                                 "AB",
                                                 "AW",
                                                 "AE",
                                                 "JA",
                                                 "B",
                                                 "W",
                                                 SGF_WIN_RATE_NAME,
                                                 SGF_SCORE_LEAD_NAME};
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Names of other programs' properties: upper-case letters only, so that they read back.
bool writable_name(std::string_view name) {
    // all_of is true for an empty range, so the empty name needs its own test.
    return !name.empty() &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

void append_other_header(std::string& out, const std::vector<SgfProperty>& properties) {
    for (const SgfProperty& property : properties) {
        if (property.values.empty() || !writable_name(property.name) ||
            written_here(property.name)) {
            continue;
        }
        out += property.name;
        for (const std::string& value : property.values) {
            out += '[';
            // The reader stored these values unescaped, so they must be escaped again here.
            append_escaped(out, value);
            out += ']';
        }
    }
}

}  // namespace

std::string format_sgf_komi(double komi) {
    // Fixed notation keeps large whole values as digits ("100000.0", not "1e+05").
    std::array<char, 512> text{};
    // Without a precision to_chars gives the shortest digits that read back as the same double:
    // 7.5 stays "7.5", and 7 comes out as "7" and gets its ".0" below.
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), komi, std::chars_format::fixed);
    if (error != std::errc{}) return "7.5";  // cannot happen with this buffer; keep a sane value
    std::string formatted(text.data(), end);
    if (std::isfinite(komi) && formatted.find('.') == std::string::npos) formatted += ".0";
    return formatted;
}

std::string build_sgf(const MoveHistory& move_history, const SgfGameInfo& info) {
    std::string out;
    // Six bytes per move is the length of ";B[pd]". This is only an estimate; comments and
    // analysis make the string grow further.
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
    // An unset date means today's, an empty one means no DT at all, and any other text is written
    // as given.
    if (!info.date) {
        append_property(out, "DT", today_local_date());
    } else {
        append_optional_property(out, "DT", *info.date);
    }
    append_other_header(out, info.other_header);
    // One pass per colour gathers its stones under a single property. The name is written with the
    // first stone that qualifies, so a colour without stones leaves no bare name: black on (3,3)
    // and (15,15) gives "AB[dd][pp]".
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

    if (info.analysis) {
        append_property(out, "JA", encode_game_analysis(*info.analysis));
        // The position before the first move has no move node, so its win rate and lead go into
        // the root.
        if (!info.analysis->positions.empty() && info.analysis->positions.front()) {
            append_win_rate(out, *info.analysis->positions.front());
        }
    }
    const std::set<std::size_t> bad_moves = bad_move_counts(move_history, info.analysis);

    // `count` is the move's number from 1, so its record sits at count - 1 and its judgement at
    // count.
    for (std::size_t count = 1; count <= move_history.size(); ++count) {
        const MoveRecord& record = move_history[count - 1];
        // Resigning has no move node in the text, and whatever follows it in the history is not
        // written.
        if (record.action == MoveAction::Resign) break;
        const char colour = record.player == BLACK ? 'B' : 'W';
        if (record.action == MoveAction::Pass) {
            out += ';';
            out += colour;
            out += "[]";
        } else {
            // A point off the board has no place in the record ("tt" would even read as a pass).
            if (!on_board_of(record.x, record.y, info.board_size)) continue;
            out += ';';
            out += colour;
            out += '[';
            out += static_cast<char>('a' + record.x);
            out += static_cast<char>('a' + record.y);
            out += ']';
        }
        // Runs while the move's node is still the last one in the text, because properties belong
        // to the nearest ";" before them. A move skipped above loses its judgement too, but later
        // moves keep their own since count still advances.
        if (info.analysis) append_judgement(out, *info.analysis, count, bad_moves.count(count) > 0);
    }
    out += ")\n";
    return out;
}

SgfGameInfo plain_game_info(std::string_view black_name, std::string_view white_name,
                            std::string_view black_rank, std::string_view white_rank,
                            int board_size, double komi, std::string_view result) {
    // The views are copied into the info's own strings, so it may outlive the arguments. Date,
    // setup, other header and analysis stay as SgfGameInfo initialises them.
    SgfGameInfo info;
    info.black_name = black_name;
    info.white_name = white_name;
    info.black_rank = black_rank;
    info.white_rank = white_rank;
    info.board_size = board_size;
    info.komi = komi;
    info.result = result;
    return info;
}

std::string build_sgf(const MoveHistory& move_history, std::string_view black_name,
                      std::string_view white_name, std::string_view black_rank,
                      std::string_view white_rank, int board_size, double komi,
                      std::string_view result) {
    return build_sgf(move_history, plain_game_info(black_name, white_name, black_rank, white_rank,
                                                   board_size, komi, result));
}

}  // namespace jorvo
