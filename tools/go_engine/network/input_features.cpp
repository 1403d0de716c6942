/*
 * Turns a position into the numbers the network reads, writing into the caller's NetInput after
 * clearing it. The helpers run in a fixed order because each needs an earlier result: the area
 * count and komi tell whether the side to move is behind, that helps decide how much history is
 * shown, and the history shown decides which earlier boards the ladder planes come from. Own and
 * opponent are relative to the side to move, so the same board swaps those planes when the turn
 * changes.
 */
#include "network/input_features.h"

#include <algorithm>
#include <cmath>

#include "board/area.h"
#include "board/ladder.h"

namespace jorvo::go_engine {

namespace {

// Plane numbers of input version 7.
enum Plane {
    // Planes 7, 8, 20 and 21 have no entry and are never set here, so they stay zero.
    kOnBoard = 0,
    kOwnStone = 1,
    kOpponentStone = 2,
    kOneLiberty = 3,
    kTwoLiberties = 4,
    kThreeLiberties = 5,
    kKoBan = 6,
    kPreviousMove = 9,  // 9..13: one to five moves ago
    kLaddered = 14,
    kLadderedBefore = 15,
    kLadderedTwoBefore = 16,
    kLadderWorkingMove = 17,
    kOwnArea = 18,
    kOpponentArea = 19,
};

// Indices 12, 13, 15 and 16 are likewise left at zero.
enum Global {
    kPreviousPass = 0,  // 0..4: one to five moves ago
    kKomi = 5,
    kKoNotSimple = 6,
    kKoPositional = 7,
    kSuicide = 8,
    kTerritoryScoring = 9,
    kTaxSeki = 10,
    kTaxAll = 11,
    kPassEndsPhase = 14,
    kButton = 17,
    kKomiParity = 18,
};

// Komi beyond the board's area plus this is clipped.
constexpr float kKomiClipRadius = 20.0f;

// Planes lie one after another, so plane 2, point 5 is entry 2 * kBoardPoints + 5. The point must
// be a board point: a pass would land in another plane or past the end.
void set(NetInput& input, int plane, int point) {
    input.spatial[static_cast<std::size_t>(plane * kBoardPoints + point)] = 1.0f;
}

// Fills the own and opponent's area planes and returns the board's count for the side to move.
int fill_area(const Position& position, Color pla, NetInput& input, bool& has_area) {
    const Rules& rules = position.rules();
    has_area = rules.scoring == ScoringRule::Area;
    if (!has_area) return 0;  // territory scoring shows area only in a clean-up phase
    const Board& board = position.board();
    AreaMap area;
    int score = 0;
    if (rules.tax == TaxRule::None) {
        calculate_area(board, AreaOptions{true, true, true, rules.multi_stone_suicide_legal}, area);
    } else {
        // Under TaxRule::All the count starts from two points per region of difference, against
        // the side with more. With 3 white regions and 1 black the difference is 2, so White
        // starts at -4 and Black at +4.
        int white_minus_black_regions = 0;
        calculate_independent_life_area(board, false, true, rules.multi_stone_suicide_legal, area,
                                        white_minus_black_regions);
        if (rules.tax == TaxRule::All)
            score = (pla == Color::White ? -2 : 2) * white_minus_black_regions;
    }
    // Points owned by neither side set no plane and leave the score alone. The result is the
    // mover's points minus the opponent's, before komi.
    const Color opp = opponent(pla);
    for (int point = 0; point < kPoints; ++point) {
        const Color owner = area[loc_of_point(point)];
        if (owner == pla) {
            set(input, kOwnArea, point);
            ++score;
        } else if (owner == opp) {
            set(input, kOpponentArea, point);
            --score;
        }
    }
    return score;
}

// How many of the last five moves the network is shown, marking them.
int fill_history(const Position& position, const FeatureOptions& options, bool count_is_loss,
                 NetInput& input, bool& hide_pass_ends) {
    const Rules& rules = position.rules();
    const Color pla = position.to_move();
    const Color opp = opponent(pla);
    int shown = 5;
    hide_pass_ends = false;
    const bool pass_ends_game =
        position.pass_would_end_game() && rules.scoring == ScoringRule::Area;
    // Only area scoring hides a game-ending pass; has_area is false otherwise, which also keeps
    // count_is_loss false.
    if (pass_ends_game &&
        (options.conservative_pass_at_root || position.friendly_pass_would_be_suppressed() ||
         (options.passing_hacks && count_is_loss))) {
        shown = 0;
        hide_pass_ends = true;
    } else if (position.game_over()) {
        // After the game's end only the last move is shown.
        shown = 1;
    }
    // The index total - back below stays in range only while turns_in_history() is at most the
    // length of the move list. A max_history of zero shows nothing.
    shown = std::min({shown, options.max_history, position.turns_in_history()});

    const auto& moves = position.moves();
    const int total = static_cast<int>(moves.size());
    int included = 0;
    for (int back = 1; back <= shown; ++back) {
        const Move& move = moves[static_cast<std::size_t>(total - back)];
        // Moves must alternate, ending with the opponent's.
        if (move.color != (back % 2 == 1 ? opp : pla)) break;
        // Counts the unbroken run of recent moves, which may be shorter than shown. fill_ladders
        // relies on it, so the ladder planes never reveal a position whose moves were withheld.
        included = back;
        if (move.point == kPassPoint)
            input.global[static_cast<std::size_t>(kPreviousPass + back - 1)] = 1.0f;
        else
            set(input, kPreviousMove + back - 1, move.point);
    }
    return included;
}

void fill_ladders(const Position& position, int history_shown, NetInput& input) {
    // Kept per thread so that repeated calls reuse the same reader and map without sharing them
    // between threads.
    thread_local LadderReader reader;
    thread_local LadderMap ladders;
    const Color opp = opponent(position.to_move());

    // Each find_ladders call reuses the one map, so the current planes must be written before the
    // earlier boards are read.
    find_ladders(position.board(), opp, reader, ladders);
    for (int point = 0; point < kPoints; ++point) {
        const Loc loc = loc_of_point(point);
        if (ladders.laddered[loc]) set(input, kLaddered, point);
        if (ladders.working_moves[loc]) set(input, kLadderWorkingMove, point);
    }
    // Without history the earlier positions are taken to be the current one.
    const int back1 = history_shown >= 1 ? 1 : 0;
    // When a step back is not available, the map is left as it was and copied again. With one move
    // shown, back1 and back2 are both 1, so both earlier planes show the board one move ago.
    const int back2 = history_shown >= 2 ? 2 : back1;
    if (back1 != 0) find_ladders(position.board(back1), Color::Empty, reader, ladders);
    for (int point = 0; point < kPoints; ++point)
        if (ladders.laddered[loc_of_point(point)]) set(input, kLadderedBefore, point);
    if (back2 != back1) find_ladders(position.board(back2), Color::Empty, reader, ladders);
    for (int point = 0; point < kPoints; ++point)
        if (ladders.laddered[loc_of_point(point)]) set(input, kLadderedTwoBefore, point);
}

// A triangle wave of the komi's distance to the nearest komi that allows a draw: komi is worth
// most just past a drawing value and little just before the next one.
float komi_parity_wave(float self_komi) {
    // If every point is owned, the two areas differ by a number of the same parity as the point
    // count, so whole komi of that parity can draw.
    const bool drawable_komis_even = kPoints % 2 == 0;
    float floor_komi;
    if (drawable_komis_even)
        floor_komi = std::floor(self_komi / 2.0f) * 2.0f;
    else
        floor_komi = std::floor((self_komi - 1.0f) / 2.0f) * 2.0f + 1.0f;
    // On an odd board komi 7.5 has floor 7 and delta 0.5, giving 0.5; komi 6.5 has floor 5 and
    // delta 1.5, giving -0.5; komi 7 gives 0.
    const float delta = std::clamp(self_komi - floor_komi, 0.0f, 2.0f);
    if (delta < 0.5f) return delta;
    if (delta < 1.5f) return 1.0f - delta;
    return delta - 2.0f;
}

}  // namespace

void fill_input_features(const Position& position, NetInput& input, const FeatureOptions& options) {
    // The code below mostly writes ones and never clears, so a reused input would otherwise keep
    // marks from its last position.
    input.spatial.fill(0.0f);
    input.global.fill(0.0f);
    const Board& board = position.board();
    const Rules& rules = position.rules();
    const Color pla = position.to_move();
    const Color opp = opponent(pla);

    for (int point = 0; point < kPoints; ++point) {
        set(input, kOnBoard, point);
        const Loc loc = loc_of_point(point);
        const Color stone = board.color(loc);
        if (stone != pla && stone != opp) continue;
        set(input, stone == pla ? kOwnStone : kOpponentStone, point);
        // Stones with four or more liberties get no liberty plane.
        const int libs = board.liberties(loc);
        if (libs == 1) set(input, kOneLiberty, point);
        if (libs == 2) set(input, kTwoLiberties, point);
        if (libs == 3) set(input, kThreeLiberties, point);
    }

    if (board.ko_loc() != kNullLoc) set(input, kKoBan, point_of_loc(board.ko_loc()));
    // Superko bans share the plane with the simple ko point.
    for (int point = 0; point < kPoints; ++point)
        if (position.superko_banned(point)) set(input, kKoBan, point);

    bool has_area = false;
    const int board_score = fill_area(position, pla, input, has_area);
    const float self_komi = position.self_komi(pla);
    // An exact tie counts as a loss here. A board score of 7 with self_komi -7.5 gives -0.5, so it
    // is a loss too.
    const bool count_is_loss = has_area && static_cast<float>(board_score) + self_komi <= 0.0f;

    bool hide_pass_ends = false;
    const int history_shown = fill_history(position, options, count_is_loss, input, hide_pass_ends);
    fill_ladders(position, history_shown, input);

    const float area = static_cast<float>(kPoints);
    const float clipped_komi =
        std::clamp(self_komi, -area - kKomiClipRadius, area + kKomiClipRadius);
    // Komi 7.5 becomes 0.375.
    input.global[kKomi] = clipped_komi / 20.0f;
    // Positional and Spight look the same to the network, and Situational differs only in sign.
    // Other ko rules leave both values at zero.
    if (rules.ko == KoRule::Positional || rules.ko == KoRule::Spight) {
        input.global[kKoNotSimple] = 1.0f;
        input.global[kKoPositional] = 0.5f;
    } else if (rules.ko == KoRule::Situational) {
        input.global[kKoNotSimple] = 1.0f;
        input.global[kKoPositional] = -0.5f;
    }
    if (rules.multi_stone_suicide_legal) input.global[kSuicide] = 1.0f;
    if (rules.scoring == ScoringRule::Territory) input.global[kTerritoryScoring] = 1.0f;
    if (rules.tax != TaxRule::None) input.global[kTaxSeki] = 1.0f;
    if (rules.tax == TaxRule::All) input.global[kTaxAll] = 1.0f;
    // Unlike the test in fill_history, this one applies under any scoring rule.
    if (!hide_pass_ends && position.pass_would_end_game()) input.global[kPassEndsPhase] = 1.0f;
    if (position.button_available()) input.global[kButton] = 1.0f;
    if (rules.scoring == ScoringRule::Area)
        input.global[kKomiParity] = komi_parity_wave(clipped_komi);

    // Passing is marked legal without asking the position.
    for (int point = 0; point < kPoints; ++point) input.legal[point] = position.is_legal(point);
    input.legal[kPassIndex] = true;
}

}  // namespace jorvo::go_engine
