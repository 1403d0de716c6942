/*
 * Supplies the English wording of dialogs, clock and result texts, update messages, engine errors
 * and the keyboard help as one constant table. The table is merged after the main English one and
 * before the screen reader texts, and the first entry for a key is the one kept, so a key that is
 * also in the main table takes its text from there. The order of the entries has no effect on a
 * lookup. Several texts are patterns whose values are inserted from left to right, and some of
 * them have room for another finished text.
 */
#include "base/lang_tables.h"

namespace jorvo::lang_tables {

namespace {

// Window texts, values and message boxes beside the main table, in the same order in every
// language.
constexpr TextEntry TEXTS[] = {
    {"login_forgot", "Forgot your password?"},
    {"fp_title", "Reset Password"},
    {"fp_step1_msg",
     "Enter your registered handle name.\n"
     "We will send a one-time password (6 digits) to your registered e-mail address."},
    {"fp_handle", "Handle Name"},
    {"fp_send", "Send e-mail"},
    {"fp_sent", "E-mail sent. Please check your inbox."},
    {"fp_step2_msg",
     "Enter the one-time password (6 digits) from the e-mail and your new password."},
    {"fp_otp", "One-time password"},
    {"fp_new_pw", "New password (4+ characters)"},
    {"fp_new_pw2", "New password (confirm)"},
    {"fp_reset", "Update password"},
    {"fp_pw_mismatch", "The passwords do not match"},
    {"fp_done",
     "Your password has been updated.\n"
     "Please log in with the new password."},
    {"fp_cancel", "Cancel"},
    {"login_email_change", "Register or change e-mail"},
    {"em_step1_msg",
     "We confirm it is you by your handle name and password,\n"
     "then send a code to the new e-mail address."},
    {"em_handle", "Handle Name"},
    {"em_password", "Password"},
    {"em_new_email", "New e-mail address"},
    {"em_send", "Send code"},
    {"em_cancel", "Cancel"},
    {"em_step2_msg", "Enter the code (6 digits) sent to the new e-mail address."},
    {"em_code", "Code"},
    {"em_register", "Register"},
    {"em_fill_all", "Please fill in every field"},
    {"em_enter_code", "Please enter the code"},
    {"em_done", "Your e-mail address has been updated."},
    {"net_error", "Connection error: {}"},
    {"reg_need_email", "Please enter an e-mail address"},
    {"reg_bad_email", "That e-mail address is not valid"},
    {"reg_fill_all", "Please fill in every field"},
    {"reg_password_short", "The password needs at least 4 characters"},
    {"reg_password_mismatch", "The passwords do not match"},
    {"reg_error", "An error occurred"},
    {"val_minutes", "{} min"},
    {"val_seconds", "{} s"},
    {"val_periods", "{}×"},
    {"val_komi_and_half", "{}.5"},
    {"val_komi_whole", "{}"},
    {"val_margin_half", "0.5 points"},
    {"val_margin_and_half", "{}.5 points"},
    {"val_margin_whole", "{} points"},
    {"clock_byoyomi", "Byoyomi {}s"},
    {"clock_byoyomi_periods", "Byoyomi {}s ({} left)"},
    {"clock_expired", "Time up"},
    {"time_text_none", "none"},
    {"time_text_unlimited", "unlimited"},
    {"time_text_byoyomi", "{} + byoyomi {}s ({})"},
    {"time_text_fischer", "Fischer {} min + {}s"},
    {"result_draw", "Draw"},
    {"result_estimate_suffix", " (estimate)"},
    {"result_by_margin", "{} wins by {}"},
    {"result_margin_only", "Wins by {}"},
    {"kifu_loading", "Loading…"},
    {"upd_title", "Update"},
    {"upd_evolved", "A new version is here"},
    {"upd_please", "Please update"},
    {"upd_old_version", "Current version : {}"},
    {"upd_new_version", "New version : {}"},
    {"upd_confirm", "Update"},
    {"upd_later", "Later"},
    {"upd_progress_title", "Updating"},
    {"upd_progress_heading", "Updating…"},
    {"upd_downloading", "Downloading"},
    {"upd_preparing", "Preparing the update"},
    {"upd_unpacking", "Unpacking"},
    {"upd_installing", "Installing"},
    {"upd_engine_downloading", "Downloading the AI engine"},
    {"upd_engine_unpacking", "Unpacking the AI engine"},
    {"upd_applying", "Applying the update"},
    {"upd_large_note",
     "This is a large update.\n"
     "Starting will take about a minute."},
    {"upd_err_network", "The download failed. Check your connection and try again later."},
    {"upd_err_timeout", "The release site answered too slowly; the download was stopped."},
    {"upd_err_too_large", "The download was larger than the release announced and was refused."},
    {"upd_err_checksum", "The downloaded file does not match its checksum: {}"},
    {"upd_err_disk", "The update cannot be saved: {}"},
    {"upd_err_temp", "Cannot create a temporary folder"},
    {"upd_err_folder", "Cannot write to the installation folder: {}"},
    {"upd_err_unpack",
     "The update archive holds entries that are not allowed; it was not unpacked."},
    {"upd_err_no_exe", "{} is missing from the update: {}"},
    {"upd_err_script", "Cannot write the update script: {}"},
    {"upd_err_launch", "Cannot start the update: {}"},
    {"upd_rec_not_signed", "The release site's version record is not signed. No update is made."},
    {"upd_rec_bad_signature",
     "The release site's version record is not signed by the publisher. No update is made."},
    {"upd_rec_invalid", "The release site's version record is not fit to use. No update is made."},
    {"upd_rec_other_env",
     "The release site's version record is meant for another edition. No update is made."},
    {"upd_rec_expired", "The release site's version record has expired. No update is made."},
    {"file_open_title", "Open Game Record"},
    {"file_save_title", "Save Game Record"},
    {"file_open_failed",
     "Could not read the SGF file.\n"
     "{}"},
    {"file_save_failed",
     "Could not save.\n"
     "{}"},
    {"ai_error_title", "AI error"},
    {"ai_start_failed",
     "KataGo could not be started:\n"
     "{}"},
    {"ai_err_no_engine", "KataGo was not found: {}"},
    {"ai_err_no_model", "The model file was not found: {}"},
    {"ai_err_config", "default_gtp.cfg could not be written: {}"},
    {"ai_err_no_answer", "KataGo did not start: no answer to {}"},
    {"ai_err_name", "KataGo's start could not be confirmed (no answer to name)"},
    {"ai_err_replay", "KataGo could not take the game's moves: bad answer to play {}"},
    {"ai_err_wait", "KataGo took too long to start (its GPU tuning takes a long time)"},
    {"ai_err_genmove", "KataGo did not answer (genmove failed)"},
    {"ai_err_generation", "KataGo could not choose a move"},
    {"ai_err_analysis", "KataGo did not answer (analysis engine)"},
    {"spec_result_resign", "{} resigned"},
    {"spec_result_timeout", "{} lost on time"},
    {"spec_result_disconnect", "{} lost by disconnection"},
    {"login_tournament_box", "{} Tournament Game"},
    {"ai_preparing", "Preparing"},
    {"help_close", "Close"},
    {"help_howto_text",
     "[How to Play]\n"
     "\n"
     "1. Log in.\n"
     "2. Open the match request window with \"Play\".\n"
     "3. When someone sends you an offer, a challenge arrives.\n"
     "4. Accept it and the game starts.\n"
     "5. Take turns; at the end, \"Score\" counts the game.\n"
     "6. \"Resign\" ends a game early.\n"
     "7. \"Records\" replays your past games.\n"},
    {"help_features_text",
     "[Main Features]\n"
     "\n"
     "- LAN / online games\n"
     "- Ranks by Elo rating\n"
     "- Celebration on promotion (cherry blossoms)\n"
     "- Saving and replaying game records\n"
     "- Game clock with byoyomi\n"
     "- Score counting at the end of a game\n"
     "- Dark theme\n"},
    // Keyboard play: the key list of the Help menu and the tooltips.
    {"menu_keys", "Keyboard Keys(*)"},
    {"title_keys", "Keyboard Keys"},
    {"keys_heading", "[Keyboard Keys]"},
    {"keys_cursor", "Move the cursor one point"},
    {"keys_row_ends", "Cursor to the left or right end of the row"},
    {"keys_column_ends", "Cursor to the top or bottom of the column"},
    {"keys_play", "Play at the cursor"},
    {"keys_pass", "Pass"},
    {"keys_resign", "Resign"},
    {"keys_score", "Count the score"},
    {"keys_first", "To the first position"},
    {"keys_back20", "20 moves back"},
    {"keys_back", "1 move back"},
    {"keys_auto", "Start or stop the auto-replay"},
    {"keys_forward", "1 move forward"},
    {"keys_forward20", "20 moves forward"},
    {"keys_last", "To the last position"},
    {"keys_tab", "Next or previous button or field"},
    {"keys_enter", "Press the chosen button (in a field: the window's default button)"},
    {"keys_escape", "Close the window, or answer No to a question"},
    {"keys_name_arrows", "← ↑ → ↓"},
    {"keys_name_home_end", "Home / End"},
    {"keys_name_pages", "PgUp / PgDown"},
    {"keys_name_play", "Enter / Space"},
    {"keys_name_tab", "Tab / Shift+Tab"},
    {"keys_name_enter", "Enter"},
    {"keys_name_escape", "Esc"},
    {"keys_tooltip", "{} ({})"},
    {"keys_board_tooltip", "The arrow keys move the cursor; Enter or Space plays there"},
    // Every open window follows a language change at once.
    {"title_tournament", "{} Tournament"},
    {"lang_changed", "Language changed."},
};

}  // namespace

// Units and halves sit in the patterns, so callers pass whole numbers: 6 in "val_komi_and_half"
// gives "6.5", and 30 with 3 in "clock_byoyomi_periods" gives "Byoyomi 30s (3 left)".
// "val_margin_half" has no placeholder because a margin of one half has no whole part to show.
// "result_estimate_suffix" begins with its own space, so it can be appended directly to a result.
// Neighbouring string literals join into one text without a separator, so line breaks in the long
// help texts come from the written "\n" alone. The span covers static data and stays valid for the
// whole run.
std::span<const TextEntry> english_windows() {
    return TEXTS;
}

}  // namespace jorvo::lang_tables
