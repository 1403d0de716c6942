/*
 * Holds the Chinese wording for windows, values and message boxes as a constant array of key and
 * text pairs, and gives callers a view of it. Nothing is looked up or formatted here: a caller
 * finds an entry by its key and fills the {} placeholders itself. Word order and punctuation
 * belong to the texts, so code that joins fragments by hand would bypass them. The keys are the
 * link to the Korean table and must stay identical in spelling, while the wording may differ
 * freely.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// Window texts, values and message boxes beside the main table, in the same order in every
// language.
constexpr TextEntry TEXTS[] = {
    {"login_forgot", "忘记密码"},
    {"fp_title", "重置密码"},
    {"fp_step1_msg",
     "请输入已注册的用户名。\n"
     "我们会向注册邮箱发送一次性密码（6 位）。"},
    {"fp_handle", "用户名"},
    {"fp_send", "发送邮件"},
    {"fp_sent", "邮件已发送，请查收。"},
    {"fp_step2_msg", "请输入邮件中的一次性密码（6 位）和新密码。"},
    {"fp_otp", "一次性密码"},
    {"fp_new_pw", "新密码（至少 4 个字符）"},
    {"fp_new_pw2", "新密码（确认）"},
    {"fp_reset", "更新密码"},
    {"fp_pw_mismatch", "两次输入的密码不一致"},
    {"fp_done",
     "密码已更新。\n"
     "请用新密码登录。"},
    {"fp_cancel", "取消"},
    {"login_email_change", "登记或更改邮箱"},
    {"em_step1_msg",
     "用用户名和密码确认身份后，\n"
     "向新邮箱发送验证码。"},
    {"em_handle", "用户名"},
    {"em_password", "密码"},
    {"em_new_email", "新邮箱地址"},
    {"em_send", "发送验证码"},
    {"em_cancel", "取消"},
    {"em_step2_msg", "请输入发送到新邮箱的验证码（6 位）。"},
    {"em_code", "验证码"},
    {"em_register", "登记"},
    {"em_fill_all", "请填写所有项目"},
    {"em_enter_code", "请输入验证码"},
    {"em_done", "邮箱地址已更新。"},
    {"net_error", "通信错误：{}"},
    {"reg_need_email", "请输入邮箱地址"},
    {"reg_bad_email", "邮箱地址格式不正确"},
    {"reg_fill_all", "请填写所有项目"},
    {"reg_password_short", "密码至少需要 4 个字符"},
    {"reg_password_mismatch", "两次输入的密码不一致"},
    {"reg_error", "发生错误"},
    {"val_minutes", "{}分钟"},
    {"val_seconds", "{}秒"},
    {"val_periods", "{}次"},
    {"val_komi_and_half", "{}.5目"},
    {"val_komi_whole", "{}目"},
    {"val_margin_half", "0.5目"},
    {"val_margin_and_half", "{}.5目"},
    {"val_margin_whole", "{}目"},
    {"clock_byoyomi", "读秒 {}秒"},
    {"clock_byoyomi_periods", "读秒 {}秒 (剩{}次)"},
    {"clock_expired", "超时"},
    {"time_text_none", "无"},
    {"time_text_unlimited", "无限"},
    {"time_text_byoyomi", "{}·读秒{}秒（{}）"},
    {"time_text_fischer", "Fischer {}分钟+{}秒"},
    {"result_draw", "和棋"},
    {"result_estimate_suffix", "（简易计算）"},
    {"result_by_margin", "{}胜{}"},
    {"result_margin_only", "胜{}"},
    {"kifu_loading", "加载中…"},
    {"upd_title", "更新"},
    {"upd_evolved", "应用已升级"},
    {"upd_please", "请更新"},
    {"upd_old_version", "旧版本 : {}"},
    {"upd_new_version", "新版本 : {}"},
    {"upd_confirm", "更新"},
    {"upd_later", "以后再说"},
    {"upd_progress_title", "正在更新"},
    {"upd_progress_heading", "正在更新"},
    {"upd_downloading", "正在下载"},
    {"upd_preparing", "正在准备更新"},
    {"upd_unpacking", "正在解压"},
    {"upd_installing", "正在安装"},
    {"upd_engine_downloading", "正在下载AI引擎"},
    {"upd_engine_unpacking", "正在解压AI引擎"},
    {"upd_applying", "正在应用更新"},
    {"upd_large_note",
     "这次是较大的更新。\n"
     "启动大约需要一分钟。"},
    {"upd_err_network", "下载失败。请检查网络连接，稍后再试。"},
    {"upd_err_timeout", "发布站点响应过慢，已停止下载。"},
    {"upd_err_too_large", "下载超过了发布时公布的大小，已拒绝。"},
    {"upd_err_checksum", "下载的文件校验和不一致: {}"},
    {"upd_err_disk", "无法保存更新文件: {}"},
    {"upd_err_temp", "无法创建临时文件夹"},
    {"upd_err_folder", "无法写入安装文件夹: {}"},
    {"upd_err_unpack", "更新包含有不允许的内容，已拒绝解压。"},
    {"upd_err_no_exe", "更新中找不到 {}: {}"},
    {"upd_err_script", "无法写入更新脚本: {}"},
    {"upd_err_launch", "无法开始更新: {}"},
    {"upd_rec_not_signed", "发布站点的版本信息没有签名。不进行更新。"},
    {"upd_rec_bad_signature", "发布站点的版本信息不是发布者签名的。不进行更新。"},
    {"upd_rec_invalid", "发布站点的版本信息内容无效。不进行更新。"},
    {"upd_rec_other_env", "发布站点的版本信息属于另一个版本环境。不进行更新。"},
    {"upd_rec_expired", "发布站点的版本信息已过期。不进行更新。"},
    {"file_open_title", "打开棋谱"},
    {"file_save_title", "保存棋谱"},
    {"file_open_failed",
     "读取SGF文件失败。\n"
     "{}"},
    {"file_save_failed",
     "保存失败。\n"
     "{}"},
    {"ai_error_title", "AI 错误"},
    {"ai_start_failed",
     "KataGo启动失败：\n"
     "{}"},
    {"ai_err_no_engine", "找不到KataGo：{}"},
    {"ai_err_no_model", "找不到模型文件：{}"},
    {"ai_err_config", "无法生成 default_gtp.cfg：{}"},
    {"ai_err_no_answer", "KataGo初始化失败：{} 无应答"},
    {"ai_err_name", "无法确认KataGo已启动（name无应答）"},
    {"ai_err_replay", "KataGo同步失败：play应答无效 {}"},
    {"ai_err_wait", "等待KataGo初始化超时（GPU调优耗时较长）"},
    {"ai_err_genmove", "KataGo没有应答（genmove失败）"},
    {"ai_err_generation", "KataGo未能生成着手"},
    {"ai_err_analysis", "KataGo没有应答（分析引擎）"},
    {"spec_result_resign", "{}方认输"},
    {"spec_result_timeout", "{}方超时负"},
    {"spec_result_disconnect", "{}方断线负"},
    {"login_tournament_box", "{}锦标赛对局"},
    {"ai_preparing", "准备中"},
    {"help_close", "关闭"},
    {"help_howto_text",
     "【玩法说明】\n"
     "\n"
     "1. 请登录。\n"
     "2. 用“对局”按钮打开对局申请画面。\n"
     "3. 对方发来申请时会收到挑战书。\n"
     "4. 接受后对局开始。\n"
     "5. 双方轮流落子，终局后用“计算地盘”确认胜负。\n"
     "6. 用“投降”可中途结束对局。\n"
     "7. 用“棋谱”可重新摆放以往的对局。\n"},
    {"help_features_text",
     "【主要功能】\n"
     "\n"
     "• 局域网 / 在线对局\n"
     "• 按ELO等级分管理棋力\n"
     "• 升段 / 升级时的演出（樱花飞舞）\n"
     "• 棋谱的保存与回放\n"
     "• 带读秒的对局时钟\n"
     "• 计算地盘（终局判定）\n"
     "• 支持深色主题\n"},
    // Keyboard play: the key list of the Help menu and the tooltips.
    {"menu_keys", "键盘操作(*)"},
    {"title_keys", "键盘操作"},
    {"keys_heading", "【键盘操作】"},
    {"keys_cursor", "光标移动一格"},
    {"keys_row_ends", "光标移到本行最左端或最右端"},
    {"keys_column_ends", "光标移到本列最上端或最下端"},
    {"keys_play", "在光标处落子"},
    {"keys_pass", "停一手"},
    {"keys_resign", "投降"},
    {"keys_score", "计算地盘"},
    {"keys_first", "到第一手之前"},
    {"keys_back20", "后退20手"},
    {"keys_back", "后退1手"},
    {"keys_auto", "开始或停止自动播放"},
    {"keys_forward", "前进1手"},
    {"keys_forward20", "前进20手"},
    {"keys_last", "到最后一手"},
    {"keys_tab", "下一个或上一个按钮、输入框"},
    {"keys_enter", "按下所选按钮（在输入框中为默认按钮）"},
    {"keys_escape", "关闭窗口，或对确认回答“否”"},
    {"keys_name_arrows", "← ↑ → ↓"},
    {"keys_name_home_end", "Home / End"},
    {"keys_name_pages", "PgUp / PgDown"},
    {"keys_name_play", "Enter / 空格"},
    {"keys_name_tab", "Tab / Shift+Tab"},
    {"keys_name_enter", "Enter"},
    {"keys_name_escape", "Esc"},
    {"keys_tooltip", "{}（{}）"},
    {"keys_board_tooltip", "用方向键移动光标，按 Enter 或空格在光标处落子"},
    // Every open window follows a language change at once.
    {"title_tournament", "{}锦标赛"},
    {"lang_changed", "语言已切换。"},
};

}  // namespace

// Some texts already contain the word around a placeholder, so the inserted value has to be bare.
// With "黑", spec_result_resign gives "黑方认输"; passing "黑方" would double the 方. In result_by_margin
// the winner comes first and the margin second, as in the Korean text, so "黑" and "6.5目" give
// "黑胜6.5目". Two keys may share a wording here and differ in Korean, as upd_progress_title and
// upd_progress_heading do, so they cannot be merged on the strength of this table alone.
std::span<const TextEntry> chinese_windows() {
    // Returns a view of static data, which callers may keep but cannot change through the span.
    // Multi-line texts such as help_howto_text are adjacent literals that the compiler joins into
    // one string, so each line break comes from an explicit \n and not from the source layout. A
    // comma slipped between two of those pieces would split the text into separate initializers,
    // and a missing \n would run two lines together.
    return TEXTS;
}

}  // namespace jorvo::lang_tables
