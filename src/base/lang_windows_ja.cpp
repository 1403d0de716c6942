/*
 * Supplies the Japanese wording of dialogs, clock and result texts, update messages, engine errors
 * and the keyboard help. Besides serving Japanese users, these entries answer for any language
 * that lacks a key, so a wording changed here can appear in the other languages as well. The
 * values inserted into a pattern come in the same sequence for every language, and the sentence
 * around them has to be built to fit.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// Window texts, values and message boxes beside the main table, in the same order in every
// language.
constexpr TextEntry TEXTS[] = {
    {"login_email_change", "メールアドレスの登録・変更"},
    {"em_step1_msg",
     "ハンドルネームとパスワードで本人確認のうえ、\n"
     "新しいメールアドレスに確認コードを送ります。"},
    {"em_handle", "ハンドルネーム"},
    {"em_password", "パスワード"},
    {"em_new_email", "新しいメールアドレス"},
    {"em_send", "コード送信"},
    {"em_cancel", "キャンセル"},
    {"em_step2_msg", "新しいメールアドレスに送信した確認コード (6 桁) を入力してください。"},
    {"em_code", "確認コード"},
    {"em_register", "登録"},
    {"em_fill_all", "すべて入力してください"},
    {"em_enter_code", "確認コードを入力してください"},
    {"em_done", "メールアドレスを更新しました。"},
    {"net_error", "通信エラー: {}"},
    {"reg_need_email", "メールアドレスを入力してください"},
    {"reg_bad_email", "メールアドレスの形式が正しくありません"},
    {"reg_fill_all", "全ての項目を入力してください"},
    {"reg_password_short", "パスワードは４文字以上で入力してください"},
    {"reg_password_mismatch", "パスワードが一致しません"},
    {"reg_error", "エラーが発生しました"},
    {"val_minutes", "{}分"},
    {"val_seconds", "{}秒"},
    {"val_periods", "{}回"},
    {"val_komi_and_half", "{}目半"},
    {"val_komi_whole", "{}目"},
    {"val_margin_half", "半目"},
    {"val_margin_and_half", "{}目半"},
    {"val_margin_whole", "{}目"},
    {"clock_byoyomi", "秒読み {}秒"},
    {"clock_byoyomi_periods", "秒読み {}秒 (残{}回)"},
    {"clock_expired", "時間切れ"},
    {"time_text_none", "なし"},
    {"time_text_unlimited", "無制限"},
    {"time_text_byoyomi", "{}・秒読み{}秒（{}）"},
    {"time_text_fischer", "Fischer( {}分+{}秒)"},
    {"result_draw", "持碁"},
    {"result_estimate_suffix", "（簡易計算）"},
    {"result_by_margin", "{}の{}勝ち"},
    {"result_margin_only", "{}勝ち"},
    {"kifu_loading", "読み込み中…"},
    {"upd_title", "アップデート"},
    {"upd_evolved", "アプリが進化しました"},
    {"upd_please", "アップデートしてください"},
    {"upd_old_version", "旧バージョン : {}"},
    {"upd_new_version", "新バージョン : {}"},
    {"upd_confirm", "アップデート"},
    {"upd_later", "後でする"},
    {"upd_progress_title", "アップデート中"},
    {"upd_progress_heading", "アップデート中です"},
    {"upd_downloading", "ダウンロード中"},
    {"upd_preparing", "更新を準備しています"},
    {"upd_unpacking", "解凍中"},
    {"upd_installing", "インストール中"},
    {"upd_engine_downloading", "AI基盤をダウンロード中"},
    {"upd_engine_unpacking", "AI基盤を展開中"},
    {"upd_applying", "更新を適用しています"},
    {"upd_large_note",
     "今回は「瑞盤」が大きく進化します。\n"
     "起動まで１分程度時間がかかります。"},
    {"upd_err_network", "ダウンロードに失敗しました。接続を確かめて、後でもう一度お試しください。"},
    {"upd_err_timeout", "配信サイトの応答が遅すぎるため、ダウンロードを中止しました。"},
    {"upd_err_too_large", "ダウンロードが公開されたサイズを超えたため、受け取りを拒否しました。"},
    {"upd_err_checksum", "ダウンロードしたファイルのチェックサムが一致しません: {}"},
    {"upd_err_disk", "更新ファイルを保存できません: {}"},
    {"upd_err_temp", "一時フォルダを作成できません"},
    {"upd_err_folder", "インストール先に書き込めません: {}"},
    {"upd_err_unpack", "更新ファイルに不正な内容があるため、展開を拒否しました。"},
    {"upd_err_no_exe", "コピー元に {} が見つかりません: {}"},
    {"upd_err_script", "更新スクリプトを書き込めません: {}"},
    {"upd_err_launch", "更新を開始できません: {}"},
    {"upd_rec_not_signed", "配信サイトのバージョン情報に署名がありません。更新は行いません。"},
    {"upd_rec_bad_signature",
     "配信サイトのバージョン情報の署名が発行元のものではありません。更新は行いません。"},
    {"upd_rec_invalid", "配信サイトのバージョン情報に不正な内容があります。更新は行いません。"},
    {"upd_rec_other_env", "配信サイトのバージョン情報は別の版のものです。更新は行いません。"},
    {"upd_rec_expired", "配信サイトのバージョン情報は有効期限が切れています。更新は行いません。"},
    {"file_open_title", "棋譜を開く"},
    {"file_save_title", "棋譜を保存"},
    {"file_open_failed",
     "SGFファイルの読み込みに失敗しました。\n"
     "{}"},
    {"file_save_failed",
     "保存に失敗しました。\n"
     "{}"},
    {"ai_error_title", "AI エラー"},
    {"ai_start_failed",
     "KataGoの起動に失敗しました:\n"
     "{}"},
    {"ai_err_no_engine", "KataGoが見つかりません: {}"},
    {"ai_err_no_model", "モデルファイルが見つかりません: {}"},
    {"ai_err_config", "default_gtp.cfg の生成に失敗しました: {}"},
    {"ai_err_no_answer", "KataGo初期化失敗: {} 応答なし"},
    {"ai_err_name", "KataGo初期化確認に失敗しました（name応答なし）"},
    {"ai_err_replay", "KataGo同期失敗: play応答不正 {}"},
    {"ai_err_wait",
     "KataGoの初期化待機がタイムアウトしました（GPUチューニングに時間がかかっています）"},
    {"ai_err_genmove", "KataGoが応答しませんでした（genmove失敗）"},
    {"ai_err_generation", "KataGoで手の生成に失敗しました"},
    {"ai_err_analysis", "KataGoが応答しませんでした（解析エンジン）"},
    {"spec_result_resign", "{}の投了"},
    {"spec_result_timeout", "{}の時間切れ負け"},
    {"spec_result_disconnect", "{}の接続切れ負け"},
    {"login_tournament_box", "{}トーナメント対戦"},
    {"ai_preparing", "準備中"},
    {"help_close", "閉じる"},
    {"help_howto_text",
     "【遊び方】\n"
     "\n"
     "1. ログインしてください。\n"
     "2. 「対局」ボタンで対局申込画面を開きます。\n"
     "3. 相手が申込を送ってくると挑戦状が届きます。\n"
     "4. 承諾すると対局が始まります。\n"
     "5. 交互に着手し、終局したら「地合計算」で勝敗を確認します。\n"
     "6. 「投了」で途中で対局を終わらせることができます。\n"
     "7. 「棋譜」で過去の対局を並べ直すことができます。\n"},
    {"help_features_text",
     "【主な機能】\n"
     "\n"
     "・LAN / クラウド 対戦\n"
     "・ELO レーティングによる棋力管理\n"
     "・昇段 / 昇級時の演出（桜吹雪）\n"
     "・棋譜の保存・再生\n"
     "・秒読み付き対局時計\n"
     "・地合計算（終局判定）\n"
     "・ダークテーマ対応\n"},
    // Keyboard play: the key list of the Help menu and the tooltips.
    {"menu_keys", "キー操作(*)"},
    {"title_keys", "キー操作"},
    {"keys_heading", "【キー操作】"},
    {"keys_cursor", "カーソルを1目動かす"},
    {"keys_row_ends", "カーソルを行の左端・右端へ"},
    {"keys_column_ends", "カーソルを列の上端・下端へ"},
    {"keys_play", "カーソルの位置に打つ"},
    {"keys_pass", "パス"},
    {"keys_resign", "投了"},
    {"keys_score", "地合計算"},
    {"keys_first", "最初の局面へ"},
    {"keys_back20", "20手戻る"},
    {"keys_back", "1手戻る"},
    {"keys_auto", "自動再生の開始・停止"},
    {"keys_forward", "1手進む"},
    {"keys_forward20", "20手進む"},
    {"keys_last", "最後の局面へ"},
    {"keys_tab", "次・前のボタンや入力欄へ"},
    {"keys_enter", "選んだボタンを押す（入力欄では既定のボタン）"},
    {"keys_escape", "ウィンドウを閉じる・確認に「いいえ」と答える"},
    {"keys_name_arrows", "← ↑ → ↓"},
    {"keys_name_home_end", "Home / End"},
    {"keys_name_pages", "PgUp / PgDown"},
    {"keys_name_play", "Enter / Space"},
    {"keys_name_tab", "Tab / Shift+Tab"},
    {"keys_name_enter", "Enter"},
    {"keys_name_escape", "Esc"},
    {"keys_tooltip", "{}（{}）"},
    {"keys_board_tooltip", "矢印キーでカーソルを動かし、Enter か Space で打ちます"},
    // Every open window follows a language change at once.
    {"title_tournament", "{}トーナメント"},
    {"lang_changed", "言語を切り替えました。"},
};

}  // namespace

// The caller picks a key by the kind of number, and the pattern adds the Japanese unit: 6 in
// "val_komi_and_half" gives "6目半", 6 in "val_komi_whole" gives "6目", and a margin of one half uses
// "val_margin_half", which takes no value. "result_by_margin" expects the winner first and the
// margin second, as in English, although the grammar differs. "result_estimate_suffix" needs no
// leading space here because its full-width brackets set it apart. The lookup map keeps views into
// this array, which is possible because the array and its literals exist for the whole run.
std::span<const TextEntry> japanese_windows() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
