/*
 * Turns the text of GNU Go's replies into numbers, and board readings into ownership and a win
 * rate from Black's side. The parsers report unusable text through an empty optional, a shorter
 * list or -1. Ownership has two routes: a territory grid, whose sign is flipped because it counts
 * White as positive, and a flood fill once the dead stones are known. The count of unsettled
 * points taken from either one sets how steep the win rate curve is. The functions share no state.
 */
#include "gnugo_readings.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

namespace jorvo::go_engine {

namespace {

// Board columns skip the letter I, so J is column 8 counting from 0.
constexpr std::string_view kColumns = "ABCDEFGHJKLMNOPQRSTUVWXYZ";

// Reads the number at the start of the text and ignores what follows, which parse_estimate_score
// relies on: "102.4, lower: -13.5" gives 102.4.
std::optional<double> to_double(std::string_view text) {
    std::string s(text);
    std::istringstream in(s);
    // Keeps '.' as the decimal point whatever global locale the program runs under.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    if (in.fail() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace

std::optional<double> parse_score_text(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    if (text[0] == '0') return 0.0;
    if (text.size() < 3 || (text[0] != 'B' && text[0] != 'W') || text[1] != '+')
        return std::nullopt;
    // The number ends at the first blank, so a note about bounds is left out: for "W+44.5 (upper"
    // end is 6 and the slice is "44.5".
    auto end = text.find_first_of(" \t\n", 2);
    auto value = to_double(text.substr(2, end == std::string_view::npos ? end : end - 2));
    if (!value) return std::nullopt;
    return text[0] == 'B' ? *value : -*value;
}

std::optional<ScoreEstimate> parse_estimate_score(std::string_view text) {
    auto lead = parse_score_text(text);
    if (!lead) return std::nullopt;
    ScoreEstimate estimate{*lead, 0};
    auto upper_at = text.find("upper bound:");
    auto lower_at = text.find("lower:");
    // Missing or unreadable bounds leave the spread at 0 without losing the lead. Bounds of 102.4
    // and -13.5 give a spread of 115.9.
    if (upper_at != std::string_view::npos && lower_at != std::string_view::npos) {
        auto upper = to_double(text.substr(upper_at + 12));
        auto lower = to_double(text.substr(lower_at + 6));
        if (upper && lower) estimate.spread = std::abs(*upper - *lower);
    }
    return estimate;
}

std::vector<std::string> split_tokens(std::string_view text) {
    std::vector<std::string> tokens;
    std::string s(text);
    std::istringstream in(s);
    std::string token;
    while (in >> token) tokens.push_back(token);
    return tokens;
}

std::vector<std::string> parse_dead_dragons(std::string_view text) {
    std::vector<std::string> dead;
    std::string s(text);
    std::istringstream lines(s);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string vertex;
        std::string status;
        // "D4:" is the shortest vertex that passes. Words after the status are not read, such as
        // the moves listed for a critical dragon.
        if (!(words >> vertex >> status) || vertex.size() < 3 || vertex.back() != ':') continue;
        if (status == "dead") dead.push_back(vertex.substr(0, vertex.size() - 1));
    }
    return dead;
}

std::vector<std::pair<std::string, double>> parse_top_moves(std::string_view text) {
    std::vector<std::pair<std::string, double>> moves;
    auto tokens = split_tokens(text);
    // A lone last token is dropped, and a value that is not a number ends the list but keeps the
    // pairs before it.
    for (std::size_t i = 0; i + 1 < tokens.size(); i += 2) {
        auto value = to_double(tokens[i + 1]);
        if (!value) break;
        moves.emplace_back(normalize_move(tokens[i]), *value);
    }
    return moves;
}

std::optional<std::vector<double>> parse_value_grid(std::string_view text, int size) {
    auto tokens = split_tokens(text);
    // The grid is taken whole or refused, because a value's place in the list is its board index.
    if (tokens.size() != static_cast<std::size_t>(size * size)) return std::nullopt;
    std::vector<double> values;
    values.reserve(tokens.size());
    for (const auto& t : tokens) {
        auto v = to_double(t);
        if (!v) return std::nullopt;
        values.push_back(*v);
    }
    return values;
}

// GTP numbers rows from the bottom, the index from the top. On a 19 × 19 board "Q16" is column 15
// and row 19 - 16 = 3, so its index is 3 * 19 + 15 = 72, which index_vertex turns back into Q16.
int vertex_index(std::string_view vertex, int size) {
    if (vertex.size() < 2 || vertex.size() > 3) return -1;
    char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(vertex[0])));
    auto column = kColumns.find(letter);
    if (column == std::string_view::npos || static_cast<int>(column) >= size) return -1;
    int number = 0;
    for (char c : vertex.substr(1)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
        number = number * 10 + (c - '0');
    }
    if (number < 1 || number > size) return -1;
    return (size - number) * size + static_cast<int>(column);
}

