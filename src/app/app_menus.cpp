// App: the menu bar, the per-user display settings, the Game menu's states and the Help
// windows.

#include <QAction>
#include <QActionGroup>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/app.h"
#include "base/constants.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "net/api_user_values.h"
#include "net/cloud_messages.h"
#include "store/user_database.h"
#include "store/window_settings.h"
#include "ui/board/board_texture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/key_list_window.h"
#include "ui/language_follow.h"
#include "ui/screens/login_screen.h"
#include "ui/toolkit_translations.h"
#include "ui/ui_fonts.h"
#include "ui/widgets/message_box.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// A menu entry's label with the accelerator shown at its right (the keys are bound elsewhere).
QString with_accelerator(const std::string& key, const char* accelerator) {
    // The part after the tab is only drawn in the shortcut column; it binds no key and so cannot
    // clash with the shortcuts made in bind_file_shortcuts.
    return qs(L(key)) + "\t" + accelerator;
}

bool is_choice(const std::string& value, std::initializer_list<const char*> choices) {
    for (const char* choice : choices) {
        if (value == choice) return true;
    }
    return false;
}

// Returns the stored text if it is one of the choices, otherwise the fallback. With the choices
// "on" and "off", a stored "off" is kept, while "maybe", a number or a missing value gives the
// fallback.
std::string stored_choice(const WindowSettings& ws, const std::string& key,
                          std::initializer_list<const char*> choices, const char* fallback) {
    const nlohmann::json value = ws.load(key);
    // The type is checked first, because get<std::string>() throws on a JSON value that is not a
    // string.
    if (value.is_string() && is_choice(value.get<std::string>(), choices)) {
        return value.get<std::string>();
    }
    return fallback;
}

// A small fixed-size modal window with a left-justified text and a close button.
void show_text_window(QWidget* parent, const QString& title, const QString& text) {
    auto* window = new QDialog(parent);
    // show() below returns at once, so nobody waits to delete the window; it deletes itself when
    // closed.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(title);
    window->setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 12);
    auto* label = new QLabel(text, window);
    label->setFont(ui_font("Yu Gothic UI", 10));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(label);
    auto* close = new QPushButton(qs(L("help_close")), window);
    // Room for ten average characters plus 16 pixels: with a width of 7 per character the button
    // is at least 86 wide, however short its translated label is.
    close->setMinimumWidth(close->fontMetrics().averageCharWidth() * 10 + 16);
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    window->show();
}

}  // namespace

// Builds the settings key for the current user: "auto_speed_" with the handle "alpha" gives
// "auto_speed_alpha". With no user or an empty handle it gives "auto_speed_default", so such
// sessions share one set of values.
std::string App::user_key(const std::string& prefix) const {
    if (current_user && !current_user->handle_name.empty()) {
        return prefix + current_user->handle_name;
    }
    return prefix + "default";
}

