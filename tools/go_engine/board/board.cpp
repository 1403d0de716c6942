/*
 * Keeps a padded board on which the stones of a group form a ring through next_ and share a head
 * in heads_; size and distinct liberties are stored in groups_ at that head only. play updates
 * these records step by step: place the stone, join own neighbours, take liberties from opponents,
 * remove groups left with none, set the ko point. undo runs the changes backwards from a
 * MoveRecord, so moves must be undone newest first. The hash changes by XOR, so adding and
 * removing a stone are the same operation on it.
 */
#include "board.h"

#include <algorithm>

#include "zobrist.h"

namespace jorvo::go_engine {

namespace {
std::int16_t as_loc16(Loc loc) {
    return static_cast<std::int16_t>(loc);
}
}  // namespace

Board::Board() {
    // Everything starts as wall and only the playable points are opened, so a neighbour of a
    // playable point can be read without a bounds check.
    std::fill(std::begin(colors_), std::end(colors_), Color::Wall);
    std::fill(std::begin(heads_), std::end(heads_), std::int16_t{0});
    std::fill(std::begin(next_), std::end(next_), std::int16_t{0});
    std::fill(std::begin(groups_), std::end(groups_), Group{0, 0});
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) colors_[loc_at(x, y)] = Color::Empty;
}

int Board::immediate_liberties(Loc loc) const {
    int count = 0;
    for (int offset : kNeighbourOffsets)
        if (colors_[loc + offset] == Color::Empty) ++count;
    return count;
}

bool Board::is_suicide(Loc loc, Color c) const {
    if (loc == kPassLoc) return false;
    const Color opp = opponent(c);
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        const Color there = colors_[adj];
        if (there == Color::Empty) return false;
        // The point itself is one of that group's liberties, so the group needs a second one to
        // survive the move.
        if (there == c && liberties(adj) > 1) return false;
        if (there == opp && liberties(adj) == 1) return false;
    }
    return true;
}

bool Board::is_illegal_suicide(Loc loc, Color c, bool multi_stone_suicide_legal) const {
    const Color opp = opponent(c);
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        const Color there = colors_[adj];
        if (there == Color::Empty) return false;
        // With multi-stone suicide legal, one own neighbour is enough, whatever its liberties. A
        // lone stone that captures nothing and has no empty neighbour stays illegal under either
        // rule.
        if (there == c && (multi_stone_suicide_legal || liberties(adj) > 1)) return false;
        if (there == opp && liberties(adj) == 1) return false;
    }
    return true;
}

bool Board::is_legal_ignoring_ko(Loc loc, Color c, bool multi_stone_suicide_legal) const {
    if (c != Color::Black && c != Color::White) return false;
    if (loc == kPassLoc) return true;
    // The range is tested first because colors_ is read right after it. Wall points fail the Empty
    // test.
    return loc >= 0 && loc < kLocCount && colors_[loc] == Color::Empty &&
           !is_illegal_suicide(loc, c, multi_stone_suicide_legal);
}

bool Board::is_legal(Loc loc, Color c, bool multi_stone_suicide_legal) const {
    // The ban holds for whichever colour asks, and lasts until the next play or undo sets ko_loc_
    // again.
    if (loc != kPassLoc && loc == ko_loc_) return false;
    return is_legal_ignoring_ko(loc, c, multi_stone_suicide_legal);
}

bool Board::would_be_ko_capture(Loc loc, Color c) const {
    if (colors_[loc] != Color::Empty) return false;
    const Color opp = opponent(c);
    Loc capturable = kNullLoc;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        // An empty or own neighbour would leave the new stone with another liberty or in a larger
        // group, so the capture could be no ko. For the same reason exactly one neighbour may be
        // in atari, and it must be a single stone.
        if (colors_[adj] != Color::Wall && colors_[adj] != opp) return false;
        if (colors_[adj] == opp && liberties(adj) == 1) {
            if (capturable != kNullLoc) return false;
            capturable = adj;
        }
    }
    return capturable != kNullLoc && group_size(capturable) == 1;
}

bool Board::is_adjacent_to(Loc loc, Color c) const {
    for (int offset : kNeighbourOffsets)
        if (colors_[loc + offset] == c) return true;
    return false;
}

