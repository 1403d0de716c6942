/*
 * Adds the rules of a game to the bare board: whose turn it is, ko and superko, passes, the
 * button, handicap compensation and the score. Moves go through play(), which copies the latest of
 * three boards kept in a ring, plays on the copy, records the new position for repetition checks
 * and then works out the superko bans for the side to move next. Setting up stones or changing the
 * turn goes through start_history(), which makes the present stones a new beginning. Scoring and
 * hash() read the state these two leave behind.
 */
#include "position.h"

#include <algorithm>
#include <cstring>

#include "zobrist.h"

namespace jorvo::go_engine {

namespace {

bool is_player(Color c) {
    return c == Color::Black || c == Color::White;
}

// The finishing step of splitmix64. It spreads small or similar inputs over all 64 bits, so that
// enum values and float bits can be XORed into a hash.
std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::uint64_t rules_hash(const Rules& rules) {
    std::uint64_t h = 0;
    // The different offsets keep equal enum values apart; without them two fields holding the same
    // value would cancel out in the XOR. Komi, handicap bonus and button are left to hash(), which
    // takes them from the current state.
    h ^= mix(0x1000 + static_cast<std::uint64_t>(rules.ko));
    h ^= mix(0x2000 + static_cast<std::uint64_t>(rules.scoring));
    h ^= mix(0x3000 + static_cast<std::uint64_t>(rules.tax));
    if (rules.multi_stone_suicide_legal) h ^= zobrist::misc_keys[2];
    if (rules.friendly_pass_ok) h ^= zobrist::misc_keys[3];
    return h;
}

}  // namespace

// List and filter have to be emptied together, or count() would scan for hashes that are gone.
void Position::KoHistory::clear() {
    hashes.clear();
    filter.fill(0);
}

void Position::KoHistory::add(std::uint64_t h) {
    hashes.push_back(h);
    // The low six bits choose the bit and the next six the word: for h = 0x1A5 (421) that is word
    // 6, bit 37.
    filter[(h >> 6) & 63] |= 1ULL << (h & 63);
}

int Position::KoHistory::count(std::uint64_t h) const {
    // A clear bit proves the hash was never added, which spares most scans. A set bit may come
    // from another hash, so the list decides.
    if (!(filter[(h >> 6) & 63] & (1ULL << (h & 63)))) return 0;
    return static_cast<int>(std::count(hashes.begin(), hashes.end(), h));
}

Position::Position(const Rules& rules) : rules_(rules) {
    moves_.reserve(512);
    ko_history_.hashes.reserve(512);
    start_history(Color::Black);
}

// Gives no position for a colour that is not a player, a point off the board or a point already
// taken. Stones are placed in order and may capture, so a point emptied by an earlier stone can be
// used again.
std::optional<Position> Position::with_setup(const Rules& rules, const std::vector<Move>& setup,
                                             Color to_move) {
    Position position(rules);
    Board& board = position.current_board();
    for (const Move& stone : setup) {
        const Loc loc = loc_of_point(stone.point);
        if (!is_player(stone.color) || stone.point < 0 || stone.point >= kPoints) return {};
        if (board.color(loc) != Color::Empty) return {};
        board.set_stone(loc, stone.color);
    }
    // Any other colour means that the turn is to be worked out: White with two or more black
    // stones and no white ones, otherwise Black.
    if (!is_player(to_move)) {
        const bool handicap =
            board.stone_count(Color::White) == 0 && board.stone_count(Color::Black) >= 2;
        to_move = handicap ? Color::White : Color::Black;
    }
    // Called after the last stone, since the stone counts, the occupied points and the first ko
    // record are taken from the finished set-up.
    position.start_history(to_move);
    return position;
}

// Makes the current stones the start of a new history with to_move next. moves_ keeps the earlier
// moves and history_start_ marks where the new ones begin.
void Position::start_history(Color to_move) {
    Board& board = current_board();
    board.clear_ko();
    // With all three the same, board(1) and board(2) show the starting stones until real moves
    // fill the ring.
    for (Board& b : boards_) b = board;
    board_index_ = 0;
    to_move_ = to_move;
    history_start_ = moves_.size();
    valid_turns_ = 0;
    initial_black_stones_ = board.stone_count(Color::Black);
    initial_white_stones_ = board.stone_count(Color::White);

    ko_history_.clear();
    black_pass_hashes_.clear();
    white_pass_hashes_.clear();
    for (Loc loc = 0; loc < kLocCount; ++loc)
        ever_occupied_[loc] = board.color(loc) == Color::Black || board.color(loc) == Color::White;
    superko_banned_.fill(false);
    superko_hash_ = 0;
    consecutive_passes_ = 0;
    has_button_ = rules_.has_button;
    white_has_moved_ = false;
    game_over_ = false;
    no_result_ = false;
    final_score_white_ = 0;

    white_bonus_ = 0;
    if (rules_.scoring == ScoringRule::Territory) {
        // Territory scoring is area scoring less the stones each side put down: count the
        // stones already there as put down, the captured ones too.
        white_bonus_ += static_cast<float>(initial_black_stones_ - initial_white_stones_);
        white_bonus_ -=
            static_cast<float>(board.captured(Color::White) - board.captured(Color::Black));
    }
    ko_history_.add(ko_hash(to_move));
    // Comes last because it reads history_start_ and the initial stone counts set above.
    update_handicap_bonus();
}

void Position::set_komi(float komi) {
    const float old = rules_.komi;
    rules_.komi = komi;
    // A finished score already contains the old komi, so only the difference is added: from 6.5 to
    // 7.5 moves it by 1.
    if (game_over_ && !no_result_) final_score_white_ += komi - old;
}

void Position::set_to_move(Color c) {
    // Naming the side already to move changes nothing; the other side costs the whole ko, pass and
    // board history.
    if (!is_player(c) || c == to_move_) return;
    start_history(c);
}

const Board& Position::board(int moves_ago) const {
    const int back = std::clamp(moves_ago, 0, 2);
    // Adding 3 keeps the index from going negative: with board_index_ 0, one move ago is (0 - 1 +
    // 3) % 3 = 2.
    return boards_[static_cast<std::size_t>((board_index_ - back + 3) % 3)];
}

Color Position::stone(int point) const {
    if (point < 0 || point >= kPoints) return Color::Empty;
    return board().color(loc_of_point(point));
}

int Position::liberties(int point) const {
    const Color c = stone(point);
    if (!is_player(c)) return 0;
    return board().liberties(loc_of_point(point));
}

bool Position::superko_banned(int point) const {
    if (point < 0 || point >= kPoints) return false;
    return superko_banned_[loc_of_point(point)];
}

// The form in which positions enter ko_history_. Under situational and simple ko the same stones
// with the other side to move count as a different position; under the other rules the stones
// alone decide.
std::uint64_t Position::ko_hash(Color to_move) const {
    const std::uint64_t h = board().position_hash();
    if (rules_.ko == KoRule::Situational || rules_.ko == KoRule::Simple)
        return h ^ zobrist::player(to_move);
    return h;
}

// Under Spight the count stays at 0, so two passes in a row do not end the game there; only a
// repeated pass does.
int Position::passes_after_a_pass() const {
    return rules_.ko == KoRule::Spight ? 0 : consecutive_passes_ + 1;
}

bool Position::passes_clear_ko_history() const {
    return rules_.ko == KoRule::Simple || rules_.ko == KoRule::Spight;
}

// True if c has already passed in this same position. Under Spight, Black, White and Black passing
// in turn without a stone between them makes the third pass a repeat.
bool Position::pass_repeats(Color c, std::uint64_t ko_hash_before) const {
    if (!passes_clear_ko_history()) return false;
    const auto& hashes = c == Color::Black ? black_pass_hashes_ : white_pass_hashes_;
    return std::find(hashes.begin(), hashes.end(), ko_hash_before) != hashes.end();
}

// The button needs no test here: while it is there, no pass has been counted or recorded, so both
// conditions are false.
bool Position::pass_would_end_game() const {
    return passes_after_a_pass() >= 2 || pass_repeats(to_move_, ko_hash(to_move_));
}

// Only answers the question for the caller; play() does not consult it. A pass that ends the game
// by repetition is not included.
bool Position::friendly_pass_would_be_suppressed() const {
    return rules_.friendly_pass_ok && rules_.scoring == ScoringRule::Area &&
           passes_after_a_pass() == 2 && !pass_repeats(to_move_, ko_hash(to_move_));
}

bool Position::is_legal(int point) const {
    if (point == kPassPoint) return true;
    if (point < 0 || point > kPassPoint) return false;
    const Loc loc = loc_of_point(point);
    const Board& b = board();
    // The bans were worked out for to_move_ after the last move, so they hold for that side only.
    return b.is_legal(loc, to_move_, rules_.multi_stone_suicide_legal) && !superko_banned_[loc];
}

// Accepts more than is_legal(): the ko point, superko repeats and multi-stone suicide are played
// whatever the rules say. Returns false with nothing changed for an impossible move. A move by the
// side not on turn first restarts the history with that side to move.
bool Position::play(Color c, int point) {
    if (!is_player(c) || point < 0 || point > kPassPoint) return false;
    const Loc loc = loc_of_point(point);
    if (!board().is_legal_ignoring_ko(loc, c, true)) return false;
    if (c != to_move_) start_history(c);

    // A move after the end keeps only itself as history.
    if (game_over_) valid_turns_ = std::min(valid_turns_, 1);
    game_over_ = false;
    no_result_ = false;
    final_score_white_ = 0;

    bool repeated_pass = false;
    if (loc != kPassLoc) {
        consecutive_passes_ = 0;
    } else if (has_button_) {
        // Taking the button is worth half a point and starts the pass and ko records afresh.
        has_button_ = false;
        white_bonus_ += c == Color::White ? 0.5f : -0.5f;
        consecutive_passes_ = 0;
        black_pass_hashes_.clear();
        white_pass_hashes_.clear();
        ko_history_.clear();
    } else {
        // From here repetitions are counted afresh; the position after the pass is added again
        // further down.
        if (passes_clear_ko_history()) ko_history_.clear();
        // Taken before the board and the turn change, and compared before it is stored, as
        // otherwise each pass would match itself.
        const std::uint64_t before = ko_hash(c);
        consecutive_passes_ = passes_after_a_pass();
        repeated_pass = pass_repeats(c, before);
        (c == Color::Black ? black_pass_hashes_ : white_pass_hashes_).push_back(before);
    }

    const int previous = board_index_;
    // The oldest board is overwritten with a copy of the latest, so the position before the move
    // stays available as board(1).
    board_index_ = (board_index_ + 1) % 3;
    boards_[static_cast<std::size_t>(board_index_)] = boards_[static_cast<std::size_t>(previous)];
    current_board().play(loc, c);

    to_move_ = opponent(c);
    // The turn has to be switched first, and both this record and ever_occupied_ have to be up to
    // date before the bans are computed.
    ko_history_.add(ko_hash(to_move_));
    moves_.push_back(Move{c, point});
    ++valid_turns_;
    if (loc != kPassLoc) ever_occupied_[loc] = true;
    update_superko_bans();

    // A stone on the board counts a point for its owner in the area count, so each one played
    // gives a point to the other side in return.
    if (rules_.scoring == ScoringRule::Territory && loc != kPassLoc)
        white_bonus_ += c == Color::Black ? 1.0f : -1.0f;
    // Once White has placed a stone the handicap bonus is fixed; a white pass leaves it open.
    if (c == Color::White && loc != kPassLoc) white_has_moved_ = true;
    if (!white_has_moved_ && c == Color::Black) update_handicap_bonus();

    if (consecutive_passes_ >= 2 || repeated_pass) end_game();

    // Under simple ko a position that comes back a third time is a cycle without end.
    if (loc != kPassLoc && rules_.ko == KoRule::Simple &&
        ko_history_.count(ko_history_.hashes.back()) >= 3) {
        game_over_ = true;
        no_result_ = true;
    }
    return true;
}

// Marks the points where the side to move would bring back a recorded position, and folds them
// into superko_hash_. Simple ko has no such bans, and the array stays as start_history() cleared
// it.
void Position::update_superko_bans() {
    superko_hash_ = 0;
    if (rules_.ko == KoRule::Simple) return;
    const Board& b = board();
    const Color next = to_move_;
    const bool suicide_legal = rules_.multi_stone_suicide_legal;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Loc loc = loc_at(x, y);
            bool banned = false;
            // A point never occupied gets a new stone, so a new position, unless the stone dies.
            if (b.color(loc) == Color::Empty && (ever_occupied_[loc] || b.is_suicide(loc, next)) &&
                !b.is_illegal_suicide(loc, next, suicide_legal) && loc != b.ko_loc()) {
                std::uint64_t after = b.hash_after_move(loc, next);
                // Brings the hash into the form of ko_hash() after the move, when the opponent is
                // to play.
                if (rules_.ko == KoRule::Situational) after ^= zobrist::player(opponent(next));
                banned = ko_history_.count(after) > 0;
            }
            superko_banned_[loc] = banned;
            if (banned) superko_hash_ ^= zobrist::ko(loc);
        }
    }
}