// Makes all menus anew from the menu variables, both at login and after a language change. The
// texts are looked up during the build, so a rebuild is what translates them. Resign, pass and
// score come out disabled until _sync_game_menu_state runs.
void App::_build_menubar() {
    // Loads the stored choices only if nobody has done so yet; after apply_user_settings_to_menus
    // the variables are already right and are kept.
    if (!_menu_vars_created) {
        _auto_speed_var =
            stored_choice(*_ws, user_key("auto_speed_"), {"1", "2", "3", "5", "10"}, "2");
        _ai_enabled_var = stored_choice(*_ws, user_key("ai_enabled_"), {"on", "off"}, "on");
        _byoyomi_voice_var = stored_choice(*_ws, user_key("byoyomi_voice_"), {"on", "off"}, "on");
        _board_type_var = "dark";
        _menu_vars_created = true;
    }
    // Read on every build, outside the block above, so that the language menu marks the new
    // language after a change.
    _lang_var = get_language();
    byoyomi_voice_on = _byoyomi_voice_var == "on";

    // The bar is made here, at login, rather than with the login window: making it loads the
    // toolkit's image readers for its extension button's icon, which the login window does not
    // need. It stays hidden until the user's menus are in it.
    if (!_menubar) {
        _menubar = new QMenuBar(root);
        root->setMenuBar(_menubar);
        _menubar->hide();
    }
    // A rebuild may run from one of the menu's own actions, so the old menus go later.
    for (QMenu* old : _menubar->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) {
        old->deleteLater();
    }
    // clear() only takes the entries off the bar. The menus are child objects of the bar and would
    // pile up with each rebuild if they were not deleted above.
    _menubar->clear();

    QMenu* file = _menubar->addMenu(qs(L("menu_file")));
    file->addAction(with_accelerator("menu_new", "Ctrl+N"), [this] { _file_new(); });
    file->addAction(with_accelerator("menu_open", "Ctrl+O"), [this] { _file_open(); });
    file->addSeparator();
    file->addAction(with_accelerator("menu_save", "Ctrl+S"), [this] { _file_save(); });
    file->addAction(with_accelerator("menu_saveas", "Ctrl+Shift+A"), [this] { _file_save_as(); });
    file->addSeparator();
    file->addAction(with_accelerator("menu_exit", "Alt+F4"), [this] { _file_exit(); });

    // Adds a submenu in which one entry at a time is checked: the one whose value equals current.
    // Choosing an entry passes its value, not its translated label, to action.
    auto radio_menu = [](QMenu* parent, const std::string& title,
                         const std::vector<std::pair<QString, std::string>>& items,
                         const std::string& current, std::function<void(std::string)> action) {
        QMenu* menu = parent->addMenu(qs(title));
        auto* group = new QActionGroup(menu);
        group->setExclusive(true);
        for (const auto& [label, value] : items) {
            QAction* item = menu->addAction(label);
            item->setCheckable(true);
            item->setChecked(value == current);
            item->setData(qs(value));
            group->addAction(item);
            // triggered comes from the user's choice and not from setChecked, so building the menu
            // does not run the setting's action. The value is copied into the handler because the
            // list is gone by the time of a click.
            QObject::connect(item, &QAction::triggered, menu,
                             [action, value = value] { action(value); });
        }
        return menu;
    };

    QMenu* settings = _menubar->addMenu(qs(L("menu_settings")));
    std::vector<std::pair<QString, std::string>> speeds;
    // The second half of each pair is the bare choice, which is what gets compared, stored and
    // passed on; the label is only for show.
    for (const char* n : AUTO_SPEED_CHOICES) speeds.emplace_back(qs(L("menu_speed_sec", n)), n);
    radio_menu(settings, L("menu_speed"), speeds, _auto_speed_var,
               [this](std::string v) { _change_auto_speed_setting(v); });
    std::vector<std::pair<QString, std::string>> languages;
    for (const auto& choice : LANGUAGE_CHOICES) {
        languages.emplace_back(QString::fromUtf8(choice.name), choice.code);
    }
    radio_menu(settings, L("menu_language"), languages, _lang_var,
               [this](std::string v) { _change_language(v); });
    radio_menu(settings, L("menu_ai_robot"),
               {{qs(L("menu_ai_on")), "on"}, {qs(L("menu_ai_off")), "off"}}, _ai_enabled_var,
               [this](std::string v) { _change_ai_setting(v); });
    settings->addAction(qs(L("menu_ai_bot_settings")), [this] { _show_ai_bot_settings(); });
    radio_menu(settings, L("menu_byoyomi_voice"),
               {{qs(L("menu_voice_on")), "on"}, {qs(L("menu_voice_off")), "off"}},
               _byoyomi_voice_var, [this](std::string v) { _change_byoyomi_voice_setting(v); });
    settings->addSeparator();
    settings->addAction(qs(L("menu_ainet_download")), [this] { _menu_network_download(); });

    QMenu* view = _menubar->addMenu(qs(L("menu_view")));
    radio_menu(view, L("menu_board"),
               {{qs(L("menu_board_dark")), "dark"}, {qs(L("menu_board_light")), "light"}},
               _board_type_var, [this](std::string v) { _change_board_texture(v); });

    // These pointers are set again on each build, since the entries they held before belong to
    // menus that are being deleted.
    _game_menu = _menubar->addMenu(qs(L("menu_game")));
    _game_actions.match =
        _game_menu->addAction(qs(L("menu_game_start")), [this] { _menu_match(); });
    _game_actions.resign = _game_menu->addAction(qs(L("menu_resign")), [this] { _menu_resign(); });
    _game_actions.pass = _game_menu->addAction(qs(L("menu_pass")), [this] { _menu_pass(); });
    _game_actions.score = _game_menu->addAction(qs(L("menu_score")), [this] { _menu_score(); });
    _game_actions.kifu = _game_menu->addAction(qs(L("menu_kifu")), [this] { _menu_kifu(); });
    _game_menu->addSeparator();
    // There may be no board or game yet, so the actions that need one start disabled.
    _game_actions.resign->setEnabled(false);
    _game_actions.pass->setEnabled(false);
    _game_actions.score->setEnabled(false);

    QMenu* help = _menubar->addMenu(qs(L("menu_help")));
    help->addAction(qs(L("menu_howto")), [this] { _show_howto(); });
    help->addAction(qs(L("menu_features")), [this] { _show_features(); });
    help->addAction(qs(L("menu_keys")), [this] { _show_keys(); });
    help->addSeparator();
    help->addAction(qs(L("menu_about")), [this] { _show_about(); });
}