std::string index_vertex(int index, int size) {
    std::string vertex(1, kColumns[static_cast<std::size_t>(index % size)]);
    return vertex + std::to_string(size - index / size);
}

std::string normalize_move(std::string_view move) {
    std::string out;
    for (char c : move) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (out == "PASS") return "pass";
    if (out == "RESIGN") return "resign";
    return out;
}

std::vector<double> ownership_from_territory(const std::vector<double>& territory_white_positive,
                                             const StoneGrid& stones) {
    std::vector<double> ownership(stones.size(), 0.0);
    for (std::size_t i = 0; i < stones.size(); ++i) {
        // Clamping comes before the sign matters: a dead black stone valued 2 for White becomes 1,
        // then -1, which is White's point.
        double black_side = -std::clamp(territory_white_positive[i], -1.0, 1.0);
        // A stone GNU Go gives no territory value to is alive and owns its point; a dead
        // stone carries the surrounding side's value (up to 2: the point and the prisoner).
        if (stones[i] != 0 && std::abs(territory_white_positive[i]) < 0.5) {
            black_side = stones[i] == 1 ? 1.0 : -1.0;
        }
        ownership[i] = black_side;
    }
    return ownership;
}

std::vector<double> ownership_from_status(int size, const StoneGrid& stones,
                                          const std::vector<bool>& dead) {
    const std::size_t n = stones.size();
    std::vector<double> ownership(n, 0.0);
    std::vector<int> live(n, 0);
    // Dead stones are treated as empty points, so the fill below runs through them and they take
    // the value of the region around them. `dead` needs an entry for each point of `stones`.
    for (std::size_t i = 0; i < n; ++i) live[i] = dead[i] ? 0 : stones[i];
    std::vector<bool> seen(n, false);
    std::vector<int> region;
    std::vector<int> stack;
    for (std::size_t start = 0; start < n; ++start) {
        if (live[start] != 0) {
            ownership[start] = live[start] == 1 ? 1.0 : -1.0;
            continue;
        }
        if (seen[start]) continue;
        region.clear();
        stack.assign(1, static_cast<int>(start));
        // Points are marked when pushed, not when popped, so that one reached from two neighbours
        // enters the region once.
        seen[start] = true;
        bool touches_black = false;
        bool touches_white = false;
        while (!stack.empty()) {
            int p = stack.back();
            stack.pop_back();
            region.push_back(p);
            int x = p % size;
            int y = p / size;
            const int neighbours[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
            for (const auto& nb : neighbours) {
                // Column and row are tested apart, since index arithmetic alone would join the end
                // of one row to the start of the next.
                if (nb[0] < 0 || nb[0] >= size || nb[1] < 0 || nb[1] >= size) continue;
                int q = nb[1] * size + nb[0];
                if (live[q] == 1) {
                    touches_black = true;
                } else if (live[q] == 2) {
                    touches_white = true;
                } else if (!seen[q]) {
                    seen[q] = true;
                    stack.push_back(q);
                }
            }
        }
        // Equal flags mean that both colours touch the region or neither does, so dame and an
        // empty board both give 0.
        double value = touches_black == touches_white ? 0.0 : (touches_black ? 1.0 : -1.0);
        for (int p : region) ownership[p] = value;
    }
    return ownership;
}

int unsettled_points(const std::vector<double>& ownership) {
    return static_cast<int>(std::count_if(ownership.begin(), ownership.end(),
                                          [](double v) { return std::abs(v) < 0.9; }));
}

double black_winrate(double lead_black, int unsettled) {
    // The 0.5 keeps the divisor above zero on a settled board. With 16 unsettled points the width
    // is 0.5 + 0.35 * 4 = 1.9, so a lead of 3.8 gives 1 / (1 + exp(-2)), about 0.88.
    const double width = 0.5 + 0.35 * std::sqrt(static_cast<double>(std::max(unsettled, 0)));
    return 1.0 / (1.0 + std::exp(-lead_black / width));
}

}  // namespace jorvo::go_engine
