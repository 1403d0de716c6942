#pragma once
// A game position for the search: the board with its recent past, the rules and komi, the side
// to move, and what the rules need of the history (simple ko, superko, passes, a button, white's
// handicap compensation). Copyable by value; playing a move allocates nothing beyond the growth
// of its lists of moves and past positions' hashes.
//
// Points are numbered y * 19 + x from the top-left, 361 being pass. The behaviour follows
// KataGo's: a move by the side not to move starts the history afresh from the board as it
// stands (so the side to move changes, ko bans lift and the earlier moves stop counting), and
// the game ends after two consecutive passes (there is no clean-up phase under territory rules:
// the board is then counted as it stands).

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "area.h"
#include "board.h"
#include "rules.h"

namespace jorvo::go_engine {

struct Move {
    Color color = Color::Empty;
    int point = kPassPoint;
    friend bool operator==(const Move&, const Move&) = default;
};

class Position {
  public:
    // An empty board, Black to move.
    explicit Position(const Rules& rules = Rules::tromp_taylor());
    // Set-up stones (handicap stones or a position), then the side to move; Empty picks White
    // when the set-up is a handicap (two or more black stones, no white one), else Black.
    // Nothing when a stone is off the board, of no colour or on an occupied point. A set-up
    // stone without liberties captures what it takes; a lone one that would have none is left
    // out.
    static std::optional<Position> with_setup(const Rules& rules, const std::vector<Move>& setup,
                                              Color to_move = Color::Empty);

    const Rules& rules() const { return rules_; }
    void set_komi(float komi);
    Color to_move() const { return to_move_; }
    // Hands the turn to c; like a move out of turn, the history starts afresh (unless c already
    // has the turn).
    void set_to_move(Color c);

    Color stone(int point) const;
    // Liberties of the group on point, 0 on an empty point.
    int liberties(int point) const;
    // Stones of colour c captured so far.
    int captures(Color c) const { return board().captured(c); }

    // Whether the side to move may play point under the rules: an empty point that is not the
    // simple-ko point, not banned by superko and not an illegal suicide. Pass is always legal.
    bool is_legal(int point) const;
    // Plays a move for c, the side to move or not. Accepts what a game record may hold under any
    // rules (a ko retaken too early, a multi-stone suicide), refuses only an occupied point, a
    // lone stone without liberties, a point off the board and a move of no colour.
    bool play(Color c, int point);
    bool play(int point) { return play(to_move_, point); }

    // Every move played since construction, in order, whoever played it.
    const std::vector<Move>& moves() const { return moves_; }
    // Moves of the current history that count as one game (see the header comment).
    int turns_in_history() const { return valid_turns_; }
    // The board now (0) or n moves ago within the current history (1 or 2; earlier than its
    // start gives its first board).
    const Board& board(int moves_ago = 0) const;

    // A hash of the position, the side to move, ko and superko bans, the rules and komi, and
    // whether a pass would end the game: two positions with equal hashes get the same
    // evaluation apart from the last moves' planes.
    std::uint64_t hash() const;

    int consecutive_passes() const { return consecutive_passes_; }
    // The next pass by the side to move would end the game: it would be the second in a row,
    // or (under simple and Spight ko rules) the same player would pass again in a situation
    // they already passed in.
    bool pass_would_end_game() const;
    // Under area scoring with friendly passing, a second pass ends the game only when the
    // position was already passed in (a search then asks for a third pass first).
    bool friendly_pass_would_be_suppressed() const;
    bool game_over() const { return game_over_; }
    // The game ended in a long cycle without result.
    bool no_result() const { return no_result_; }
    // Set when the game ended: white's score minus black's, komi and compensation included.
    float final_score_white() const { return final_score_white_; }

    // The board counted as it stands now, white minus black, komi and compensation included.
    float score_white_now() const;
    // Who each point (0..360) counts for in that count: Empty for neutral points.
    std::array<Color, kPoints> ownership_now() const;

    // Komi from c's point of view, with what the rules add to it (handicap compensation,
    // button, territory scoring's stone count).
    float self_komi(Color c) const;
    bool superko_banned(int point) const;
    bool button_available() const { return has_button_; }

  private:
    struct KoHistory {
        std::vector<std::uint64_t> hashes;
        std::array<std::uint64_t, 64> filter{};  // one bit per low 12 bits of a stored hash
        void clear();
        void add(std::uint64_t h);
        int count(std::uint64_t h) const;
    };

    Board& current_board() { return boards_[board_index_]; }
    void start_history(Color to_move);
    std::uint64_t ko_hash(Color to_move) const;
    int passes_after_a_pass() const;
    bool passes_clear_ko_history() const;
    bool pass_repeats(Color c, std::uint64_t ko_hash_before) const;
    void update_superko_bans();
    int handicap_stones() const;
    void update_handicap_bonus();
    float board_score_white(AreaMap& area) const;
    void end_game();

    Rules rules_;
    std::array<Board, 3> boards_;
    int board_index_ = 0;
    Color to_move_ = Color::Black;
    std::vector<Move> moves_;
    std::size_t history_start_ = 0;  // first move of the current history in moves_
    int valid_turns_ = 0;
    int initial_black_stones_ = 0;
    int initial_white_stones_ = 0;

    KoHistory ko_history_;
    std::vector<std::uint64_t> black_pass_hashes_;
    std::vector<std::uint64_t> white_pass_hashes_;
    std::array<bool, kLocCount> ever_occupied_{};
    std::array<bool, kLocCount> superko_banned_{};
    std::uint64_t superko_hash_ = 0;

    int consecutive_passes_ = 0;
    float white_bonus_ = 0;           // territory scoring's stone count, the button
    float white_handicap_bonus_ = 0;  // compensation for handicap stones
    bool has_button_ = false;
    bool white_has_moved_ = false;
    bool game_over_ = false;
    bool no_result_ = false;
    float final_score_white_ = 0;
};

}  // namespace jorvo::go_engine