bool Board::is_adjacent_to_group(Loc loc, Loc group_head) const {
    const Color c = colors_[group_head];
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        // The colour is compared too, because points emptied by a capture keep their old heads_
        // value.
        if (colors_[adj] == c && heads_[adj] == group_head) return true;
    }
    return false;
}

bool Board::is_liberty_of(Loc loc, Loc group_head) const {
    return is_adjacent_to_group(loc, group_head);
}

// Cheap limits without walking any group. Groups touching the point on several sides are not
// merged in the sums, which can only raise the upper limit. With two empty neighbours, one own
// group of 4 liberties and an opponent not in atari, the limits are 3 and 5.
void Board::liberty_bounds_after_play(Loc loc, Color c, int& lower, int& upper) const {
    const Color opp = opponent(c);
    int immediate = 0;
    int captures = 0;
    int stones_captured = 0;
    int connection_libs = 0;
    int max_connection_libs = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] == Color::Empty) {
            ++immediate;
        } else if (colors_[adj] == opp) {
            if (liberties(adj) == 1) {
                ++captures;
                stones_captured += group_size(adj);
            }
        } else if (colors_[adj] == c) {
            // One liberty is taken off because the played point itself is used up.
            const int extra = liberties(adj) - 1;
            connection_libs += extra;
            max_connection_libs = std::max(max_connection_libs, extra);
        }
    }
    lower = captures + std::max(max_connection_libs, immediate);
    upper = immediate + stones_captured + connection_libs;
}

// Counts exactly but stops at max, so a result equal to max means "at least that many". The board
// is not changed; captures are only imagined through would_be_empty.
int Board::liberties_after_play(Loc loc, Color c, int max) const {
    const Color opp = opponent(c);
    Loc libs[kPoints];
    int num_libs = 0;
    Loc captured_heads[4];
    int num_captured = 0;

    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] == Color::Empty) {
            libs[num_libs++] = adj;
            if (num_libs >= max) return max;
        } else if (colors_[adj] == opp && liberties(adj) == 1) {
            libs[num_libs++] = adj;
            if (num_libs >= max) return max;
            // Remembering the captured head makes the group's other stones count as empty too,
            // which matters where they touch own groups being connected.
            const Loc h = heads_[adj];
            if (std::find(captured_heads, captured_heads + num_captured, h) ==
                captured_heads + num_captured)
                captured_heads[num_captured++] = h;
        }
    }
    auto would_be_empty = [&](Loc l) {
        if (colors_[l] == Color::Empty) return true;
        if (colors_[l] == opp)
            return std::find(captured_heads, captured_heads + num_captured, heads_[l]) !=
                   captured_heads + num_captured;
        return false;
    };

    Loc connected_heads[4];
    int num_connected = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] != c) continue;
        const Loc h = heads_[adj];
        if (std::find(connected_heads, connected_heads + num_connected, h) !=
            connected_heads + num_connected)
            continue;
        connected_heads[num_connected++] = h;
        Loc cur = adj;
        do {
            for (int o : kNeighbourOffsets) {
                const Loc lib = cur + o;
                // The played point is still empty on the board and has to be left out by hand. The
                // search through libs keeps a liberty shared by several stones from counting
                // twice.
                if (lib != loc && would_be_empty(lib) &&
                    std::find(libs, libs + num_libs, lib) == libs + num_libs) {
                    libs[num_libs++] = lib;
                    if (num_libs >= max) return max;
                }
            }
            cur = next_[cur];
        } while (cur != adj);
    }
    return num_libs;
}

// Foretells the hash that play would leave, without touching the board, so its capture and suicide
// rules must stay in step with play.
std::uint64_t Board::hash_after_move(Loc loc, Color c) const {
    if (loc == kPassLoc) return hash_;
    std::uint64_t hash = hash_ ^ zobrist::stone(loc, c);
    const Color opp = opponent(c);
    bool suicide = true;
    Loc seen[4];
    int num_seen = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] == Color::Empty) {
            suicide = false;
        } else if (colors_[adj] == c && liberties(adj) > 1) {
            suicide = false;
        } else if (colors_[adj] == opp && liberties(adj) == 1) {
            const Loc h = heads_[adj];
            // XOR undoes itself, so a captured group met from two sides must be removed once; a
            // second time would put it back.
            if (std::find(seen, seen + num_seen, h) != seen + num_seen) continue;
            seen[num_seen++] = h;
            suicide = false;
            Loc cur = adj;
            do {
                hash ^= zobrist::stone(cur, opp);
                cur = next_[cur];
            } while (cur != adj);
        }
    }
    // Nothing was captured here, so seen is still empty and can be reused for own groups. The new
    // stone is taken out last, so a lone suicide ends with the starting hash.
    if (suicide) {
        for (int offset : kNeighbourOffsets) {
            const Loc adj = loc + offset;
            if (colors_[adj] != c || liberties(adj) != 1) continue;
            const Loc h = heads_[adj];
            if (std::find(seen, seen + num_seen, h) != seen + num_seen) continue;
            seen[num_seen++] = h;
            Loc cur = adj;
            do {
                hash ^= zobrist::stone(cur, c);
                cur = next_[cur];
            } while (cur != adj);
        }
        hash ^= zobrist::stone(loc, c);
    }
    return hash;
}

