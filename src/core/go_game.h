#pragma once
// One game of Go on a 19x19 board: which moves are legal, what they capture, and how the game
// ends. Knows nothing of komi, scoring, clocks or the screen.
//
// Stones are kept on a padded board with chains (linked stones, size and pseudo-liberty count
// at the chain head), so a placement costs a few array operations instead of flood fills.
// Every observable result is that of the plain algorithm: capture neighbours in the order
// left, right, above, below; refuse suicide; refuse a move that recreates the position from
// before the last stone placement.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/board_grid.h"
#include "core/constants.h"
#include "core/move.h"

namespace jorvo {

class GoGame {
  public:
    GoGame();

    struct PlaceResult {
        bool ok = false;
        // Points of every removed stone, groups in the order they were found. Valid until
        // the next call on this game; copy it to keep it.
        std::span<const Point> captured;
    };

    // Places a stone of current_player. A refusal (off the board, occupied, suicide, immediate
    // ko recapture) leaves every field exactly as it was. Does not look at game_over.
    PlaceResult place_stone(int x, int y);
    // The side to move passes; the second consecutive pass ends the game. No-op once over.
    void pass_turn();
    // The given side resigns (it need not be the side to move). No-op once over.
    void resign(int player);
    // The given side has lost on time; acts even when the game is already over.
    void time_out(int player);

    // Puts a setup stone (handicap, AB/AW) on an empty point outside the move history.
    // Clears the ko reference because the position no longer follows from the moves.
    bool place_setup_stone(int x, int y, int color);

    int at(int x, int y) const { return color_[index(x, y)]; }
    Grid board() const;
    // The position before the last successful stone placement, the simple-ko reference.
    std::optional<PositionKey> prev_board_key() const;

    int current_player = BLACK;
    int captured_black = 0;  // white stones removed by Black's moves
    int captured_white = 0;
    bool game_over = false;
    std::optional<int> winner;  // set by resignation and time-out only
    int consecutive_passes = 0;
    MoveHistory move_history;
    SetupStones setup;  // the setup stones placed, in order

  private:
    static constexpr int kStride = BOARD_SIZE + 2;
    static constexpr int kCells = kStride * kStride;
    static constexpr std::uint8_t kOffBoard = 3;

    static constexpr int index(int x, int y) { return (y + 1) * kStride + (x + 1); }
    static constexpr Point point_of(int cell) { return {cell % kStride - 1, cell / kStride - 1}; }

    void put_stone(int cell, int color);
    void merge_chains(int a, int b);
    void remove_chain(int head);

    std::array<std::uint8_t, kCells> color_{};
    std::array<std::uint16_t, kCells> head_{};  // chain head of each stone
    std::array<std::uint16_t, kCells> next_{};  // circular list of each chain's stones
    std::array<std::uint16_t, kCells> size_{};  // stones in the chain, at the head
    std::array<std::uint16_t, kCells> libs_{};  // pseudo-liberties of the chain, at the head

    // What the last stone placement did: enough to recognise an immediate recapture and to
    // rebuild the position it started from.
    bool has_last_placement_ = false;
    int last_cell_ = -1;
    int last_mover_ = EMPTY;
    int ko_cell_ = -1;  // the single stone it captured, if it captured exactly one
    std::vector<Point> last_captured_;
};

}  // namespace jorvo