// For Black, a white pass, Black and then a white stone, the loop counts two black stones and
// stops, so the answer is 2. A single black stone is an ordinary first move and gives 0, as does
// any start with white stones.
int Position::handicap_stones() const {
    // A run of black moves at the start (white passing in between at most) counts as
    // handicap stones placed one by one.
    int black_moves = 0;
    const std::size_t end = moves_.size();
    for (std::size_t i = history_start_; i < end; ++i) {
        const Move& m = moves_[i];
        if (m.color != Color::Black) {
            if (i + 1 < end && moves_[i + 1].color != Color::Black) {
                black_moves = 0;
                break;
            }
            if (m.point == kPassPoint) continue;
            break;
        }
        if (m.point != kPassPoint) ++black_moves;
    }
    if (initial_white_stones_ != 0) return 0;
    const int advantage = initial_black_stones_ + black_moves;
    return advantage <= 1 ? 0 : advantage;
}

void Position::update_handicap_bonus() {
    switch (rules_.handicap_bonus) {
        case HandicapBonus::Zero:
            white_handicap_bonus_ = 0;
            return;
        case HandicapBonus::N:
            white_handicap_bonus_ = static_cast<float>(handicap_stones());
            return;
        case HandicapBonus::NMinusOne: {
            const int n = handicap_stones();
            // Four handicap stones give White 3 here and 4 under N; without handicap both give 0.
            white_handicap_bonus_ = static_cast<float>(n > 1 ? n - 1 : 0);
            return;
        }
    }
}

