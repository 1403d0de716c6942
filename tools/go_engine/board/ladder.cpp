/*
 * Decides by playing out ataris on a real board whether a group is caught in a ladder, and marks
 * the outcome for a whole position. find_ladders reads each group of one or two liberties once;
 * for a two-liberty group both attacking moves are tried first, and both kinds then go through the
 * same defender-first search in is_captured. That search walks depth first without recursion, the
 * move lists of its levels lying end to end in moves_. A LadderReader therefore serves one reading
 * at a time, and moves have to be undone latest first.
 */
#include "ladder.h"

#include <algorithm>

namespace jorvo::go_engine {

namespace {

// Counts the moves played in one is_captured call, not the depth; reaching it makes the answer
// false, an escape.
constexpr int kMaxLadderNodes = 25000;
// Deeper than any real ladder; recaptures can make a sequence longer than the board.
constexpr int kStackSize = kPoints * 3 / 2 + 1;

bool adjacent(Loc a, Loc b) {
    return a == b - kStride || a == b - 1 || a == b + 1 || a == b + kStride;
}

// Writers append one entry at a time, so a single growth step is enough: an empty buffer grows to
// 64 entries, then to 64 * 3 / 2 + 64 = 160. Growing moves the storage, so iterators and
// references into buf do not survive a call.
void put(std::vector<Loc>& buf, int index, Loc loc) {
    if (index >= static_cast<int>(buf.size())) buf.resize(buf.size() * 3 / 2 + 64);
    buf[static_cast<std::size_t>(index)] = loc;
}

// Appends the liberties of the group at loc to buf at write, skipping any already listed from
// start on; returns how many it added.
int find_liberties(const Board& board, Loc loc, std::vector<Loc>& buf, int start, int write) {
    int found = 0;
    Loc cur = loc;
    do {
        // Off-board neighbours read as Wall, so edge stones need no bounds test.
        for (int offset : kNeighbourOffsets) {
            const Loc lib = cur + offset;
            if (board.color(lib) != Color::Empty) continue;
            // Taken afresh for each candidate because put may have moved the buffer since the last
            // one.
            const auto first = buf.begin() + start;
            const auto last = buf.begin() + write + found;
            if (std::find(first, last, lib) != last) continue;
            put(buf, write + found, lib);
            ++found;
        }
        cur = board.next_in_group(cur);
    } while (cur != loc);
    return found;
}

// Appends the moves that capture a neighbouring group in atari (its lone liberty).
int find_liberty_gaining_captures(const Board& board, Loc loc, std::vector<Loc>& buf, int start,
                                  int write) {
    const Color opp = opponent(board.color(loc));
    // Heads of the groups already handled, so that a group touching several stones of the chain is
    // looked at once.
    Loc checked[kPoints];
    int num_checked = 0;
    int found = 0;
    Loc cur = loc;
    do {
        for (int offset : kNeighbourOffsets) {
            const Loc adj = cur + offset;
            if (board.color(adj) != opp || board.liberties(adj) != 1) continue;
            const Loc h = board.head(adj);
            if (std::find(checked, checked + num_checked, h) != checked + num_checked) continue;
            // The group has one liberty, so this adds one move, or none when that point is already
            // listed: two groups sharing their last liberty give a single capture.
            found += find_liberties(board, adj, buf, start, write + found);
            checked[num_checked++] = h;
        }
        cur = board.next_in_group(cur);
    } while (cur != loc);
    return found;
}

// Same walk as find_liberty_gaining_captures, but it stops at the first group in atari and leaves
// the move buffer alone.
bool has_liberty_gaining_captures(const Board& board, Loc loc) {
    const Color opp = opponent(board.color(loc));
    Loc cur = loc;
    do {
        for (int offset : kNeighbourOffsets) {
            const Loc adj = cur + offset;
            if (board.color(adj) == opp && board.liberties(adj) == 1) return true;
        }
        cur = board.next_in_group(cur);
    } while (cur != loc);
    return false;
}

// Twice the liberties, less three, of every neighbouring stone of c with more than one: how
// much connecting at loc would bring.
int connection_liberties_x2(const Board& board, Loc loc, Color c) {
    int total = 0;
    for (int offset : kNeighbourOffsets) {
        const Loc adj = loc + offset;
        if (board.color(adj) != c) continue;
        const int libs = board.liberties(adj);
        // A neighbour with two liberties adds 1 and one with three adds 3. A group touching loc
        // with two stones is counted twice, so this serves as a weight for ordering, not as a
        // liberty count.
        if (libs > 1) total += libs * 2 - 3;
    }
    return total;
}

}  // namespace

// Even and odd levels alternate between the two sides. Each level lists its moves on the first
// visit, plays them one by one and stops at the first that succeeds for its side. The answer true
// means captured at every level, whoever is to move there. Groups with too many liberties for the
// side moving first are answered false without reading.
bool LadderReader::is_captured(Board& board, Loc loc, bool defender_first) {
    if (loc < 0 || loc >= kLocCount) return false;
    const Color pla = board.color(loc);
    if (pla != Color::Black && pla != Color::White) return false;
    if (board.liberties(loc) > 2 || (defender_first && board.liberties(loc) > 1)) return false;
    const Color opp = opponent(pla);
    std::vector<Loc>& buf = moves_;

    const Loc saved_ko = board.ko_loc();
    // The move that gave atari may have left a ko point; kept, it would make the ko test at level
    // 0 answer an escape before anything is read. The saved point is put back when the search runs
    // to its end.
    if (defender_first) board.clear_ko();

    // Moves of a level sit in buf from list_start on, list_length of them. If level 0 lists one
    // capture and one liberty at 0 and 1, level 1 starts its list at 2.
    int list_start[kStackSize];
    int list_length[kStackSize];
    int list_cursor[kStackSize];  // -1: the level's moves are not listed yet
    // records[n] takes back the move that led from level n to level n + 1.
    Board::MoveRecord records[kStackSize];
    int level = 0;
    int nodes = 0;
    list_cursor[0] = -1;
    list_start[0] = 0;
    list_length[0] = 0;
    bool result = false;
    // Tells a level whether its last move was really played and still has to be undone, or was
    // skipped as illegal.
    bool returned_from_deeper = false;

    // Depth-first search with an explicit stack; result carries a level's answer up.
    while (true) {
        if (level <= -1) {
            board.set_ko(saved_ko);
            return result;
        }
        // Running out of stack counts as captured, whereas running out of nodes just below counts
        // as an escape.
        if (level >= kStackSize - 1) {
            result = true;
            returned_from_deeper = true;
            --level;
            continue;
        }
        if (nodes >= kMaxLadderNodes) {
            for (--level; level >= 0; --level) board.undo(records[level]);
            return false;
        }

        const bool defending =
            (defender_first && level % 2 == 0) || (!defender_first && level % 2 == 1);
        auto finish_level = [&](bool value) {
            result = value;
            returned_from_deeper = true;
            --level;
        };

        if (list_cursor[level] == -1) {
            const int libs = board.liberties(loc);
            // With the attacker to move, a group in atari is taken at once. One with three
            // liberties still has two after the next move, so the chain of ataris is broken.
            if (!defending && libs <= 1) {
                finish_level(true);
                continue;
            }
            if (!defending && libs >= 3) {
                finish_level(false);
                continue;
            }
            if (defending && libs >= 2) {
                finish_level(false);
                continue;
            }
            // A ko the attacker left behind: do not count on a ladder that needs it.
            if (defending && board.ko_loc() != kNullLoc) {
                finish_level(false);
                continue;
            }

            const int start = list_start[level];
            int length = 0;
            bool decided = false;
            if (defending) {
                // Captures are listed before the group's own liberty. Both calls search from
                // start, so a liberty that is also a capturing move appears once.
                length = find_liberty_gaining_captures(board, loc, buf, start, start);
                length += find_liberties(board, loc, buf, start, start + length);
                int lower = 0;
                int upper = 0;
                board.liberty_bounds_after_play(buf[static_cast<std::size_t>(start + length - 1)],
                                                pla, lower, upper);
                // Settles the level from cheap bounds without playing. Three liberties are out of
                // reach of the next atari; if the only move leaves at most one, the attacker
                // captures next.
                if (lower >= 3) {
                    finish_level(false);
                    decided = true;
                } else if (length == 1 && upper <= 1) {
                    finish_level(true);
                    decided = true;
                }
            } else {
                // Other liberty counts have been answered above, so exactly two moves are listed
                // here.
                length = find_liberties(board, loc, buf, start, start);
                // References, so that the assignments and the swap below change the list itself.
                // Nothing may be appended to buf while they are in use.
                Loc& move0 = buf[static_cast<std::size_t>(start)];
                Loc& move1 = buf[static_cast<std::size_t>(start + 1)];
                int libs0 = board.immediate_liberties(move0);
                int libs1 = board.immediate_liberties(move1);
                // Both liberties are ko mouths that connecting does not widen, and nothing of
                // the attacker's is in atari: count it as captured, whatever the ko threats.
                if (libs0 == 0 && libs1 == 0 && board.would_be_ko_capture(move0, opp) &&
                    board.would_be_ko_capture(move1, opp) &&
                    board.liberties_after_play(move0, pla, 3) <= 2 &&
                    board.liberties_after_play(move1, pla, 3) <= 2 &&
                    !has_liberty_gaining_captures(board, loc)) {
                    finish_level(true);
                    decided = true;
                } else {
                    // Separate liberties: an escape to three or more liberties cannot be
                    // stopped by filling the other one.
                    if (!adjacent(move0, move1)) {
                        if (libs0 >= 3 && libs1 >= 3) {
                            finish_level(false);
                            decided = true;
                        } else if (libs0 >= 3) {
                            // The attacker has to take this point himself, since the defender
                            // would get three liberties there; the other move is dropped from the
                            // list.
                            length = 1;
                        } else if (libs1 >= 3) {
                            move0 = move1;
                            length = 1;
                        }
                    }
                    if (!decided && length > 1) {
                        // The attacker tries first the point worth more to the defender. A point
                        // with one empty neighbour, a stone of the chased group (two liberties)
                        // and a friendly stone with three scores 2 + 1 + 3 = 6; one with two empty
                        // neighbours and a chased stone scores 4 + 1 = 5. A tie keeps the list
                        // order.
                        libs0 = libs0 * 2 + connection_liberties_x2(board, move0, pla);
                        libs1 = libs1 * 2 + connection_liberties_x2(board, move1, pla);
                        if (libs1 > libs0) std::swap(move0, move1);
                    }
                }
            }
            if (decided) continue;
            list_length[level] = length;
            list_cursor[level] = 0;
        } else {
            // Undone before the result is looked at, so the board is back at this level's position
            // whether the level ends or goes on to its next move.
            if (returned_from_deeper) board.undo(records[level]);
            if ((defending && !result) || (!defending && result)) {
                // The defender found an escape, or the attacker a capture.
                returned_from_deeper = true;
                --level;
                continue;
            }
            ++list_cursor[level];
        }

        if (list_cursor[level] >= list_length[level]) {
            // Out of moves: the defender is caught, the attacker has failed.
            result = defending;
            returned_from_deeper = true;
            --level;
            continue;
        }

        const Loc move = buf[static_cast<std::size_t>(list_start[level] + list_cursor[level])];
        const Color mover = defending ? pla : opp;
        // Suicide never helps either side in a ladder.
        if (!board.is_legal(move, mover, false)) {
            // An illegal move counts as a failure for its mover: captured if the defender, not
            // captured if the attacker. Clearing the flag keeps the next pass from undoing a move
            // that was never played.
            result = defending;
            returned_from_deeper = false;
            continue;
        }
        records[level] = board.play_recorded(move, mover);
        ++nodes;
        ++level;
        list_cursor[level] = -1;
        // The child's list starts right behind this one, leaving the moves still to be tried
        // intact; the next sibling writes over the same space.
        list_start[level] = list_start[level - 1] + list_length[level - 1];
        list_length[level] = 0;
    }
}

// Plays each of the two liberties in turn and asks whether the group, now to answer, is caught.
// Both are tried even if the first works, because the caller wants every starting move. When
// neither works, working_moves is left as it came in.
bool LadderReader::is_captured_attacker_first(Board& board, Loc loc,
                                              std::vector<Loc>& working_moves) {
    if (loc < 0 || loc >= kLocCount) return false;
    const Color pla = board.color(loc);
    if (pla != Color::Black && pla != Color::White) return false;
    if (board.liberties(loc) != 2) return false;
    const Color opp = opponent(pla);

    find_liberties(board, loc, moves_, 0, 0);
    // Copied out by value: is_captured writes its own lists into moves_ from index 0.
    const Loc move0 = moves_[0];
    const Loc move1 = moves_[1];
    bool works0 = false;
    bool works1 = false;
    if (board.is_legal(move0, opp, false)) {
        const Board::MoveRecord record = board.play_recorded(move0, opp);
        works0 = is_captured(board, loc, true);
        board.undo(record);
    }
    if (board.is_legal(move1, opp, false)) {
        const Board::MoveRecord record = board.play_recorded(move1, opp);
        works1 = is_captured(board, loc, true);
        board.undo(record);
    }
    if (!works0 && !works1) return false;
    working_moves.clear();
    if (works0) working_moves.push_back(move0);
    if (works1) working_moves.push_back(move1);
    return true;
}

void find_ladders(const Board& board, Color working_moves_against, LadderReader& reader,
                  LadderMap& result) {
    result.laddered.fill(false);
    result.working_moves.fill(false);
    // The reading runs on one copy throughout: it leaves the stones as they were but may
    // reorder the groups' lists, which later readings then see, as KataGo's do.
    Board copy = board;
    // One entry per group, keyed by its head in board. The reading changes only the copy, so these
    // heads stay the same for the whole scan.
    Loc solved_heads[kPoints];
    bool solved_value[kPoints];
    int num_solved = 0;
    thread_local std::vector<Loc> working;

    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            const Color stone = board.color(loc);
            if (stone != Color::Black && stone != Color::White) continue;
            const int libs = board.liberties(loc);
            if (libs != 1 && libs != 2) continue;
            const Loc h = board.head(loc);
            const auto solved = std::find(solved_heads, solved_heads + num_solved, h);
            if (solved != solved_heads + num_solved) {
                if (solved_value[solved - solved_heads]) result.laddered[loc] = true;
                continue;
            }
            bool laddered = false;
            // is_captured_attacker_first does not touch the list when it fails, so it is emptied
            // here for each group.
            working.clear();
            if (libs == 1)
                laddered = reader.is_captured(copy, loc, true);
            else
                laddered = reader.is_captured_attacker_first(copy, loc, working);
            solved_heads[num_solved] = h;
            solved_value[num_solved] = laddered;
            ++num_solved;
            if (!laddered) continue;
            result.laddered[loc] = true;
            // Noted only at the first stone of a group met in the scan; its other stones take the
            // stored answer above and add no moves.
            if (stone == working_moves_against && libs > 1)
                for (Loc move : working) result.working_moves[move] = true;
        }
    }
}

}  // namespace jorvo::go_engine