// Sets the Game menu and some toolbar buttons from the state of the board. It must run after each
// rebuild of the menus, which resets the entries.
void App::_sync_game_menu_state() {
    // Before login there is no board or no menu. Checking one action is enough, as _build_menubar
    // sets them all together.
    if (!go_board || !_game_actions.resign) return;
    GoBoard& board = *go_board;
    const bool in_progress = board.net_mode && !board.game.game_over;
    bool turn_actions = in_progress;
    // While the board reports this block, resign and pass are both off, whoever is to move.
    if (board._robot_katago_init_blocked()) {
        turn_actions = false;
    } else if (in_progress && board.my_color) {
        // Reached only when the player has a colour; without one, turn_actions simply follows
        // in_progress.
        turn_actions = board.game.current_player == *board.my_color;
    }
    // Resigning may also be allowed out of turn. If the player is black and white is to move,
    // turn_actions is false and pass is off, but resign is on when resign_on_any_turn() says so
    // and the board is not blocked.
    _game_actions.resign->setEnabled(
        turn_actions ||
        (in_progress && !board._robot_katago_init_blocked() && resign_on_any_turn()));
    _game_actions.pass->setEnabled(turn_actions);
    _game_actions.score->setEnabled(board.btn_score && board.btn_score->isEnabled());
    // Reset is off only for a player in a running game; a spectator of one can still use it.
    if (board.btn_reset) board.btn_reset->setEnabled(!(in_progress && !board._spectating));
    // A records button that could open nothing would look active and do nothing.
    if (board.btn_kifu) {
        board.btn_kifu->setEnabled(!(in_progress || board._spectating) &&
                                   board.can_open(BoardDialog::Records));
    }
    // The Game menu offers exactly what the toolbar offers.
    _game_actions.match->setEnabled(!board.btn_game || board.btn_game->isEnabled());
    _game_actions.kifu->setEnabled(!board.btn_kifu || board.btn_kifu->isEnabled());
}

void App::_change_auto_speed_setting(const std::string& value) {
    // A value outside this list is neither kept nor saved. The menu is filled from
    // AUTO_SPEED_CHOICES, so a speed added only there would be offered but refused here; the list
    // in _build_menubar needs it as well.
    if (!is_choice(value, {"1", "2", "3", "5", "10"})) return;
    _auto_speed_var = value;
    _ws->save(user_key("auto_speed_"), value);
}

void App::_change_byoyomi_voice_setting(const std::string& value) {
    _byoyomi_voice_var = value == "off" ? "off" : "on";
    // The flag and the menu variable must change together: one holds the setting as a bool, the
    // other marks the menu entry.
    byoyomi_voice_on = _byoyomi_voice_var == "on";
    _ws->save(user_key("byoyomi_voice_"), _byoyomi_voice_var);
}

void App::_change_ai_setting(const std::string& value) {
    _ai_enabled_var = value == "off" ? "off" : "on";
    _ws->save(user_key("ai_enabled_"), _ai_enabled_var);
    // The choice is saved either way; the message goes out only while there is a connection to
    // carry it.
    if (cloud_connected())
        send_cloud_message(net::cloud::set_ai_preference(_ai_enabled_var == "on"));
}

void App::_change_board_texture(const std::string& value) {
    const std::string type = value == "light" ? "light" : "dark";
    // Set before the early return, so that the next menu build marks this entry even when the
    // texture itself does not change.
    _board_type_var = type;
    if (type == board_texture_type()) return;
    set_board_texture_type(type);
    _ws->save(user_key("board_texture_"), type);
    if (go_board) {
        // The texture is reset before the redraw, so that the board is not painted once more with
        // the old one.
        go_board->reset_board_texture();
        go_board->_full_redraw();
    }
}

