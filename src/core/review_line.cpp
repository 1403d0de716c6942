/*
 * Keeps a line of moves and an index into it. Stepping changes only the index, while a new move or
 * pass cuts the line there and appends. The recorded game stays untouched beside it, so a
 * variation can be left at the point where the two part. Positions are not stored but replayed on
 * demand. The milestones stay ascending and free of duplicates, which the binary searches rely on.
 */
#include "core/review_line.h"

#include <algorithm>

#include "core/constants.h"
#include "core/replay.h"

namespace jorvo {

// The initialisers depend on the members' declaration order: start_moves_ and index_ read moves_
// after it is filled. The review opens at the end of the game.
ReviewLine::ReviewLine(MoveHistory moves, SetupStones setup)
    : moves_(std::move(moves)),
      start_moves_(moves_),
      setup_(std::move(setup)),
      index_(moves_.size()) {}

GoGame ReviewLine::position() const {
    return replay_moves(setup_, moves_, index_, ResignationInReplay::Stop);
}

MoveHistory ReviewLine::moves_to_index() const {
    return MoveHistory(moves_.begin(), moves_.begin() + static_cast<std::ptrdiff_t>(index_));
}

int ReviewLine::side_to_move() const {
    // Follows the last mover's colour rather than counting moves, so handicap games and repeated
    // colours work.
    if (index_ > 0) return other_color(moves_[index_ - 1].player);
    if (!moves_.empty()) return moves_.front().player;
    // A handicap's first move is White's.
    return setup_.empty() ? BLACK : WHITE;
}

bool ReviewLine::step(int delta) {
    const auto before = static_cast<long long>(index_);
    // Signed arithmetic keeps a step back from wrapping: index 2 with delta -10 gives 0.
    const long long wanted = std::clamp(before + delta, 0LL, static_cast<long long>(moves_.size()));
    index_ = static_cast<std::size_t>(wanted);
    return wanted > before;
}

bool ReviewLine::try_move(int x, int y) {
    // The move is tried on a rebuilt game, so a refusal leaves the line as it was.
    GoGame game = position();
    const int player = side_to_move();
    game.current_player = player;
    if (!game.place_stone(x, y).ok) return false;
    cut_and_append(MoveRecord::move(player, x, y));
    return true;
}

void ReviewLine::play_pass() {
    cut_and_append(MoveRecord::pass(side_to_move()));
}

void ReviewLine::cut_and_append(const MoveRecord& record) {
    moves_.resize(index_);
    // A mark at the cut itself stays, as its position is unchanged: cutting at 4 turns marks 3, 4,
    // 7 into 3, 4.
    drop_milestones_beyond(index_);
    moves_.push_back(record);
    index_ = moves_.size();
}

void ReviewLine::drop_milestones_beyond(std::size_t count) {
    std::erase_if(milestones_, [count](std::size_t m) { return m > count; });
}

void ReviewLine::go_to_recorded(std::size_t count) {
    if (!on_start_line()) {
        // The length of the common beginning is the branch point. Marks up to it name the same
        // positions in both lines and survive. Passing both ends lets either line be the shorter
        // one.
        const auto [line_end, start_end] =
            std::mismatch(moves_.begin(), moves_.end(), start_moves_.begin(), start_moves_.end());
        drop_milestones_beyond(static_cast<std::size_t>(line_end - moves_.begin()));
        moves_ = start_moves_;
    }
    index_ = std::min(count, moves_.size());
}

bool ReviewLine::back_to_start() {
    // Searched from the largest down, so the first hit is the nearest: index 8 with marks 3, 6, 8
    // goes to 6. This step stays within a variation.
    const auto behind = std::find_if(milestones_.rbegin(), milestones_.rend(),
                                     [this](std::size_t m) { return m < index_; });
    if (behind != milestones_.rend()) {
        index_ = *behind;
        return true;
    }
    if (on_start_line()) return false;
    const auto [line_end, start_end] =
        std::mismatch(moves_.begin(), moves_.end(), start_moves_.begin(), start_moves_.end());
    const auto branch = static_cast<std::size_t>(line_end - moves_.begin());
    moves_ = start_moves_;
    index_ = std::min(branch, moves_.size());
    drop_milestones_beyond(index_);
    return true;
}

bool ReviewLine::mark() {
    if (index_ == 0 || is_marked(index_)) return false;
    // Inserting at the upper bound keeps the marks sorted.
    milestones_.insert(std::upper_bound(milestones_.begin(), milestones_.end(), index_), index_);
    return true;
}

bool ReviewLine::drop_last() {
    if (milestones_.empty()) return false;
    milestones_.pop_back();
    return true;
}

bool ReviewLine::is_marked(std::size_t count) const {
    return std::binary_search(milestones_.begin(), milestones_.end(), count);
}

bool ReviewLine::toggle(std::size_t count) {
    if (count == 0 || count > moves_.size()) return false;
    if (is_marked(count)) {
        std::erase(milestones_, count);
    } else {
        milestones_.insert(std::upper_bound(milestones_.begin(), milestones_.end(), count), count);
    }
    return true;
}

std::optional<std::size_t> ReviewLine::milestone_of_stone(int x, int y) const {
    if (position().at(x, y) == EMPTY) return std::nullopt;
    // Runs backwards because a point can be played again after a capture; the latest move there
    // owns the stone.
    for (std::size_t i = index_; i > 0; --i) {
        const MoveRecord& record = moves_[i - 1];
        if (record.action == MoveAction::Move && record.x == x && record.y == y) return i;
    }
    return std::nullopt;  // a setup stone
}

}  // namespace jorvo
