#pragma once
// The line of play a review goes through: the recorded game, the variation the user tries on
// top of it, how far into it the board is, and the positions marked to come back to. Knows
// nothing of the screen or the engine; the review window is a view over it.

#include <cstddef>
#include <optional>
#include <vector>

#include "core/go_game.h"
#include "core/move.h"

namespace jorvo {

class ReviewLine {
  public:
    explicit ReviewLine(MoveHistory moves, SetupStones setup = {});

    const MoveHistory& moves() const { return moves_; }
    const MoveHistory& start_moves() const { return start_moves_; }
    const SetupStones& setup() const { return setup_; }
    // Moves of the line shown on the board (0: the position before the first move).
    std::size_t index() const { return index_; }
    std::size_t size() const { return moves_.size(); }
    // Ascending move counts; each names the position right after that many moves.
    const std::vector<std::size_t>& milestones() const { return milestones_; }
    bool on_start_line() const { return moves_ == start_moves_; }

    // The position after `index()` moves, replayed by the rules; a resignation ends it.
    GoGame position() const;
    // The moves up to the index: what the engine is asked about.
    MoveHistory moves_to_index() const;
    int side_to_move() const;

    // Moves the index by `delta` within the line; true when it went forward.
    bool step(int delta);
    void go_first() { index_ = 0; }
    void go_last() { index_ = moves_.size(); }

    // A stone of the side to move at (x, y), if the rules allow it: the line is cut at the
    // index, the move appended and shown. False (nothing changes) for an illegal point.
    bool try_move(int x, int y);
    // The side to move passes: the line is cut at the index and the pass appended and shown.
    void play_pass();

    // The nearest milestone behind the index; else back to where the line left the recorded
    // game. False when there was nowhere to go.
    bool back_to_start();

    // The recorded game's position after `count` moves, leaving a variation as back_to_start
    // does (milestones past the branch point go).
    void go_to_recorded(std::size_t count);

    // Marks the index (not 0, not yet marked).
    bool mark();
    // Removes the largest milestone.
    bool drop_last();
    void clear_milestones() { milestones_.clear(); }
    bool is_marked(std::size_t count) const;
    // Marks or unmarks a move count within the shown part of the line.
    bool toggle(std::size_t count);
    // The move that put the stone at (x, y) on the board shown: the latest move there among
    // the first index moves, as a move count; nothing on an empty point.
    std::optional<std::size_t> milestone_of_stone(int x, int y) const;

  private:
    void cut_and_append(const MoveRecord& record);
    void drop_milestones_beyond(std::size_t count);

    MoveHistory moves_;
    MoveHistory start_moves_;
    SetupStones setup_;
    std::size_t index_ = 0;
    std::vector<std::size_t> milestones_;
};

}  // namespace jorvo
