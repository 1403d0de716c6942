// The board's incremental bookkeeping against a plain recount, over random games, and undo.

#include "board/board.h"

#include <gtest/gtest.h>

#include <array>
#include <random>
#include <vector>

#include "board/zobrist.h"

namespace jorvo::go_engine {
namespace {

// Recounts every group by flood fill and compares with what the board keeps.
void expect_consistent(const Board& board) {
    // The hash is recomputed as the XOR of one key per stone. XOR makes the scan order irrelevant,
    // and only stones enter it, so the board's own hash must not mix in the ko point or the side
    // to move.
    std::uint64_t hash = 0;
    std::array<bool, kLocCount> seen{};
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc start = loc_at(x, y);
            const Color c = board.color(start);
            if (c == Color::Empty) continue;
            // Comes before the seen check, because stones of a group already flooded must still
            // add their key.
            hash ^= zobrist::stone(start, c);
            if (seen[start]) continue;
            std::vector<Loc> stones{start};
            // Fresh for each group: an empty point touching two stones of one group counts once,
            // but counts again for a different group beside it.
            std::array<bool, kLocCount> liberty{};
            int liberties = 0;
            seen[start] = true;
            // The vector is both the queue and the result. It is walked by index because push_back
            // may reallocate and invalidate iterators.
            for (std::size_t i = 0; i < stones.size(); ++i) {
                for (int offset : kNeighbourOffsets) {
                    const Loc adj = stones[i] + offset;
                    if (board.color(adj) == Color::Empty && !liberty[adj]) {
                        liberty[adj] = true;
                        ++liberties;
                    }
                    if (board.color(adj) == c && !seen[adj]) {
                        seen[adj] = true;
                        stones.push_back(adj);
                    }
                }
            }
            int listed = 0;
            Loc cur = start;
            // The group links must form a ring through the flooded stones, all sharing one head.
            // The bound on listed ends the walk if a broken link never leads back to start.
            do {
                ASSERT_EQ(board.head(cur), board.head(start));
                ++listed;
                cur = board.next_in_group(cur);
            } while (cur != start && listed <= kPoints);
            ASSERT_EQ(listed, static_cast<int>(stones.size()));
            ASSERT_EQ(board.group_size(start), static_cast<int>(stones.size()));
            ASSERT_EQ(board.liberties(start), liberties);
            ASSERT_GT(liberties, 0);
        }
    }
    ASSERT_EQ(board.position_hash(), hash);
}

// Undo has to bring back more than the stones, so the hash, the ko point and both capture counts
// are compared too.
bool same_stones(const Board& a, const Board& b) {
    for (Loc loc = 0; loc < kLocCount; ++loc)
        if (a.color(loc) != b.color(loc)) return false;
    return a.position_hash() == b.position_hash() && a.ko_loc() == b.ko_loc() &&
           a.captured(Color::Black) == b.captured(Color::Black) &&
           a.captured(Color::White) == b.captured(Color::White);
}

TEST(BoardTest, RandomGamesKeepGroupsLibertiesAndHashRightAndUndoRestores) {
    std::mt19937 random(12345);
    for (int game = 0; game < 6; ++game) {
        Board board;
        Color to_move = Color::Black;
        const bool suicide_legal = game % 2 == 1;
        // Nobody passes, so a game stops early only when the side to move has no legal point.
        // Playing 400 moves on 361 points is possible only if stones are removed on the way, so
        // long games exercise captures.
        for (int move = 0; move < 400; ++move) {
            std::vector<Loc> legal;
            for (int point = 0; point < kPoints; ++point) {
                const Loc loc = loc_of_point(point);
                if (board.is_legal(loc, to_move, suicide_legal)) legal.push_back(loc);
            }
            if (legal.empty()) break;
            const Loc loc = legal[random() % legal.size()];
            // Taken before the trial sequence below, so the check after play also relies on undo
            // having restored the position.
            const std::uint64_t predicted = board.hash_after_move(loc, to_move);

            // Every few moves, try a short sequence and take it back.
            if (move % 7 == 0) {
                const Board before = board;
                std::vector<Board::MoveRecord> records;
                Color c = to_move;
                for (int i = 0; i < 6; ++i) {
                    std::vector<Loc> options;
                    for (int point = 0; point < kPoints; ++point) {
                        const Loc l = loc_of_point(point);
                        if (board.is_legal(l, c, false)) options.push_back(l);
                    }
                    if (options.empty()) break;
                    records.push_back(board.play_recorded(options[random() % options.size()], c));
                    expect_consistent(board);
                    c = opponent(c);
                }
                // Records are undone newest first, since each one belongs to the position its own
                // move was played in.
                while (!records.empty()) {
                    board.undo(records.back());
                    records.pop_back();
                    expect_consistent(board);
                }
                ASSERT_TRUE(same_stones(board, before));
            }

            board.play(loc, to_move);
            ASSERT_EQ(board.position_hash(), predicted);
            expect_consistent(board);
            to_move = opponent(to_move);
        }
    }
}

TEST(BoardTest, LibertiesAfterPlayCountCapturesAndConnections) {
    Board board;
    // A white stone in atari next to a black stone with two liberties.
    board.set_stone(loc_at(1, 0), Color::White);
    board.set_stone(loc_at(0, 0), Color::Black);
    board.set_stone(loc_at(2, 0), Color::Black);
    board.set_stone(loc_at(2, 1), Color::Black);
    // Black at (1,1) captures (1,0) and connects to (2,0)-(2,1).
    EXPECT_EQ(board.liberties_after_play(loc_at(1, 1), Color::Black, 10), 6);
    // The exact count is 6: (1,0), emptied by the capture, then (0,1), (1,2), (2,2), (3,1) and
    // (3,0). The bounds need only bracket it.
    int lower = 0;
    int upper = 0;
    board.liberty_bounds_after_play(loc_at(1, 1), Color::Black, lower, upper);
    EXPECT_LE(lower, 6);
    EXPECT_GE(upper, 6);
    // White at (1,1) captures nothing, as its black neighbour (2,1) keeps other liberties.
    EXPECT_FALSE(board.would_be_ko_capture(loc_at(1, 1), Color::White));
}

}  // namespace
}  // namespace jorvo::go_engine