// Makes no legality check of its own: the point must be empty and the colour Black or White. A
// pass only lifts the ko ban.
void Board::play(Loc loc, Color c) {
    if (loc == kPassLoc) {
        ko_loc_ = kNullLoc;
        return;
    }
    const Color opp = opponent(c);
    colors_[loc] = c;
    hash_ ^= zobrist::stone(loc, c);
    groups_[loc] = Group{1, static_cast<std::int16_t>(immediate_liberties(loc))};
    heads_[loc] = as_loc16(loc);
    next_[loc] = as_loc16(loc);

    int num_captured = 0;
    Loc possible_ko = kNullLoc;
    Loc opp_seen[4];
    int num_opp_seen = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] == c) {
            // An earlier direction may already have joined this group; merging it again would
            // corrupt the ring and the counts.
            if (heads_[adj] == heads_[loc]) continue;
            // The played point was one of this group's liberties and is now filled.
            --groups_[heads_[adj]].liberties;
            merge_groups(adj, loc);
        } else if (colors_[adj] == opp) {
            const Loc h = heads_[adj];
            // A group touched on two sides loses this liberty once, not twice.
            if (std::find(opp_seen, opp_seen + num_opp_seen, h) != opp_seen + num_opp_seen)
                continue;
            --groups_[h].liberties;
            opp_seen[num_opp_seen++] = h;
            if (groups_[h].liberties == 0) {
                // The new stone is already on the board, so remove_group credits the freed points
                // to its group as well.
                num_captured += remove_group(adj);
                possible_ko = adj;
            }
        }
    }

    const Group& own = groups_[heads_[loc]];
    // A lone stone that took one stone and has a single liberty can have only the captured point
    // as that liberty, and retaking there is barred.
    ko_loc_ = (num_captured == 1 && own.size == 1 && own.liberties == 1) ? possible_ko : kNullLoc;
    if (c == Color::Black)
        white_captured_ += num_captured;
    else
        black_captured_ += num_captured;

    // Tested after the captures, since they may have given the group liberties. What remains
    // without any is suicide, and the stones go to the mover's own colour's losses.
    if (liberties(loc) == 0) {
        const int lost = remove_group(loc);
        if (c == Color::Black)
            black_captured_ += lost;
        else
            white_captured_ += lost;
    }
}

Board::MoveRecord Board::play_recorded(Loc loc, Color c) {
    MoveRecord record;
    record.loc = loc;
    record.color = c;
    // The old ko point and the capture directions must be read before play changes them.
    record.ko_loc = ko_loc_;
    if (loc != kPassLoc) {
        const Color opp = opponent(c);
        for (int i = 0; i < 4; ++i) {
            const Loc adj = loc + kNeighbourOffsets[i];
            // Captures towards directions 0 and 2 give 1 + 4 = 5. Bit 4 (0x10) stands for suicide,
            // which can only occur without a capture.
            if (colors_[adj] == opp && liberties(adj) == 1)
                record.capture_dirs = static_cast<std::uint8_t>(record.capture_dirs | (1u << i));
        }
        if (record.capture_dirs == 0 && is_suicide(loc, c)) record.capture_dirs = 0x10;
    }
    play(loc, c);
    return record;
}