float Position::self_komi(Color c) const {
    const float white = white_bonus_ + white_handicap_bonus_ + rules_.komi;
    return c == Color::White ? white : -white;
}

// Returns White's points less Black's without komi or bonuses, and leaves the owner of each point
// in area.
float Position::board_score_white(AreaMap& area) const {
    const Board& b = board();
    int score = 0;
    int regions = 0;
    const bool suicide = rules_.multi_stone_suicide_legal;
    if (rules_.scoring == ScoringRule::Area) {
        if (rules_.tax == TaxRule::None)
            calculate_area(b, AreaOptions{true, true, true, suicide}, area);
        else
            calculate_independent_life_area(b, false, true, suicide, area, regions);
    } else {
        // Stones are counted as under area scoring, and white_bonus_ takes the point back: a white
        // stone still standing adds 1 here and cost 1 when played, so it comes to nothing, while a
        // captured one leaves White a point down.
        calculate_independent_life_area(b, rules_.tax == TaxRule::None, false, suicide, area,
                                        regions);
        // Without a clean-up phase every stone left on the board counts for its colour.
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const Loc loc = loc_at(x, y);
                if (area[loc] == Color::Empty && is_player(b.color(loc))) area[loc] = b.color(loc);
            }
        }
    }
    if (rules_.tax == TaxRule::All) score -= 2 * regions;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const Color owner = area[loc_at(x, y)];
            if (owner == Color::White) ++score;
            if (owner == Color::Black) --score;
        }
    }
    return static_cast<float>(score);
}

