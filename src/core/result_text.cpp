/*
 * Turns scores into a winner word and a Japanese result text. score_lead_to_result starts from an
 * engine's lead and rounds it, while simple_area_count counts the board itself; both phrase a win
 * through win_by and margin_text, and use fixed texts for a draw.
 */
#include "core/result_text.h"

#include <cmath>
#include <vector>

namespace jorvo {

namespace {

// Dropping the sign lets a negative komi work too: 6.5 and -6.5 both leave 0.5.
bool has_half_point(double komi) {
    const double fraction = std::fabs(komi - std::trunc(komi));
    return std::fabs(fraction - 0.5) <= 0.01;
}

// std::nearbyint rounds halves to the even neighbour under the default rounding mode.
double round_half_even(double value) {
    return std::nearbyint(value);
}

std::string winner_word(int color) {
    return std::string(color == BLACK ? WINNER_BLACK : WINNER_WHITE);
}

CountResult win_by(std::string winner, double margin) {
    return {std::move(winner), margin_text(margin) + "勝ち"};
}

}  // namespace

std::string margin_text(double margin) {
    // Handled first, as the general form below would give "0目半".
    if (margin == 0.5) return "半目";
    const double whole = std::trunc(margin);
    const long long points = static_cast<long long>(whole);
    if (margin == whole) return std::to_string(points) + "目";
    return std::to_string(points) + "目半";
}

CountResult score_lead_to_result(double score_lead, double komi) {
    const double raw = std::fabs(score_lead);
    // Shifting by 0.5 around the rounding lands on a half point: with komi 7.5 a lead of 6.8 goes
    // 6.3, 6, 6.5. The smallest margin is then 0.5, so a draw can only come from the other branch,
    // where a lead of 0.2 rounds to 0.
    const double margin =
        has_half_point(komi) ? round_half_even(raw - 0.5) + 0.5 : round_half_even(raw);
    if (margin <= 0) return {std::string(WINNER_DRAW), std::string(DRAW_RESULT)};
    return win_by(winner_word(score_lead > 0 ? BLACK : WHITE), margin);
}

CountResult simple_area_count(const Grid& board, double komi, bool fallback) {
    int black_points = 0;
    int white_points = 0;
    std::array<std::array<bool, BOARD_SIZE>, BOARD_SIZE> visited{};
    std::vector<Point> stack;
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            const int value = board[y][x];
            if (value == BLACK) ++black_points;
            if (value == WHITE) ++white_points;
            if (value != EMPTY || visited[y][x]) continue;

            int region_size = 0;
            bool touches_black = false;
            bool touches_white = false;
            // Points are marked when pushed, not when popped, so a point reached from two
            // neighbours is counted once.
            visited[y][x] = true;
            stack.push_back({x, y});
            while (!stack.empty()) {
                const Point p = stack.back();
                stack.pop_back();
                ++region_size;
                const Point around[4] = {
                    {p.x - 1, p.y}, {p.x + 1, p.y}, {p.x, p.y - 1}, {p.x, p.y + 1}};
                for (const Point& n : around) {
                    if (!on_board(n.x, n.y)) continue;
                    const int c = board[n.y][n.x];
                    if (c == BLACK) touches_black = true;
                    if (c == WHITE) touches_white = true;
                    if (c == EMPTY && !visited[n.y][n.x]) {
                        visited[n.y][n.x] = true;
                        stack.push_back(n);
                    }
                }
            }
            // A region touching both colours counts for nobody, and neither does an entirely empty
            // board, which White therefore wins by a positive komi.
            if (touches_black && !touches_white) black_points += region_size;
            if (touches_white && !touches_black) white_points += region_size;
        }
    }

    const double black_score = black_points;
    // With 184 points for Black, 177 for White and komi 7.5, White has 184.5 and wins by "半目勝ち".
    const double white_score = white_points + komi;
    const double margin = std::fabs(black_score - white_score);
    CountResult result;
    if (black_score == white_score) {
        result = {std::string(WINNER_DRAW), std::string(DRAW_RESULT)};
    } else {
        result = win_by(winner_word(black_score > white_score ? BLACK : WHITE), margin);
    }
    if (fallback) result.result_text += FALLBACK_SUFFIX;
    return result;
}

std::string resignation_result_text(int winner) {
    return winner_word(winner) + "中押し勝ち";
}

std::string timeout_result_text(int winner) {
    return winner_word(winner) + "時間切れ勝ち";
}

}  // namespace jorvo