void Board::undo(const MoveRecord& record) {
    ko_loc_ = record.ko_loc;
    const Loc loc = record.loc;
    if (loc == kPassLoc) return;
    const Color c = record.color;
    const Color opp = opponent(c);

    // The played stone is still in place here and closes off the captured area, so the refill
    // cannot leak past it. If one group was captured from two sides, the second direction finds it
    // already refilled, and its stones are taken off the tally once.
    for (int i = 0; i < 4; ++i) {
        const Loc adj = loc + kNeighbourOffsets[i];
        if ((record.capture_dirs & (1u << i)) && colors_[adj] == Color::Empty) {
            add_group(adj, opp);
            const int restored = group_size(adj);
            if (c == Color::Black)
                white_captured_ -= restored;
            else
                black_captured_ -= restored;
        }
    }
    // Puts the whole lost group back, including the played stone, which the steps below then
    // remove as after an ordinary move.
    if (record.capture_dirs == 0x10) {
        add_group(loc, c);
        const int restored = group_size(loc);
        if (c == Color::Black)
            black_captured_ -= restored;
        else
            white_captured_ -= restored;
    }

    hash_ ^= zobrist::stone(loc, colors_[loc]);
    colors_[loc] = Color::Empty;
    // Opposing groups regain the point as a liberty. The stone's own group is corrected separately
    // below.
    change_surrounding_liberties(loc, opp, +1);

    if (groups_[heads_[loc]].size <= 1) return;
    int own_neighbours = 0;
    for (int offset : kNeighbourOffsets)
        if (colors_[loc + offset] == c) ++own_neighbours;

    if (own_neighbours <= 1) {
        // Taking the stone back cannot split the group: unlink it.
        Loc h = heads_[loc];
        // The removed stone may be the head, so the others are relabelled and the group record
        // moves to the next stone.
        if (h == loc) {
            const Loc new_head = next_[loc];
            Loc cur = loc;
            do {
                heads_[cur] = as_loc16(new_head);
                cur = next_[cur];
            } while (cur != loc);
            groups_[new_head] = groups_[h];
            h = new_head;
        }
        // The ring has links in one direction only, so the predecessor has to be found by walking.
        Loc cur = h;
        while (next_[cur] != loc) cur = next_[cur];
        next_[cur] = next_[loc];

        // The emptied point becomes a liberty of the rest, and empty points that only the removed
        // stone touched are lost. Two stones in the open have 6 liberties; removing one gives 1 -
        // 3 = -2, leaving 4.
        int delta = 1;
        for (int offset : kNeighbourOffsets) {
            const Loc adj = loc + offset;
            if (colors_[adj] == Color::Empty && !is_liberty_of(adj, h)) --delta;
        }
        groups_[h].liberties = static_cast<std::int16_t>(groups_[h].liberties + delta);
        --groups_[h].size;
    } else {
        // The group may fall apart: rebuild what remains from each neighbour.
        Loc cur = loc;
        // A cleared head marks stones not yet assigned, so a neighbour already reached from an
        // earlier one is not rebuilt again.
        do {
            heads_[cur] = as_loc16(kNullLoc);
            cur = next_[cur];
        } while (cur != loc);
        for (int offset : kNeighbourOffsets) {
            const Loc adj = loc + offset;
            if (colors_[adj] == c && heads_[adj] == kNullLoc) rebuild_group(adj, c);
        }
    }
}

bool Board::set_stone(Loc loc, Color c) {
    if (loc < 0 || loc >= kLocCount || colors_[loc] == Color::Wall) return false;
    if (c != Color::Black && c != Color::White) return false;
    if (colors_[loc] == Color::Empty) {
        // Goes through play, so a setup stone can capture. The ko point that may result is cleared
        // below.
        if (!is_illegal_suicide(loc, c, true)) play(loc, c);
    } else if (colors_[loc] != c) {
        return false;
    }
    ko_loc_ = kNullLoc;
    return true;
}

int Board::stone_count(Color c) const {
    int count = 0;
    for (Loc loc = 0; loc < kLocCount; ++loc)
        if (colors_[loc] == c) ++count;
    return count;
}