float Position::score_white_now() const {
    AreaMap area;
    float bonus = white_bonus_;
    // Scores as if the side to move took the button, as end_game() does, but without changing the
    // state.
    if (has_button_) bonus += to_move_ == Color::White ? 0.5f : -0.5f;
    return board_score_white(area) + bonus + white_handicap_bonus_ + rules_.komi;
}

std::array<Color, kPoints> Position::ownership_now() const {
    AreaMap area;
    // Called for the area it fills; the score is not needed.
    board_score_white(area);
    std::array<Color, kPoints> owners;
    for (int point = 0; point < kPoints; ++point) owners[point] = area[loc_of_point(point)];
    return owners;
}

void Position::end_game() {
    // The side to move takes the button if nobody has.
    if (has_button_) {
        // Cleared as its half point goes into white_bonus_, so that score_white_now() does not add
        // it a second time.
        has_button_ = false;
        white_bonus_ += to_move_ == Color::White ? 0.5f : -0.5f;
    }
    AreaMap area;
    final_score_white_ =
        board_score_white(area) + white_bonus_ + white_handicap_bonus_ + rules_.komi;
    game_over_ = true;
    no_result_ = false;
}

// Goes beyond the stones to whatever else changes play or score: turn, bans, rules, komi with
// bonuses, button and the state of the passes. Equal stones reached with different bonuses
// therefore hash differently.
std::uint64_t Position::hash() const {
    const Board& b = board();
    std::uint64_t h = b.position_hash() ^ zobrist::player(to_move_) ^ superko_hash_;
    if (b.ko_loc() != kNullLoc) h ^= zobrist::ko(b.ko_loc());
    h ^= rules_hash(rules_);
    float komi = self_komi(Color::White);
    std::uint32_t komi_bits = 0;
    std::memcpy(&komi_bits, &komi, sizeof komi_bits);
    // The offset lies above the 32 komi bits, so this input cannot coincide with the small tagged
    // values in rules_hash().
    h ^= mix(0x4000'0000'0000ULL + komi_bits);
    if (has_button_) h ^= zobrist::misc_keys[4];
    if (pass_would_end_game()) h ^= zobrist::misc_keys[5];
    if (game_over_) h ^= zobrist::misc_keys[6];
    return h;
}

}  // namespace jorvo::go_engine
