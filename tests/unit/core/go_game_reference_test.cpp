// Plays long random games on GoGame and on a plain implementation of the rules built from the
// bare-board helpers (flood fills and full-board keys), and requires the same answer to every
// move. The fast board keeps chains and liberty counts incrementally; this is where a slip in
// that bookkeeping shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>

#include "core/go_game.h"

namespace jorvo {
namespace {

class PlainGame {
  public:
    Grid board{};
    int current_player = BLACK;
    std::optional<PositionKey> prev_key;
    int captured[3] = {0, 0, 0};
    int ko_refusals = 0;

    bool place(int x, int y, std::vector<Point>& captured_points) {
        captured_points.clear();
        if (!on_board(x, y) || board[y][x] != EMPTY) return false;
        const PositionKey before = _board_key(board);
        const int me = current_player;
        const int opp = other_color(me);
        board[y][x] = me;
        for (const Point& n : _neighbors(x, y)) {
            if (board[n.y][n.x] != opp) continue;
            GroupInfo g = _get_group(board, n.x, n.y);
            if (g.liberties.empty()) {
                _remove_group(board, g.stones);
                captured_points.insert(captured_points.end(), g.stones.begin(), g.stones.end());
            }
        }
        const bool suicide = _get_group(board, x, y).liberties.empty();
        const bool ko = !suicide && prev_key && _board_key(board) == *prev_key;
        ko_refusals += ko ? 1 : 0;
        if (suicide || ko) {
            board[y][x] = EMPTY;
            for (const Point& p : captured_points) board[p.y][p.x] = opp;
            captured_points.clear();
            return false;
        }
        prev_key = before;
        captured[me] += static_cast<int>(captured_points.size());
        current_player = opp;
        return true;
    }
};

std::vector<Point> sorted(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

TEST(GoGameAgainstPlainRules, RandomGamesAgreeMoveByMove) {
    std::mt19937 rng(20261215);
    int refusals = 0;
    int captures = 0;
    int ko_refusals = 0;
    for (int game_number = 0; game_number < 300; ++game_number) {
        GoGame fast;
        PlainGame plain;
        // Small regions make captures, suicides and kos frequent.
        const int span = game_number % 3 == 0 ? BOARD_SIZE : 5 + game_number % 5;
        std::uniform_int_distribution<int> coord(-1, span);
        std::vector<Point> plain_captured;
        for (int move = 0; move < 600; ++move) {
            int x = coord(rng);
            int y = coord(rng);
            // Often try to retake at once where a single stone was just captured.
            if (plain_captured.size() == 1 && rng() % 2 == 0) {
                x = plain_captured[0].x;
                y = plain_captured[0].y;
            }
            // Now and then the same side moves twice, as damaged records make replays do.
            if (rng() % 17 == 0) {
                fast.current_player = other_color(fast.current_player);
                plain.current_player = fast.current_player;
            }
            const auto fast_result = fast.place_stone(x, y);
            const bool plain_ok = plain.place(x, y, plain_captured);
            ASSERT_EQ(fast_result.ok, plain_ok) << "game " << game_number << " move " << move;
            // The order of points inside one removed group is not part of the contract.
            ASSERT_EQ(sorted(std::vector<Point>(fast_result.captured.begin(),
                                                fast_result.captured.end())),
                      sorted(plain_captured))
                << "game " << game_number << " move " << move;
            ASSERT_EQ(fast.board(), plain.board) << "game " << game_number << " move " << move;
            ASSERT_EQ(fast.prev_board_key(), plain.prev_key);
            ASSERT_EQ(fast.current_player, plain.current_player);
            refusals += plain_ok ? 0 : 1;
            captures += static_cast<int>(plain_captured.size());
        }
        ko_refusals += plain.ko_refusals;
        EXPECT_EQ(fast.captured_black, plain.captured[BLACK]);
        EXPECT_EQ(fast.captured_white, plain.captured[WHITE]);
    }
    // The games must actually have exercised the interesting paths.
    EXPECT_GT(refusals, 1000);
    EXPECT_GT(captures, 1000);
    EXPECT_GT(ko_refusals, 30);
}

}  // namespace
}  // namespace jorvo
