/*
 * Plays stones on a one-dimensional padded board and keeps each chain's stones, size and liberty
 * count current. A placement is first judged from the counts alone, before anything is written, so
 * a refusal has nothing to undo. Once it is accepted, put_stone writes the stone and merges its
 * chains, and then remove_chain lifts opposing chains left without liberties. Size and liberties
 * are meaningful only at a chain's head cell, so other stones reach them through head_.
 */
#include "core/go_game.h"

#include <utility>

namespace jorvo {

namespace {
constexpr int kMaxHistoryReserve = 512;
}

GoGame::GoGame() {
    // The border cells keep this value for good, so neighbour lookups at the edge need no bounds
    // check: (0, 0) is cell 22 and its left neighbour, cell 21, is border.
    color_.fill(kOffBoard);
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) color_[index(x, y)] = EMPTY;
    }
    move_history.reserve(kMaxHistoryReserve);
    last_captured_.reserve(BOARD_SIZE * BOARD_SIZE);
}

GoGame::PlaceResult GoGame::place_stone(int x, int y) {
    if (!on_board(x, y)) return {};
    const int cell = index(x, y);
    if (color_[cell] != EMPTY) return {};

    const int me = current_player;
    const int opp = other_color(me);
    const int neighbours[4] = {cell - 1, cell + 1, cell - kStride, cell + kStride};

    // Distinct neighbouring chains in neighbour order, with how many of their stones touch
    // the new stone: that many pseudo-liberties disappear when it is placed.
    int chain_heads[4];
    int touching[4];
    int chains = 0;
    int empty_neighbours = 0;
    for (int n : neighbours) {
        const int c = color_[n];
        if (c == EMPTY) {
            ++empty_neighbours;
        } else if (c == BLACK || c == WHITE) {
            const int h = head_[n];
            int i = 0;
            while (i < chains && chain_heads[i] != h) ++i;
            if (i == chains) {
                chain_heads[chains] = h;
                touching[chains++] = 0;
            }
            ++touching[i];
        }
    }

    int captured_total = 0;
    int single_captured_cell = -1;
    bool keeps_liberty = empty_neighbours > 0;
    for (int i = 0; i < chains; ++i) {
        const int h = chain_heads[i];
        // Pseudo-liberties count an empty point once for each stone of the chain beside it. Two
        // stones of one chain touching this point contribute 2, so libs_ equal to touching means
        // this point is the chain's last liberty.
        const bool loses_all = libs_[h] == touching[i];
        if (color_[h] == opp && loses_all) {
            captured_total += size_[h];
            single_captured_cell = h;
        } else if (color_[h] == me && !loses_all) {
            keeps_liberty = true;
        }
    }
    if (captured_total == 0 && !keeps_liberty) return {};  // suicide

    // Retaking a ko at once recreates the position before the opponent's capture: that
    // happens exactly when the opponent's last placement took one stone here and this move
    // takes back just the stone it played.
    if (captured_total == 1 && has_last_placement_ && last_mover_ == opp && ko_cell_ == cell &&
        single_captured_cell == last_cell_) {
        return {};
    }

    put_stone(cell, me);
    last_captured_.clear();
    // Removing one opposing chain cannot give liberties to another in this list, because adjacent
    // stones of one colour are already a single chain. The heads found earlier stay valid, since
    // put_stone merges only chains of the mover's colour.
    for (int i = 0; i < chains; ++i) {
        const int h = chain_heads[i];
        if (color_[h] == opp && libs_[h] == 0) remove_chain(h);
    }

    if (me == BLACK) {
        captured_black += captured_total;
    } else {
        captured_white += captured_total;
    }
    has_last_placement_ = true;
    last_cell_ = cell;
    last_mover_ = me;
    ko_cell_ = captured_total == 1 ? index(last_captured_[0].x, last_captured_[0].y) : -1;
    consecutive_passes = 0;
    move_history.push_back(MoveRecord::move(me, x, y));
    current_player = opp;
    return {true, std::span<const Point>(last_captured_)};
}

