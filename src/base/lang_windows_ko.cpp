/*
 * Supplies the Korean half of a key-to-text lookup as constant data, with no logic beyond handing
 * the table out. A key such as "fp_title" names a text, and the accessor at the end exposes the
 * array as a read-only view. Texts may hold {} placeholders that stay unfilled here, so their
 * number and order form a contract with the code that formats them. Keys identify entries, while
 * texts do not: fp_cancel and em_cancel share one wording. The same keys recur in the Chinese
 * table, so a renamed key or an altered placeholder has to be carried over there too.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// Window texts, values and message boxes beside the main table, in the same order in every
// language.
constexpr TextEntry TEXTS[] = {
    {"btn_ai", "AI 대국"},
    {"ai_dialog_title", "AI 대국 설정"},
    {"ai_difficulty", "난이도"},
    {"ai_color", "내 돌 색"},
    {"ai_black", "흑"},
    {"ai_white", "백"},
    {"ai_start", "시작"},
    {"ai_name", "KataGo AI"},
    {"ai_thinking", "AI 생각 중..."},
    {"ai_resigned", "AI가 기권했습니다.\n당신의 승리입니다."},
    {"ai_pass", "AI가 패스했습니다."},
    {"ai_not_found", "KataGo를 찾을 수 없습니다.\nkatago 폴더를 확인하세요."},
    {"login_forgot", "비밀번호를 잊으셨나요?"},
    {"fp_title", "비밀번호 재설정"},
    {"fp_step1_msg",
     "등록된 핸들 네임을 입력하세요.\n"
     "등록된 이메일 주소로 일회용 비밀번호(6자리)를 보내드립니다."},
    {"fp_handle", "핸들 네임"},
    {"fp_send", "메일 보내기"},
    {"fp_sent", "메일을 보냈습니다. 받은 편지함을 확인하세요."},
    {"fp_step2_msg", "메일로 받은 일회용 비밀번호(6자리)와 새 비밀번호를 입력하세요."},
    {"fp_otp", "일회용 비밀번호"},
    {"fp_new_pw", "새 비밀번호 (4자 이상)"},
    {"fp_new_pw2", "새 비밀번호 (확인)"},
    {"fp_reset", "비밀번호 변경"},
    {"fp_pw_mismatch", "비밀번호가 일치하지 않습니다"},
    {"fp_done",
     "비밀번호를 변경했습니다.\n"
     "새 비밀번호로 로그인하세요."},
    {"fp_cancel", "취소"},
    {"login_email_change", "이메일 등록·변경"},
    {"em_step1_msg",
     "핸들 네임과 비밀번호로 본인을 확인한 뒤\n"
     "새 이메일 주소로 확인 코드를 보냅니다."},
    {"em_handle", "핸들 네임"},
    {"em_password", "비밀번호"},
    {"em_new_email", "새 이메일 주소"},
    {"em_send", "코드 보내기"},
    {"em_cancel", "취소"},
    {"em_step2_msg", "새 이메일 주소로 보낸 확인 코드(6자리)를 입력하세요."},
    {"em_code", "확인 코드"},
    {"em_register", "등록"},
    {"em_fill_all", "모든 항목을 입력하세요"},
    {"em_enter_code", "확인 코드를 입력하세요"},
    {"em_done", "이메일 주소를 변경했습니다."},
    {"net_error", "통신 오류: {}"},
    {"reg_need_email", "이메일 주소를 입력하세요"},
    {"reg_bad_email", "이메일 주소 형식이 올바르지 않습니다"},
    {"reg_fill_all", "모든 항목을 입력하세요"},
    {"reg_password_short", "비밀번호는 4자 이상 입력하세요"},
    {"reg_password_mismatch", "비밀번호가 일치하지 않습니다"},
    {"reg_error", "오류가 발생했습니다"},
    {"val_minutes", "{}분"},
    {"val_seconds", "{}초"},
    {"val_periods", "{}회"},
    {"val_komi_and_half", "{}집반"},
    {"val_komi_whole", "{}집"},
    {"val_margin_half", "반집"},
    {"val_margin_and_half", "{}집반"},
    {"val_margin_whole", "{}집"},
    {"clock_byoyomi", "초읽기 {}초"},
    {"clock_byoyomi_periods", "초읽기 {}초 ({}회 남음)"},
    {"clock_expired", "시간 초과"},
    {"time_text_none", "없음"},
    {"time_text_unlimited", "무제한"},
    {"time_text_byoyomi", "{}• 초읽기 {}초 ({})"},
    {"time_text_fischer", "피셔 {}분+{}초"},
    {"result_draw", "무승부"},
    {"result_estimate_suffix", " (간이 계산)"},
    {"result_by_margin", "{} {} 승"},
    {"result_margin_only", "{} 승"},
    {"kifu_loading", "불러오는 중…"},
    {"upd_title", "업데이트"},
    {"upd_evolved", "앱이 새로워졌습니다"},
    {"upd_please", "업데이트해 주세요"},
    {"upd_old_version", "현재 버전 : {}"},
    {"upd_new_version", "새 버전 : {}"},
    {"upd_confirm", "업데이트"},
    {"upd_later", "나중에"},
    {"upd_progress_title", "업데이트 중"},
    {"upd_progress_heading", "업데이트하는 중입니다"},
    {"upd_downloading", "다운로드 중"},
    {"upd_preparing", "업데이트를 준비하는 중"},
    {"upd_unpacking", "압축 해제 중"},
    {"upd_installing", "설치 중"},
    {"upd_engine_downloading", "AI 엔진 다운로드 중"},
    {"upd_engine_unpacking", "AI 엔진 압축 해제 중"},
    {"upd_applying", "업데이트를 적용하는 중"},
    {"upd_large_note",
     "이번 업데이트는 규모가 큽니다.\n"
     "시작까지 1분 정도 걸립니다."},
    {"upd_err_network", "다운로드에 실패했습니다. 연결을 확인한 뒤 나중에 다시 시도해 주세요."},
    {"upd_err_timeout", "배포 사이트의 응답이 너무 느려 다운로드를 중지했습니다."},
    {"upd_err_too_large", "다운로드가 공개된 크기를 넘어 거부했습니다."},
    {"upd_err_checksum", "다운로드한 파일의 체크섬이 일치하지 않습니다: {}"},
    {"upd_err_disk", "업데이트 파일을 저장할 수 없습니다: {}"},
    {"upd_err_temp", "임시 폴더를 만들 수 없습니다"},
    {"upd_err_folder", "설치 폴더에 쓸 수 없습니다: {}"},
    {"upd_err_unpack", "업데이트 파일에 허용되지 않는 항목이 있어 압축 해제를 거부했습니다."},
    {"upd_err_no_exe", "업데이트에 {}이(가) 없습니다: {}"},
    {"upd_err_script", "업데이트 스크립트를 쓸 수 없습니다: {}"},
    {"upd_err_launch", "업데이트를 시작할 수 없습니다: {}"},
    {"upd_rec_not_signed", "배포 사이트의 버전 정보에 서명이 없습니다. 업데이트하지 않습니다."},
    {"upd_rec_bad_signature",
     "배포 사이트의 버전 정보가 배포자의 서명이 아닙니다. 업데이트하지 않습니다."},
    {"upd_rec_invalid", "배포 사이트의 버전 정보가 올바르지 않습니다. 업데이트하지 않습니다."},
    {"upd_rec_other_env", "배포 사이트의 버전 정보는 다른 에디션용입니다. 업데이트하지 않습니다."},
    {"upd_rec_expired", "배포 사이트의 버전 정보가 만료되었습니다. 업데이트하지 않습니다."},
    {"file_open_title", "기보 열기"},
    {"file_save_title", "기보 저장"},
    {"file_open_failed",
     "SGF 파일을 읽지 못했습니다.\n"
     "{}"},
    {"file_save_failed",
     "저장하지 못했습니다.\n"
     "{}"},
    {"ai_error_title", "AI 오류"},
    {"ai_start_failed",
     "KataGo를 시작하지 못했습니다:\n"
     "{}"},
    {"ai_err_no_engine", "KataGo를 찾을 수 없습니다: {}"},
    {"ai_err_no_model", "모델 파일을 찾을 수 없습니다: {}"},
    {"ai_err_config", "default_gtp.cfg를 만들지 못했습니다: {}"},
    {"ai_err_no_answer", "KataGo 초기화 실패: {} 응답 없음"},
    {"ai_err_name", "KataGo 시작을 확인하지 못했습니다(name 응답 없음)"},
    {"ai_err_replay", "KataGo 동기화 실패: play 응답이 잘못됨 {}"},
    {"ai_err_wait", "KataGo 초기화 대기 시간이 초과되었습니다(GPU 튜닝에 시간이 걸리고 있습니다)"},
    {"ai_err_genmove", "KataGo가 응답하지 않았습니다(genmove 실패)"},
    {"ai_err_generation", "KataGo가 수를 두지 못했습니다"},
    {"ai_err_analysis", "KataGo가 응답하지 않았습니다(분석 엔진)"},
    {"spec_result_resign", "{} 기권"},
    {"spec_result_timeout", "{} 시간패"},
    {"spec_result_disconnect", "{} 접속 끊김 패"},
    {"login_tournament_box", "{} 토너먼트 대국"},
    {"ai_preparing", "준비 중"},
    {"help_close", "닫기"},
    {"help_howto_text",
     "[사용 방법]\n"
     "\n"
     "1. 로그인하세요.\n"
     "2. \"대국\" 버튼으로 대국 신청 화면을 엽니다.\n"
     "3. 상대가 신청을 보내면 도전장이 도착합니다.\n"
     "4. 수락하면 대국이 시작됩니다.\n"
     "5. 번갈아 두고, 종국 후 \"집계산\"으로 승패를 확인합니다.\n"
     "6. \"기권\"으로 대국을 도중에 끝낼 수 있습니다.\n"
     "7. \"기보\"로 지난 대국을 다시 볼 수 있습니다.\n"},
    {"help_features_text",
     "[주요 기능]\n"
     "\n"
     "• LAN / 온라인 대국\n"
     "• ELO 레이팅에 의한 기력 관리\n"
     "• 승단 / 승급 연출 (벚꽃)\n"
     "• 기보 저장·재생\n"
     "• 초읽기 대국 시계\n"
     "• 집계산 (종국 판정)\n"
     "• 다크 테마 지원\n"},
    // Keyboard play: the key list of the Help menu and the tooltips.
    {"menu_keys", "키보드 조작(*)"},
    {"title_keys", "키보드 조작"},
    {"keys_heading", "[키보드 조작]"},
    {"keys_cursor", "커서를 한 칸 이동"},
    {"keys_row_ends", "커서를 줄의 왼쪽 끝이나 오른쪽 끝으로"},
    {"keys_column_ends", "커서를 열의 위쪽 끝이나 아래쪽 끝으로"},
    {"keys_play", "커서 위치에 착수"},
    {"keys_pass", "패스"},
    {"keys_resign", "기권"},
    {"keys_score", "집계산"},
    {"keys_first", "처음 국면으로"},
    {"keys_back20", "20수 뒤로"},
    {"keys_back", "1수 뒤로"},
    {"keys_auto", "자동 재생 시작 또는 정지"},
    {"keys_forward", "1수 앞으로"},
    {"keys_forward20", "20수 앞으로"},
    {"keys_last", "마지막 국면으로"},
    {"keys_tab", "다음 또는 이전 버튼이나 입력란으로"},
    {"keys_enter", "선택한 버튼 누르기 (입력란에서는 창의 기본 버튼)"},
    {"keys_escape", "창 닫기, 또는 확인에 '아니요'로 답하기"},
    {"keys_name_arrows", "← ↑ → ↓"},
    {"keys_name_home_end", "Home / End"},
    {"keys_name_pages", "PgUp / PgDown"},
    {"keys_name_play", "Enter / Space"},
    {"keys_name_tab", "Tab / Shift+Tab"},
    {"keys_name_enter", "Enter"},
    {"keys_name_escape", "Esc"},
    {"keys_tooltip", "{} ({})"},
    {"keys_board_tooltip", "방향키로 커서를 움직이고 Enter나 Space로 착수합니다"},
    // Every open window follows a language change at once.
    {"title_tournament", "{} 토너먼트"},
    {"lang_changed", "언어가 변경되었습니다."},
};

}  // namespace

// Pair entries with the Chinese table by key, not by index: this one opens with twelve AI game
// entries, so login_forgot sits at index 12 here and at index 0 there. Placeholders take their
// values in order. With 30 and 3, clock_byoyomi_periods reads "초읽기 30초 (3회 남음)", and with 6,
// val_komi_and_half reads "6집반". A margin of exactly half a point has its own entry without a
// placeholder, because the general pattern would give "0집반". In upd_err_no_exe the particle is
// written 이(가), since the right form depends on the final sound of the name put before it.
std::span<const TextEntry> korean_windows() {
    // The array converts to a span that holds only a pointer and a length, so nothing is copied,
    // and the length follows the initializer when entries are added or removed. The view stays
    // valid for the whole run because a namespace-scope constexpr array has static storage; a
    // table built inside the function would leave the caller with a dangling view. Being a
    // compile-time constant, the table is also ready before dynamic initializers run and can be
    // read from several threads without a lock. The unnamed namespace lets the Chinese file use
    // the name TEXTS as well.
    return TEXTS;
}

}  // namespace jorvo::lang_tables
