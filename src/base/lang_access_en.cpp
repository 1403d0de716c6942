/*
 * Supplies the English texts for screen reader output as a constant table, which lang.cpp merges
 * into the English map. Values are put into the "{}" places from left to right, so the wording has
 * to suit the order in which callers pass them.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// What the screen reader hears: the board, its points and moves, the clocks and the
// announcements, in the same order in every language.
constexpr TextEntry TEXTS[] = {
    {"acc_board", "Board"},
    {"acc_point_empty", "{} empty"},
    {"acc_point_black", "{} black"},
    {"acc_point_white", "{} white"},
    {"acc_point_last", "{}, last move"},
    {"acc_move", "{} {}"},
    {"acc_move_captures", "{}, captures {}"},
    {"acc_move_numbered", "Move {}: {}"},
    {"acc_pass", "{} passes"},
    {"acc_empty_board", "Empty board"},
    {"acc_byoyomi", "Byoyomi"},
    {"acc_byoyomi_periods", "Byoyomi, {} periods left"},
    {"acc_seconds_left", "{} seconds left"},
    {"acc_five_minutes", "5 minutes left"},
    {"acc_offer", "Game offer from {} ({})"},
    {"acc_robot_challenge", "Challenge from the robot {}"},
    {"acc_sum_stones", "Black stones {}, white stones {}"},
    {"acc_sum_captures", "Captures: Black {}, White {}"},
    {"acc_sum_last", "Last move {}"},
    {"acc_sum_no_move", "No move yet"},
    {"acc_sum_turn", "{} to play"},
    {"acc_sum_over", "Game over"},
    {"acc_sum_join", "{}. {}. {}. {}."},
    {"acc_panel", "{}: {}"},
    {"acc_time", "{}'s time"},
    {"acc_winrate", "{}'s win rate"},
    {"acc_captured", "{}'s captures"},
    {"acc_to_move", "To play"},
    {"acc_announcements", "Announcements"},
    {"acc_eval", "Evaluation"},
    {"acc_eval_none", "No evaluation"},
    {"acc_key_point", "Say what is at the cursor"},
    {"acc_key_summary", "Summarise the position"},
    {"acc_offer_list", "Offers"},
    {"acc_record_list", "Records"},
    {"acc_game_list", "Games being played"},
    {"acc_hint", "{}, hint {}"},
    {"acc_milestone", "{}, M{}"},
};

}  // namespace

// The span refers to a constant array with static lifetime, so the lookup map can keep views into
// it without copying. Each table file can call its array TEXTS because the name is local to the
// file. As an example of filling, "acc_move_numbered" with 12 and "D4" reads "Move 12: D4". An
// entry that gains a placeholder needs another argument at its call, or the listener hears the raw
// text with its braces.
std::span<const TextEntry> english_access() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