void GoGame::put_stone(int cell, int color) {
    color_[cell] = static_cast<std::uint8_t>(color);
    head_[cell] = static_cast<std::uint16_t>(cell);
    next_[cell] = static_cast<std::uint16_t>(cell);
    size_[cell] = 1;
    std::uint16_t own_libs = 0;
    const int neighbours[4] = {cell - 1, cell + 1, cell - kStride, cell + kStride};
    for (int n : neighbours) {
        const int c = color_[n];
        if (c == EMPTY) {
            ++own_libs;
        } else if (c == BLACK || c == WHITE) {
            --libs_[head_[n]];
        }
    }
    libs_[cell] = own_libs;
    // head_[cell] is read afresh for each neighbour because a merge may have changed it. A
    // neighbour already joined is skipped, or its counts would be added twice.
    for (int n : neighbours) {
        if (color_[n] == color && head_[n] != head_[cell]) merge_chains(head_[cell], head_[n]);
    }
}

void GoGame::merge_chains(int a, int b) {
    if (size_[a] < size_[b]) std::swap(a, b);
    // Relabel the smaller chain, then splice the two circular lists.
    int s = b;
    do {
        head_[s] = static_cast<std::uint16_t>(a);
        s = next_[s];
    } while (s != b);
    // Swapping one link from each of two circular lists joins them into one. Within a single list
    // the same swap would split it, so a and b must head different chains.
    std::swap(next_[a], next_[b]);
    size_[a] = static_cast<std::uint16_t>(size_[a] + size_[b]);
    libs_[a] = static_cast<std::uint16_t>(libs_[a] + libs_[b]);
}

void GoGame::remove_chain(int head) {
    const std::size_t first = last_captured_.size();
    int s = head;
    // The whole chain is emptied before liberties are handed back, so the removed stones do not
    // credit one another.
    do {
        color_[s] = EMPTY;
        last_captured_.push_back(point_of(s));
        s = next_[s];
    } while (s != head);
    // Each removed stone hands a liberty back to every neighbouring stone.
    for (std::size_t i = first; i < last_captured_.size(); ++i) {
        const int cell = index(last_captured_[i].x, last_captured_[i].y);
        const int neighbours[4] = {cell - 1, cell + 1, cell - kStride, cell + kStride};
        for (int n : neighbours) {
            const int c = color_[n];
            if (c == BLACK || c == WHITE) ++libs_[head_[n]];
        }
    }
}

void GoGame::pass_turn() {
    if (game_over) return;
    move_history.push_back(MoveRecord::pass(current_player));
    if (++consecutive_passes >= 2) {
        game_over = true;
        return;
    }
    current_player = other_color(current_player);
}

void GoGame::resign(int player) {
    if (game_over) return;
    move_history.push_back(MoveRecord::resign(player));
    game_over = true;
    winner = other_color(player);
}

// Adds nothing to the history and overwrites a winner set earlier.
void GoGame::time_out(int player) {
    game_over = true;
    winner = other_color(player);
}

bool GoGame::place_setup_stone(int x, int y, int color) {
    if (!on_board(x, y) || (color != BLACK && color != WHITE)) return false;
    const int cell = index(x, y);
    if (color_[cell] != EMPTY) return false;
    put_stone(cell, color);
    has_last_placement_ = false;
    ko_cell_ = -1;
    setup.push_back({x, y, color});
    return true;
}

Grid GoGame::board() const {
    Grid grid{};
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) grid[y][x] = color_[index(x, y)];
    }
    return grid;
}

// Takes the last stone off again and puts back what it captured, in the colour opposite to the
// mover. Passes leave this data alone; a setup stone clears it, which gives nullopt.
std::optional<PositionKey> GoGame::prev_board_key() const {
    if (!has_last_placement_) return std::nullopt;
    Grid before = board();
    const Point placed = point_of(last_cell_);
    before[placed.y][placed.x] = EMPTY;
    for (const Point& p : last_captured_) before[p.y][p.x] = other_color(last_mover_);
    return _board_key(before);
}

}  // namespace jorvo
