#pragma once
// The stones on a 19x19 grid with their groups, liberties, simple-ko point, captures and a
// Zobrist hash, kept up to date move by move. Copyable by value (a few kilobytes, no heap).
// It knows nothing of turns, superko or scoring rules: Position adds those.
//
// Groups are circular lists of their stones with one stone as the head that holds the group's
// size and liberty count. The way lists are merged and rebuilt is deliberate: the ladder reader
// finds liberties in list order, so that order has to be the same as in the engine whose network
// we evaluate for its ladder features to come out the same.

#include <cstdint>

#include "stone.h"

namespace jorvo::go_engine {

class Board {
  public:
    // What undo needs to take a move back (moves are undone in reverse order).
    struct MoveRecord {
        Loc loc = kNullLoc;
        Loc ko_loc = kNullLoc;
        Color color = Color::Empty;
        std::uint8_t capture_dirs = 0;  // bits 0-3: captured towards that neighbour; 0x10: suicide
    };

    Board();

    Color color(Loc loc) const { return colors_[loc]; }
    bool on_board(Loc loc) const {
        return loc >= 0 && loc < kLocCount && colors_[loc] != Color::Wall;
    }
    // Group accessors; loc must hold a stone.
    Loc head(Loc loc) const { return heads_[loc]; }
    Loc next_in_group(Loc loc) const { return next_[loc]; }
    int liberties(Loc loc) const { return groups_[heads_[loc]].liberties; }
    int group_size(Loc loc) const { return groups_[heads_[loc]].size; }

    Loc ko_loc() const { return ko_loc_; }
    void clear_ko() { ko_loc_ = kNullLoc; }
    void set_ko(Loc loc) { ko_loc_ = loc; }
    std::uint64_t position_hash() const { return hash_; }
    // Stones of that colour taken off the board so far (captures and suicides).
    int captured(Color c) const { return c == Color::Black ? black_captured_ : white_captured_; }

    int immediate_liberties(Loc loc) const;
    bool is_suicide(Loc loc, Color c) const;
    // A lone stone without liberties is always illegal; a multi-stone suicide only when the
    // rules forbid it.
    bool is_illegal_suicide(Loc loc, Color c, bool multi_stone_suicide_legal) const;
    // Empty point, not the simple-ko point, not an illegal suicide. Pass is legal.
    bool is_legal(Loc loc, Color c, bool multi_stone_suicide_legal) const;
    bool is_legal_ignoring_ko(Loc loc, Color c, bool multi_stone_suicide_legal) const;
    // An empty point whose neighbours are all the opponent's (or walls) with exactly one group in
    // atari, of one stone: playing there retakes a ko.
    bool would_be_ko_capture(Loc loc, Color c) const;
    bool is_adjacent_to(Loc loc, Color c) const;
    bool is_adjacent_to_group(Loc loc, Loc group_head) const;
    bool is_liberty_of(Loc loc, Loc group_head) const;

    // Liberties a stone of c played at loc would have, counted up to max.
    int liberties_after_play(Loc loc, Color c, int max) const;
    // Fast bounds of the same.
    void liberty_bounds_after_play(Loc loc, Color c, int& lower, int& upper) const;
    std::uint64_t hash_after_move(Loc loc, Color c) const;

    // Plays a move assumed legal (pass clears the ko point), capturing and, for a suicide,
    // removing the mover's own group.
    void play(Loc loc, Color c);
    MoveRecord play_recorded(Loc loc, Color c);
    void undo(const MoveRecord& record);

    // Sets up a stone as a handicap or position set-up does: on an empty point unless it would
    // be a lone stone without liberties, captures what it takes; clears the ko point.
    bool set_stone(Loc loc, Color c);

    int stone_count(Color c) const;

  private:
    struct Group {
        std::int16_t size;
        std::int16_t liberties;
    };

    void merge_groups(Loc loc1, Loc loc2);
    int remove_group(Loc loc);
    void change_surrounding_liberties(Loc loc, Color c, int delta);
    void add_group(Loc loc, Color c);
    Loc add_group_helper(Loc head, Loc tail_target, Loc loc, Color c);
    void rebuild_group(Loc loc, Color c);
    Loc rebuild_group_helper(Loc head, Loc tail_target, Loc loc, Color c);

    Color colors_[kLocCount];
    std::int16_t heads_[kLocCount];
    std::int16_t next_[kLocCount];
    Group groups_[kLocCount];
    Loc ko_loc_ = kNullLoc;
    std::uint64_t hash_ = 0;
    int black_captured_ = 0;
    int white_captured_ = 0;
};

}  // namespace jorvo::go_engine
