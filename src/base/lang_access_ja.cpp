/*
 * Supplies the Japanese screen reader texts, which serve Japanese users and also stand in for any
 * language whose own map lacks a key or holds an empty text for it.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// What the screen reader hears: the board, its points and moves, the clocks and the
// announcements, in the same order in every language.
constexpr TextEntry TEXTS[] = {
    {"acc_board", "碁盤"},
    {"acc_point_empty", "{} 空点"},
    {"acc_point_black", "{} 黒"},
    {"acc_point_white", "{} 白"},
    {"acc_point_last", "{}、直前の手"},
    {"acc_move", "{} {}"},
    {"acc_move_captures", "{}、{}子取り"},
    {"acc_move_numbered", "{}手目 {}"},
    {"acc_pass", "{} パス"},
    {"acc_empty_board", "初期局面"},
    {"acc_byoyomi", "秒読み"},
    {"acc_byoyomi_periods", "秒読み 残り{}回"},
    {"acc_seconds_left", "残り{}秒"},
    {"acc_five_minutes", "残り5分"},
    {"acc_offer", "{}（{}）から対局の申し込み"},
    {"acc_robot_challenge", "AIロボ {} からの挑戦"},
    {"acc_sum_stones", "黒石 {}、白石 {}"},
    {"acc_sum_captures", "アゲハマ 黒 {}、白 {}"},
    {"acc_sum_last", "直前の手 {}"},
    {"acc_sum_no_move", "着手なし"},
    {"acc_sum_turn", "{}の番"},
    {"acc_sum_over", "終局"},
    {"acc_sum_join", "{}。{}。{}。{}"},
    {"acc_panel", "{}: {}"},
    {"acc_time", "{}の持ち時間"},
    {"acc_winrate", "{}の勝率"},
    {"acc_captured", "{}のアゲハマ"},
    {"acc_to_move", "手番"},
    {"acc_announcements", "お知らせ"},
    {"acc_eval", "形勢"},
    {"acc_eval_none", "評価なし"},
    {"acc_key_point", "カーソル位置を読み上げる"},
    {"acc_key_summary", "局面を要約して読み上げる"},
    {"acc_offer_list", "対局の申し込み一覧"},
    {"acc_record_list", "棋譜一覧"},
    {"acc_game_list", "対局中の一覧"},
    {"acc_hint", "{}、候補{}"},
    {"acc_milestone", "{}、M{}"},
};

}  // namespace

// Removing an entry affects all languages: a key absent here and in the current language is read
// out as the bare key, such as "acc_board". The summary pattern "acc_sum_join" puts the full stops
// between its four parts itself, so the parts should come without one. The array has static
// lifetime, so the returned span stays valid for the whole run.
std::span<const TextEntry> japanese_access() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