void Board::merge_groups(Loc loc1, Loc loc2) {
    Loc head1 = heads_[loc1];
    Loc head2 = heads_[loc2];
    // The smaller list joins the larger one, right after its head.
    if (groups_[head1].size < groups_[head2].size) std::swap(head1, head2);
    // The two heads must differ, or the size would be doubled.
    groups_[head1].size = static_cast<std::int16_t>(groups_[head1].size + groups_[head2].size);
    int new_liberties = 0;
    Loc loc = head2;
    while (true) {
        for (int offset : kNeighbourOffsets) {
            const Loc adj = loc + offset;
            // Relabelled stones already count as part of head1, so a liberty shared by the groups,
            // or by two stones of the smaller one, is added once. Groups of 4 and 3 liberties
            // sharing one end with 4 + 2 = 6.
            if (colors_[adj] == Color::Empty && !is_liberty_of(adj, head1)) ++new_liberties;
        }
        heads_[loc] = as_loc16(head1);
        if (next_[loc] == head2) break;
        loc = next_[loc];
    }
    groups_[head1].liberties = static_cast<std::int16_t>(groups_[head1].liberties + new_liberties);
    // loc is now the smaller ring's last stone. Rings A-B and X-Y become A-X-Y-B.
    next_[loc] = next_[head1];
    next_[head1] = as_loc16(head2);
}

int Board::remove_group(Loc loc) {
    int removed = 0;
    // Read before the loop, which empties loc first.
    const Color opp = opponent(colors_[loc]);
    Loc cur = loc;
    do {
        hash_ ^= zobrist::stone(cur, colors_[cur]);
        colors_[cur] = Color::Empty;
        ++removed;
        // Each emptied point becomes a liberty of the opposing groups around it. next_ is left as
        // it was, so the walk can go on over emptied points.
        change_surrounding_liberties(cur, opp, +1);
        cur = next_[cur];
    } while (cur != loc);
    return removed;
}

void Board::change_surrounding_liberties(Loc loc, Color c, int delta) {
    Loc done[4];
    int num_done = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] != c) continue;
        const Loc h = heads_[adj];
        // A group gains or loses a point once, even when it touches it on several sides.
        if (std::find(done, done + num_done, h) != done + num_done) continue;
        done[num_done++] = h;
        groups_[h].liberties = static_cast<std::int16_t>(groups_[h].liberties + delta);
    }
}

void Board::add_group(Loc loc, Color c) {
    // Liberties start at zero and stay so, because the group being restored had none when it was
    // removed.
    groups_[loc] = Group{0, 0};
    const Loc front = add_group_helper(loc, loc, loc, c);
    next_[loc] = as_loc16(front);
}

// Flood-fills stones of c into the empty region at loc, building a list that ends in
// tail_target, and returns the list's front.
Loc Board::add_group_helper(Loc head, Loc tail_target, Loc loc, Color c) {
    colors_[loc] = c;
    hash_ ^= zobrist::stone(loc, c);
    heads_[loc] = as_loc16(head);
    ++groups_[head].size;
    // Each stone links to the one placed before it, and add_group closes the ring at the head.
    // Placing h, a, b gives a to h, b to a and then h to b.
    next_[loc] = as_loc16(tail_target);
    // The reverse of the +1 in remove_group: each refilled point is taken back from the opposing
    // groups.
    change_surrounding_liberties(loc, opponent(c), -1);
    Loc next_tail = loc;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (colors_[adj] == Color::Empty) next_tail = add_group_helper(head, next_tail, adj, c);
    }
    return next_tail;
}

void Board::rebuild_group(Loc loc, Color c) {
    groups_[loc] = Group{0, 0};
    const Loc front = rebuild_group_helper(loc, loc, loc, c);
    next_[loc] = as_loc16(front);
}

Loc Board::rebuild_group_helper(Loc head, Loc tail_target, Loc loc, Color c) {
    int new_liberties = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        // Counted before loc takes the new head; otherwise loc itself would make its liberties
        // look already counted.
        if (colors_[adj] == Color::Empty && !is_liberty_of(adj, head)) ++new_liberties;
    }
    groups_[head].liberties = static_cast<std::int16_t>(groups_[head].liberties + new_liberties);
    heads_[loc] = as_loc16(head);
    ++groups_[head].size;
    next_[loc] = as_loc16(tail_target);
    Loc next_tail = loc;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        // Stones already in the new group are skipped, which ends the recursion. The list grows as
        // in add_group_helper, but the stones are already on the board, so colours and hash stay
        // untouched.
        if (colors_[adj] == c && heads_[adj] != head)
            next_tail = rebuild_group_helper(head, next_tail, adj, c);
    }
    return next_tail;
}

}  // namespace jorvo::go_engine