// Switches the language while the program runs. set_language comes before anything that builds
// texts; after it the menus, board, title, ranks and open windows are refreshed one by one.
void App::_change_language(const std::string& code) {
    _save_language_to_config(code);
    set_language(code);
    if (current_user) {
        // Stores what get_language() reports after the switch rather than the code passed in, so
        // the record matches the language in use.
        if (db) db->set_user_language(current_user->id, get_language());
        _api_update_language(current_user->handle_name, get_language());
    }
    _build_menubar();
    // Without a user the bar stays hidden, as on the login screen.
    if (current_user) _menubar->show();
    if (go_board) {
        // The rebuild above left the Game menu in its starting state, so the board's real state is
        // put back here.
        _sync_game_menu_state();
        go_board->apply_language();
    }
    _refresh_judge_note();
    install_toolkit_translations(get_language());
    // Every open window shows the new language at once, the title and ranks too.
    follow_language_change();
    // The title and ranks are kept as functions, so they can be worked out again in the new
    // language without knowing here what they show.
    if (_title_maker) _show_title(_title_maker);
    if (_rank_maker) _rank_maker();
    // The opponent-away countdown shows the second it shows now, in the new language.
    if (go_board && go_board->persistent_overlay_visible() &&
        _disconnect_countdown_after.pending()) {
        // The counter is already one below the second on display, hence the + 1: with 29
        // remaining, the overlay still reads 30.
        go_board->show_persistent_overlay(
            qs(L("opp_away_countdown", _disconnect_countdown_remaining + 1)));
    }
    show_info(root, qs(L("menu_language")), qs(L("lang_changed")));
}

// Tells the server the user's language without waiting for the reply. Without a token no request
// is made, and a failure is only logged, so the local change stands either way.
void App::_api_update_language(const std::string& handle, const std::string& code) {
    if (_auth_token.empty()) return;
    // The handler copies the handle, because the reply can come after this method has returned.
    net::api_update_language_in_background(
        API_BASE_URL(), handle, code, _auth_token, [handle](bool ok) {
            if (!ok) {
                logging::channel("app")->debug("Language update failed: {}", handle);
            }
        });
}

void App::_menu_match() {
    // The board can be missing, before login or when its creation failed, so this handler and the
    // four below check for it and then do nothing.
    if (go_board) go_board->_open_match_dialog();
}

void App::_menu_resign() {
    if (go_board) go_board->_resign();
}

void App::_menu_pass() {
    if (go_board) go_board->_pass_turn();
}

void App::_menu_score() {
    if (go_board) go_board->_calculate_score();
}

void App::_menu_kifu() {
    if (go_board) go_board->_open_kifu_dialog();
}

void App::_show_howto() {
    show_text_window(root, qs(L("title_howto")), qs(L("help_howto_text")));
}

void App::_show_features() {
    show_text_window(root, qs(L("title_features")), qs(L("help_features_text")));
}

void App::_show_keys() {
    // Unlike the two help texts above, the key list has a window of its own instead of
    // show_text_window.
    show_key_list_window(root);
}

void App::_show_about() {
    auto* box = new QDialog(root);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowTitle(qs(L("title_about")));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 12);
    auto* name = new QLabel(qs(APP_NAME()), box);
    name->setFont(ui_font("Yu Gothic UI", 11, true));
    name->setContentsMargins(30, 18, 30, 10);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(name);
    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(8);
    grid->setContentsMargins(30, 0, 30, 10);
    const std::pair<const char*, std::string> rows[] = {{"Version", std::string(APP_VERSION)},
                                                        {"Build", std::string(APP_BUILD)}};
    int row = 0;
    // Each pair fills one grid row: caption in column 0, colon in column 1, value in column 2. The
    // grid thus lines up the colons although the captions differ in length.
    for (const auto& [caption, value] : rows) {
        int column = 0;
        for (const QString& text : {QString(caption), QString(":"), qs(value)}) {
            auto* label = new QLabel(text, box);
            label->setFont(ui_font("Yu Gothic UI", 10));
            grid->addWidget(label, row, column++, Qt::AlignLeft);
        }
        ++row;
    }
    layout->addLayout(grid);
    auto* close = new QPushButton(qs(L("btn_close")), box);
    close->setMinimumWidth(close->fontMetrics().averageCharWidth() * 10 + 16);
    QObject::connect(close, &QPushButton::clicked, box, &QDialog::close);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // The box has not been shown yet, so its size must be worked out here before it can be
    // centred.
    box->adjustSize();
    const QSize own = box->size();
    const QRect main = root->frameGeometry();
    // A main window no wider than 1 pixel has no useful place yet; the box then takes its own size
    // as the base and lands at 0, 0.
    const QSize base = main.width() > 1 ? main.size() : own;
    const QPoint origin = main.width() > 1 ? main.topLeft() : QPoint(0, 0);
    // Centres the box on the main window: for a 1000 by 700 window at 200, 100 and a 300 by 200
    // box, x is 200 + 350 = 550 and y is 100 + 250 = 350. Negative results become 0, so a main
    // window partly off the left or top edge does not take the box with it.
    box->move(std::max(0, origin.x() + (base.width() - own.width()) / 2),
              std::max(0, origin.y() + (base.height() - own.height()) / 2));
    // Set before show(), since a change of modality has no effect on a window that is already
    // visible.
    box->setWindowModality(Qt::ApplicationModal);
    box->show();
}

}  // namespace jorvo
