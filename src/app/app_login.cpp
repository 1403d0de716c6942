// App: the hand-over from the login screen to the game screen, and the rules it follows.

#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

#include "app/app.h"
#include "app/helper_transfers.h"
#include "base/background_work.h"
#include "base/constants.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/server_settings.h"
#include "base/theme.h"
#include "store/window_settings.h"
#include "ui/board/board_texture.h"
#include "ui/board/go_board.h"
#include "ui/toolkit_translations.h"
#include "ui/ui_fonts.h"

namespace jorvo {

namespace {

auto log() {
    // Looked up on each call rather than kept, so no logger from before the logging set-up in
    // on_login_success is held here.
    return logging::channel("app");
}

void set_background(QWidget* widget, const QString& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    // A child widget does not paint its Window palette colour by itself; without auto-fill the new
    // colour would be set but not seen.
    widget->setAutoFillBackground(true);
}

}  // namespace

bool is_persona_bot_login(const UserRecord& user) {
    // Only the server can say so: it keeps the reserved handles for accounts it marks, but a
    // client that trusted the handle would play by itself for anyone who got one elsewhere.
    return user.is_bot;
}

// The account's language wins only if it is one of LANGUAGE_CODES and the user did not pick one on
// the login screen; otherwise the current language stays. With a listed account code "ja" and "en"
// current, the result is "ja", or "en" after a pick.
std::string login_language(const std::string& account_language, bool picked_on_login_screen,
                           const std::string& current_language) {
    for (auto code : LANGUAGE_CODES) {
        if (account_language == code && !picked_on_login_screen) return account_language;
    }
    return current_language;
}

// Runs the first half of the login: it stores the user, starts the settings session in the
// background and returns. finish_login does the rest once that job posts back, even if the session
// failed.
void App::on_login_success(UserRecord user) {
    // A second success that arrives while the first is still being worked on is dropped.
    // finish_login clears the flag when it accepts the result.
    if (login_in_progress_) return;
    _release_topmost();
    current_user = std::move(user);
    // Read from current_user, because user has just been moved from.
    const std::string handle = current_user->handle_name;
    end_helper_transfers();
    try {
        logging::configure(API_BASE_URL(), handle.empty() ? "anon" : handle,
                           std::string(APP_VERSION));
    } catch (const std::exception& e) {
        log()->debug("Server log set-up failed: {}", e.what());
    }

    // The settings synchronisation talks to the server; the window stays busy on the login
    // screen until it is done.
    login_in_progress_ = true;
    // Marks this login, so that a late result can be told from the current one. If the counter
    // goes from 4 to 5, the job carries 5; should it reach 6 before the job posts back,
    // finish_login sees 5 against 6 and does nothing.
    const int generation = ++login_generation_;
    // The job gets its own copies of the token, address and path, so the session set-up reads no
    // App members from the other thread.
    const std::string token = _auth_token;
    const std::string api = API_BASE_URL();
    const std::filesystem::path json_path = _ws->json_path();
    auto back = ui_poster();
    run_in_background([back, generation, handle, token, api, json_path, this] {
        try {
            WindowSettings::set_session(handle, token, api, json_path);
        } catch (const std::exception& e) {
            logging::channel("app")->warn("UI settings session failed: {}", e.what());
        }
        // Fetched here, so that placing the game window never waits for the server.
        get_ui_height_ratio("board_frame_height", GAME_WINDOW_INITIAL_HEIGHT_FRACTION);
        // Posted back rather than called here, because finish_login works on widgets and Qt allows
        // that only on the GUI thread.
        back([this, generation] { finish_login(generation); });
    });
}

void App::finish_login(int generation) {
    // Leaves everything alone for an outdated login, a closed app or a user who is gone. The
    // reference taken below needs current_user to be set.
    if (generation != login_generation_ || closed_ || !current_user) return;
    login_in_progress_ = false;
    UserRecord& user = *current_user;
    const std::string handle = user.handle_name;

    // An empty handle must not overwrite the one remembered from an earlier login.
    if (!handle.empty()) _ws->save("last_login_handle", handle);

    _persona_bot_mode = is_persona_bot_login(user);
    if (_persona_bot_mode) log()->info("persona-bot mode ON for {}", handle);

    const std::string lang = login_language(user.language, _login_lang_chosen, get_language());
    // The pick counts for one login only; the next one goes by the account's language again unless
    // the user picks anew.
    _login_lang_chosen = false;
    // The language must be settled before the menus and the title are made below, since their
    // texts are looked up as they are built.
    set_language(lang);
    install_toolkit_translations(lang);
    _save_language_to_config(lang);
    user.language = lang;
    user.fields["language"] = lang;
    _api_update_language(handle, lang);

    // Also builds the menu bar, so it has to run before _menubar is used below.
    apply_user_settings_to_menus();
    root->setMinimumSize(400, 400);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so the game window can be enlarged freely.
    root->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _menubar->show();
    prepare_new_board();
    _refresh_judge_note();
    _show_title([this] { return user_title_text(); });

    // Saved before the frame switch and before _apply_geometry changes the window for the game.
    _save_geometry();
    _switch_frame(_game_frame);
    set_background(root, css_color(T("root_bg")));
    _apply_geometry("game");
    if (!root->isVisible()) root->show();

    _start_match_listener();
    _update_online_status(true);
    _sync_game_menu_state();
    after(500, [this] { _connect_cloud(); });
    _schedule_network_offer();
    bind_file_shortcuts();
    // The flag keeps a later login from starting a second heartbeat beside the first.
    if (!_heartbeat_started) {
        _heartbeat_started = true;
        _heartbeat_job = after(5000, [this] { _online_heartbeat(); });
    }
}

// Fills the menu variables from the user's stored values, with a default for what is missing or
// unknown, and then builds the menus from them.
void App::apply_user_settings_to_menus() {
    const nlohmann::json texture = _ws->load(user_key("board_texture_"));
    // A stored value that is missing or not a string equals neither word, so the conversion below
    // always meets a string.
    if (texture == "dark" || texture == "light") {
        const std::string type = texture.get<std::string>();
        if (type != board_texture_type()) set_board_texture_type(type);
        _board_type_var = type;
    } else {
        _board_type_var = "dark";
    }
    const nlohmann::json speed = _ws->load(user_key("auto_speed_"));
    _auto_speed_var = "2";
    for (const char* choice : AUTO_SPEED_CHOICES) {
        // Only a stored string can match: "5" selects "5" if it is listed, while the number 5
        // matches nothing and leaves "2".
        if (speed == choice) _auto_speed_var = choice;
    }
    const nlohmann::json ai = _ws->load(user_key("ai_enabled_"));
    _ai_enabled_var = ai == "off" ? "off" : "on";
    const nlohmann::json voice = _ws->load(user_key("byoyomi_voice_"));
    _byoyomi_voice_var = voice == "off" ? "off" : "on";
    byoyomi_voice_on = _byoyomi_voice_var == "on";
    // Must be set before the build, or _build_menubar would load the values again over these.
    _menu_vars_created = true;
    _build_menubar();
}

void App::prepare_new_board() {
    if (go_board) {
        _game_frame->layout()->removeWidget(go_board);
        delete go_board;
        // Cleared before the new board is made: if its constructor throws, the pointer stays null,
        // which the menu handlers check for.
        go_board = nullptr;
    }
    try {
        go_board = new GoBoard(_game_frame, this);
        if (scheduler_) go_board->set_scheduler(scheduler_);
        _game_frame->layout()->addWidget(go_board);
        // _sync_game_menu_state copies this button's state to the Game menu, so scoring starts
        // disabled there too.
        if (go_board->btn_score) go_board->btn_score->setEnabled(false);
        go_board->set_players("NAME", "", "NAME", "");
        for (QLabel* label : {go_board->black_rank_label, go_board->white_rank_label}) {
            if (label) label->clear();
        }
        go_board->black_rank.clear();
        go_board->white_rank.clear();
        const QString grey = "color: #b0b0b0; background: transparent; border: none;";
        for (QLabel* label : {go_board->black_name_label, go_board->white_name_label,
                              go_board->black_rank_label, go_board->white_rank_label}) {
            if (label) label->setStyleSheet(grey);
        }
    } catch (const std::exception& e) {
        log()->error("GoBoard creation failed: {}", e.what());
    }
}

void App::bind_file_shortcuts() {
    // Bound once and kept for later logins. Two shortcuts with the same keys are ambiguous to Qt,
    // and activated would then not be emitted for either.
    if (!file_shortcuts_.empty()) return;
    const std::pair<QKeySequence, void (App::*)()> bindings[] = {
        {QKeySequence("Ctrl+N"), &App::_file_new},
        {QKeySequence("Ctrl+O"), &App::_file_open},
        {QKeySequence("Ctrl+S"), &App::_file_save},
        {QKeySequence("Ctrl+Shift+A"), &App::_file_save_as},
    };
    for (const auto& [keys, action] : bindings) {
        auto* shortcut = new QShortcut(keys, root);
        // Makes the keys work in the application's other windows too, not just while root is
        // active.
        shortcut->setContext(Qt::ApplicationShortcut);
        QObject::connect(shortcut, &QShortcut::activated, root,
                         [this, action] { (this->*action)(); });
        file_shortcuts_.push_back(shortcut);
    }
}

}  // namespace jorvo
