/*
 * Supplies the Chinese screen reader texts, merged into the third language map. A key missing here
 * is answered with the Japanese text, so a gap shows up as a change of language in the speech, not
 * as silence.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// What the screen reader hears: the board, its points and moves, the clocks and the
// announcements, in the same order in every language.
constexpr TextEntry TEXTS[] = {
    {"acc_board", "棋盘"},
    {"acc_point_empty", "{} 空"},
    {"acc_point_black", "{} 黑"},
    {"acc_point_white", "{} 白"},
    {"acc_point_last", "{}，最后一手"},
    {"acc_move", "{} {}"},
    {"acc_move_captures", "{}，提{}子"},
    {"acc_move_numbered", "第{}手 {}"},
    {"acc_pass", "{} 停一手"},
    {"acc_empty_board", "空棋盘"},
    {"acc_byoyomi", "读秒"},
    {"acc_byoyomi_periods", "读秒，剩余{}次"},
    {"acc_seconds_left", "剩余{}秒"},
    {"acc_five_minutes", "还剩5分钟"},
    {"acc_offer", "{}（{}）邀请对局"},
    {"acc_robot_challenge", "AI机器人 {} 发起挑战"},
    {"acc_sum_stones", "黑子 {}，白子 {}"},
    {"acc_sum_captures", "提子：黑 {}，白 {}"},
    {"acc_sum_last", "最后一手 {}"},
    {"acc_sum_no_move", "尚未落子"},
    {"acc_sum_turn", "轮到{}"},
    {"acc_sum_over", "对局结束"},
    {"acc_sum_join", "{}。{}。{}。{}"},
    {"acc_panel", "{}：{}"},
    {"acc_time", "{}的用时"},
    {"acc_winrate", "{}胜率"},
    {"acc_captured", "{}提子数"},
    {"acc_to_move", "轮到此方"},
    {"acc_announcements", "通知"},
    {"acc_eval", "形势"},
    {"acc_eval_none", "无评估"},
    {"acc_key_point", "朗读光标处"},
    {"acc_key_summary", "朗读局面概要"},
    {"acc_offer_list", "对局邀请列表"},
    {"acc_record_list", "棋谱列表"},
    {"acc_game_list", "正在进行的对局"},
    {"acc_hint", "{}，候选{}"},
    {"acc_milestone", "{}，M{}"},
};

}  // namespace

// Text around a placeholder belongs to the entry, so callers pass bare values: 12 and "D4" turn
// "acc_move_numbered" into "第12手 D4". Punctuation is part of the translation too, as with the
// full-width colon in "acc_panel". The data behind the span lives as long as the process.
std::span<const TextEntry> chinese_access() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
