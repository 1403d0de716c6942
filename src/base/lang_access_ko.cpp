/*
 * Supplies the Korean screen reader texts, merged into the fourth language map. Word order may
 * differ from the other languages, but the sequence of the inserted values may not, since
 * placeholders carry no numbers.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// What the screen reader hears: the board, its points and moves, the clocks and the
// announcements, in the same order in every language.
constexpr TextEntry TEXTS[] = {
    {"acc_board", "바둑판"},
    {"acc_point_empty", "{} 빈 점"},
    {"acc_point_black", "{} 흑"},
    {"acc_point_white", "{} 백"},
    {"acc_point_last", "{}, 마지막 수"},
    {"acc_move", "{} {}"},
    {"acc_move_captures", "{}, {}점 따냄"},
    {"acc_move_numbered", "{}수 {}"},
    {"acc_pass", "{} 패스"},
    {"acc_empty_board", "빈 바둑판"},
    {"acc_byoyomi", "초읽기"},
    {"acc_byoyomi_periods", "초읽기 {}회 남음"},
    {"acc_seconds_left", "{}초 남음"},
    {"acc_five_minutes", "5분 남음"},
    {"acc_offer", "{}({}) 님의 대국 신청"},
    {"acc_robot_challenge", "AI 로봇 {}의 도전"},
    {"acc_sum_stones", "흑돌 {}, 백돌 {}"},
    {"acc_sum_captures", "따낸 돌: 흑 {}, 백 {}"},
    {"acc_sum_last", "마지막 수 {}"},
    {"acc_sum_no_move", "아직 착수 없음"},
    {"acc_sum_turn", "{} 차례"},
    {"acc_sum_over", "대국 종료"},
    {"acc_sum_join", "{}. {}. {}. {}."},
    {"acc_panel", "{}: {}"},
    {"acc_time", "{} 남은 시간"},
    {"acc_winrate", "{} 승률"},
    {"acc_captured", "{} 따낸 돌"},
    {"acc_to_move", "차례"},
    {"acc_announcements", "알림"},
    {"acc_eval", "형세"},
    {"acc_eval_none", "평가 없음"},
    {"acc_key_point", "커서 위치 읽기"},
    {"acc_key_summary", "국면 요약 읽기"},
    {"acc_offer_list", "대국 신청 목록"},
    {"acc_record_list", "기보 목록"},
    {"acc_game_list", "진행 중인 대국"},
    {"acc_hint", "{}, 후보 {}"},
    {"acc_milestone", "{}, M{}"},
};

}  // namespace

// "acc_offer" shows the rule on order: the first value stands before the brackets and the second
// inside them, as in the English and Japanese entries. With 3, "acc_byoyomi_periods" becomes "초읽기
// 3회 남음". The span points at static data and can be kept without copying the texts.
std::span<const TextEntry> korean_access() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
