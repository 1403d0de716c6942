// App: construction, the screens, the login hand-over, Reset and closing.

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <thread>

#include "app/app.h"
#include "base/constants.h"
#include "base/environment.h"
#include "base/lang.h"
#include "base/log.h"
#include "base/log_upload.h"
#include "base/paths.h"
#include "base/platform.h"
#include "base/server_settings.h"
#include "base/theme.h"
#include "core/ratings.h"
#include "net/api_ui_settings.h"
#include "net/api_user_values.h"
#include "net/cloud_messages.h"
#include "store/ui_settings_remote.h"
#include "store/user_database.h"
#include "store/window_settings.h"
#include "ui/accessibility/accessibility.h"
#include "ui/board/board_texture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/dialog_accessibility.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/post_to_ui.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/register_screen.h"
#include "ui/termination_signals.h"
#include "ui/ui_fonts.h"
#include "ui/window_keys.h"

namespace jorvo {

namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

void set_background(QWidget* widget, const QString& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget->setPalette(palette);
    // Qt child widgets leave their background unpainted by default, so without this flag the
    // palette colour would not show on the frames.
    widget->setAutoFillBackground(true);
}

// The first widget after `from` in the focus chain that takes keyboard focus.
QWidget* next_focusable(QWidget* from) {
    // The focus chain is a ring, so the walk ends when it is back at `from`. Widgets of hidden
    // screens stay in the ring, which is why visibility is tested for each one.
    for (QWidget* w = from->nextInFocusChain(); w && w != from; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() &&
            w->window() == from->window()) {
            return w;
        }
    }
    return nullptr;
}

}  // namespace

// The application-wide key and window events: the central Return handling, the main window's
// close request and its gaining focus.
class App::EventFilter : public QObject {
  public:
    explicit EventFilter(App& app) : app_(app) {}

    // Installed on the application object, so it sees the events of all widgets, dialogs included;
    // hence the comparisons with the main window. Returning true swallows the event, false lets it
    // go on to its target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress: {
                const auto* key = static_cast<QKeyEvent*>(event);
                if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                    // The order matters: handle_return_key deals with the main window's focused
                    // widget first, and press_default_button gets its turn when that declines by
                    // returning false.
                    return app_.handle_return_key(watched) ||
                           press_default_button(watched, app_.root);
                }
                if (key->key() == Qt::Key_Escape) return close_window_on_escape(watched, app_.root);
                break;
            }
            case QEvent::Close:
                if (watched == app_.root && !app_.closed_) {
                    // The first close request is turned down and replaced by the ordered shutdown
                    // in _on_app_close. That sets closed_, so a Close event arriving later takes
                    // the normal Qt path.
                    event->ignore();
                    app_._on_app_close();
                    return true;
                }
                break;
            case QEvent::WindowActivate:
                if (watched == app_.root) app_._lift_open_dialogs();
                break;
            case QEvent::Resize:
                if (watched == app_.root && !app_.closed_) app_._follow_board_height_soon();
                break;
            case QEvent::Hide:
                if (!app_.closed_) keys_back_after_window_hidden(watched, app_.root);
                break;
            default:
                break;
        }
        return false;
    }

  private:
    App& app_;
};

// An empty boot_mark is replaced by a function that does nothing, so _boot_mark can be called
// without a test, here and later in show_login_after_check.
App::App(QMainWindow* given_root, BootMark boot_mark)
    : _boot_mark(boot_mark ? std::move(boot_mark) : BootMark([](const std::string&) {})) {
    _boot_mark("app:init-start");
    install_accessibility();
    install_dialog_accessibility();
    // Made before anything is scheduled: after() and ui_poster() both rest on this object, and its
    // end is what tells posted calls that the App is gone.
    ui_context_ = std::make_unique<QObject>();

    // The main window is the controller's from here on, whoever made it.
    root = given_root ? given_root : new QMainWindow();
    // The destructor deletes the window in either case, so a given_root must have been made with
    // new and must not be deleted by the caller.
    owns_root_ = true;
    root->hide();
    root->setWindowTitle(qs(title_prefix()));
    set_background(root, css_color(T("root_bg")));

    const auto icon =
        _get_install_dir() / (IS_BETA_EDITION() ? "jorvo_go_test.ico" : "jorvo_go.ico");
    // With an error_code the file test does not throw; a missing or unreadable icon file just
    // leaves the window with its default icon.
    std::error_code ec;
    if (std::filesystem::is_regular_file(icon, ec)) {
        root->setWindowIcon(QIcon(QString::fromStdString(icon.string())));
    }

    ui_settings::set_remote_calls({net::api_get_ui_settings, net::api_put_ui_settings});
    // Created before build_screens hands this App to the login screen, because last_login_handle
    // and save_last_login_handle use _ws without testing it.
    _ws = std::make_unique<WindowSettings>(_get_app_data_dir() / "ui_settings.db", "game");
    _current_screen = "login";

    // The last run's logs are sent a second later rather than now: the login window and its
    // update check, which it waits for, do not need them.
    after(1000, [] { logging::_upload_debug_logs_async(API_BASE_URL()); });
    _boot_mark("app:log-upload-kicked");

    event_filter_ = std::make_unique<EventFilter>(*this);
    if (auto* application = QCoreApplication::instance()) {
        application->installEventFilter(event_filter_.get());
    }

    db = std::make_unique<UserDatabase>();
    _boot_mark("app:db");

    // The login window appears once the update check has decided: at once when there is no
    // check, else when the release site has answered. The check is begun before the screens
    // are built, so that the answer comes meanwhile.
    const bool checking = _check_for_update_background();
    build_screens();
    _boot_mark("app:login-screen");
    // With a check under way, showing the window is left to on_update_check_decided, which may put
    // the update prompt or an error first. The false case covers a fresh update, an empty check
    // address, a missing publisher key and a worker that did not start.
    if (!checking) show_login();
}

App::~App() {
    // A network download still running stops rather than outlive the client.
    _network_cancel->store(true);
    // The robots' engines never outlive the client.
    _offload_cleanup();
    _persona_solo_stop();
    // The connection's worker must not outlive what its callbacks reach.
    _heartbeat_job.cancel();
    _cloud_client.reset();
    if (auto* application = QCoreApplication::instance()) {
        // Taken out before the window is deleted, so that events sent while its widgets are torn
        // down no longer reach an App that is itself half gone.
        application->removeEventFilter(event_filter_.get());
    }
    // The frames and screens are Qt children of the window, so this one delete takes them along;
    // deleting them separately as well would free them twice.
    if (owns_root_) delete root;
}

void App::build_screens() {
    // Like frames packed and unpacked: the hidden screens take no part in the window's size.
    _frames = new QWidget(root);
    auto* frames_layout = new QVBoxLayout(_frames);
    frames_layout->setContentsMargins(0, 0, 0, 0);
    frames_layout->setSpacing(0);
    root->setCentralWidget(_frames);
    _login_frame = new QWidget(_frames);
    set_background(_login_frame, "white");
    _game_frame = new QWidget(_frames);
    set_background(_game_frame, css_color(T("root_bg")));
    auto* game_layout = new QVBoxLayout(_game_frame);
    game_layout->setContentsMargins(0, 0, 0, 0);
    frames_layout->addWidget(_login_frame);
    frames_layout->addWidget(_game_frame);
    _game_frame->hide();

    auto* login_layout = new QVBoxLayout(_login_frame);
    login_layout->setContentsMargins(0, 0, 0, 0);
    login_screen = new LoginScreen(_login_frame, this);
    login_layout->addWidget(login_screen);

    _register_frame = new QWidget(_frames);
    set_background(_register_frame, css_color(T("root_bg")));
    auto* register_layout = new QVBoxLayout(_register_frame);
    register_layout->setContentsMargins(0, 0, 0, 0);
    frames_layout->addWidget(_register_frame);
    _register_frame->hide();
    // The registration screen is made each time it is shown (show_register), not here.
}

void App::set_scheduler(AppScheduler scheduler) {
    scheduler_ = std::move(scheduler);
    // The board may not exist yet, in which case the scheduler is merely stored for after(). An
    // empty scheduler puts after() back on post_to_ui and leaves the board with the one it has.
    if (go_board && scheduler_) go_board->set_scheduler(scheduler_);
}

UiCall App::after(int delay_ms, std::function<void()> fn) {
    // Calls made before set_scheduler, such as the constructor's delayed log upload, go through
    // post_to_ui instead. Note that the scheduler takes the function first and the delay second.
    if (scheduler_) return scheduler_(std::move(fn), delay_ms);
    return post_to_ui(ui_context_.get(), std::move(fn), delay_ms);
}

int App::run() {
    // The close request already goes to _on_app_close through the event filter.
    listen_for_termination([this] { _file_exit(); });
    const int code = QApplication::exec();
    stop_listening_for_termination();
    return code;
}

std::function<void(std::function<void()>)> App::ui_poster() const {
    // The returned function holds this guard and not the App itself, so a worker thread may keep
    // it and call it after the App has been destroyed.
    QPointer<QObject> guard(ui_context_.get());
    return [guard](std::function<void()> fn) {
        post_to_ui([guard, fn = std::move(fn)] {
            // Tested when the call runs on the UI thread, not when it is posted, since the App may
            // go away between the two.
            if (guard) fn();
        });
    };
}

std::string App::title_prefix() const {
    return IS_BETA_EDITION() ? "瑞盤 [テスト]" : "瑞盤";
}

std::string App::user_title_text() const {
    if (!current_user) return {};
    return current_user->handle_name + "（" + own_display_rank() + "）";
}

void App::_set_title(const std::string& center_text) {
    // A title set as it stands no longer follows a language change.
    _title_maker = nullptr;
    std::string suffix;
    if (tournament_mode_on && tournament_info) {
        std::string prefix;
        if (tournament_info->is_object() && tournament_info->contains("name_prefix") &&
            (*tournament_info)["name_prefix"].is_string()) {
            // Reached only for a string: get<std::string> throws on any other JSON type. A missing
            // or unsuitable name_prefix leaves the prefix empty and the title is still built.
            prefix = (*tournament_info)["name_prefix"].get<std::string>();
        }
        suffix = "\u3000／\u3000" + L("title_tournament", prefix);
    }
    const std::string title = center_text.empty()
                                  ? title_prefix() + suffix
                                  : title_prefix() + "\u3000" + center_text + suffix;
    root->setWindowTitle(qs(title));
}

void App::_show_title(std::function<std::string()> make) {
    _set_title(make ? make() : std::string());
    // Stored after _set_title, which clears _title_maker; the other way round the maker would be
    // lost and the title would stay in the old language.
    _title_maker = std::move(make);
}

void App::_switch_frame(QWidget* frame) {
    if (!frame) return;
    for (QWidget* other : {_login_frame, _register_frame, _game_frame}) {
        // The others are hidden before the new frame is shown, because all three share one
        // vertical layout and two visible frames would split the window's height.
        if (other != frame) other->hide();
    }
    frame->show();
    _current_frame = frame;
}

void App::show_login() {
    root->hide();
    root->setWindowTitle(qs(title_prefix()));
    root->setMinimumSize(400, 400);
    // Has to come before _apply_geometry and setFixedSize below, which change the size and place
    // that the previous screen had.
    _save_geometry();
    if (_menubar) _menubar->hide();

    // The login screen is built once and used for each login, so what an earlier login left in it
    // is cleared here; the registration screen is replaced instead.
    login_screen->reset();
    _switch_frame(_login_frame);
    _apply_geometry("login");
    set_background(root, "white");

    // The login window has one size, centred on the whole screen, whatever was restored.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // On a 1920x1080 screen at origin 0,0 the window lands at (1920-460)/2 = 730 and (1080-540)/2
    // = 270. The area's own x and y are added because a screen need not start at 0,0. With no
    // screen the area equals the window size, both offsets become 0 and the window goes to the
    // corner.
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 460, 540);
    root->setFixedSize(460, 540);
    root->move(area.x() + (area.width() - 460) / 2, area.y() + (area.height() - 540) / 2);
    root->show();
    root_shown_ = true;

    // Clears the minimized bit alone and keeps the other window states.
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->raise();
    root->activateWindow();
    login_screen->setFocus();

    auto grab = [this] {
        // Tested afresh at each of the three runs, as the window may have been closed or hidden in
        // the up to 900 ms since show_login.
        if (closed_ || !root->isVisible()) return;
        platform::force_foreground(static_cast<std::uintptr_t>(root->effectiveWinId()));
        root->raise();
        root->activateWindow();
    };
    post_to_ui(ui_context_.get(), grab, 0);
    post_to_ui(ui_context_.get(), grab, 300);
    post_to_ui(ui_context_.get(), grab, 900);
    post_to_ui(
        ui_context_.get(), [this] { _release_topmost(); }, 400);
}

void App::_release_topmost() {
    // The window is never made always-on-top here: raising and activating it does what the
    // short always-on-top spell does on Windows, without re-mapping the window.
    if (root->windowFlags() & Qt::WindowStaysOnTopHint) {
        root->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        // Changing a window flag makes Qt hide the window, so it must be shown again, except
        // during shutdown, when it is meant to stay hidden.
        if (!closed_) root->show();
    }
}

void App::show_register() {
    _release_topmost();
    _save_geometry();
    if (_menubar) _menubar->hide();
    auto* layout = _register_frame->layout();
    if (register_screen) {
        layout->removeWidget(register_screen);
        // Deletion waits for the event loop, so a handler of the old screen that is still running
        // can finish. It leaves the layout at once, which keeps it from sharing the space with its
        // successor.
        register_screen->deleteLater();
    }
    register_screen = new RegisterScreen(_register_frame, this);
    layout->addWidget(register_screen);
    _switch_frame(_register_frame);
    // show_login fixed the window at 460x540 by making minimum and maximum equal. Both limits are
    // lifted here, or _apply_geometry could not give the registration screen another size.
    root->setMinimumSize(0, 0);
    root->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    _apply_geometry("register");
    // The registration window keeps the size it opened with.
    root->setFixedSize(root->size());
}

void App::set_tournament_login(const nlohmann::json& tournament) {
    // Flag and record are set together, and _set_title wants both. _end_tournament_mode clears the
    // flag but not the record, so a filled tournament_info alone does not mean that tournament
    // mode is on.
    tournament_mode_on = true;
    tournament_info = tournament;
}

std::string App::api_base_url() const {
    return API_BASE_URL();
}

std::string App::last_login_handle() const {
    const nlohmann::json handle = _ws->load("last_login_handle");
    // Any value that is not a string, such as null, counts as no handle; converting it directly
    // would throw.
    return handle.is_string() ? handle.get<std::string>() : std::string();
}

void App::save_last_login_handle(const std::string& handle) {
    _ws->save("last_login_handle", handle);
}

bool App::handle_return_key(QObject* target) {
    QWidget* focus = QApplication::focusWidget();
    // One key press can pass the application filter for several objects on its way. Acting just
    // for the focused widget of the main window keeps a single press from counting more than once,
    // and leaves dialogs to press_default_button.
    if (!focus || target != focus || focus->window() != root) return false;
    // A widget with this property set opts out of the central handling, for instance to deal with
    // Return itself.
    if (focus->property("jorvo_handles_return").toBool()) return false;
    if (auto* button = qobject_cast<QPushButton*>(focus)) {
        // animateClick shows the button pressed and emits the click a moment later, so the
        // button's action does not run inside the event filter. A disabled button still swallows
        // the key.
        if (button->isEnabled()) button->animateClick();
        return true;
    }
    // The Tab reason makes the move look like a Tab press, so a line edit selects its text on
    // arrival. With no further field the focus stays and the key is swallowed all the same.
    if (QWidget* next = next_focusable(focus)) next->setFocus(Qt::TabFocusReason);
    return true;
}

void App::_lift_open_dialogs() {
    std::vector<QWidget*> open;
    for (QWidget* dialog : {static_cast<QWidget*>(_current_match_dialog.data()),
                            static_cast<QWidget*>(_current_offer_dialog.data()),
                            _current_kifu_dialog, static_cast<QWidget*>(_spectator_dialog.data()),
                            static_cast<QWidget*>(_tournament_request_dialog.data()),
                            static_cast<QWidget*>(_tournament_offer_dialog.data())}) {
        if (dialog && dialog->isVisible()) open.push_back(dialog);
    }
    // Two passes, because the dialog raised last ends on top: with A, B and C open and B focused
    // last, the order is A, C, B.
    for (QWidget* dialog : open) {
        if (dialog != _last_focused_dialog) dialog->raise();
    }
    for (QWidget* dialog : open) {
        if (dialog == _last_focused_dialog) dialog->raise();
    }
}

void App::_reset_to_initial() {
    // Without a board there is nothing to reset. Otherwise the order is: leave the running game or
    // watching, close the offers and dialogs, empty the board and its labels, then start listening
    // for matches again.
    if (!go_board) return;
    GoBoard& board = *go_board;
    if (board._spectating) _finish_spectate_passive();
    // The server forgets the pairing (a game still running counts as resigned there).
    if (cloud_connected()) send_cloud_message(net::cloud::game_end());
    if (board._auto_playing) board._auto_stop();
    board.hide_nav_bar();
    _stop_lan_game();
    board.end_network_game();
    // The game on the board is abandoned, not finished: nothing of it is to be recorded.
    board._own_result_pending = false;
    _release_server_rating();
    _stop_disconnect_countdown();
    _awaiting_resume = false;
    _resume_check_due = false;
    _resume_give_up_job.cancel();
    _waiting_for_accept.clear();
    if (_current_offer_dialog) {
        _current_offer_dialog->_cleanup();
        delete _current_offer_dialog.data();
    }
    _offer_dialog_open = false;
    _current_offer_dialog = nullptr;
    if (_current_match_dialog) {
        // The standing offer is withdrawn while its dialog still exists; after the delete nothing
        // on screen would belong to it.
        _cancel_hosting_if_active();
        delete _current_match_dialog.data();
    }
    _current_match_dialog = nullptr;
    // Used rather than _close_tournament_windows because it also withdraws a request that is still
    // standing, through stop_hosting.
    _drop_tournament_windows();
    _declined_offers.clear();

    // The game, the timers and the last move are all reset before _full_redraw, so that the redraw
    // starts from the empty state.
    board.game = GoGame();
    board._stop_timer();
    board.timer_black.reset();
    board.timer_white.reset();
    board._last_move_pos.reset();
    board.clear_game_screen();
    board._full_redraw();
    for (QLabel* label : {board.black_time_label, board.white_time_label}) {
        if (!label) continue;
        label->setText("00:00");
        label->setFont(ui_font("Consolas", 18, true));
    }
    for (QLabel* label : {board.black_cap_label, board.white_cap_label}) {
        if (label) label->setText("↑ 0");
    }
    for (QLabel* label : {board.black_winrate_label, board.white_winrate_label}) {
        if (label) label->clear();
    }
    board._hide_overlay();
    board.set_players("NAME", "", "NAME", "");
    _rank_maker = nullptr;
    board.black_rank.clear();
    board.white_rank.clear();
    const QString grey = "color: #b0b0b0; background: transparent; border: none;";
    for (QLabel* label : {board.black_name_label, board.white_name_label, board.black_rank_label,
                          board.white_rank_label}) {
        if (!label) continue;
        label->setStyleSheet(grey);
        // The loop greys all four labels but empties the ranks alone; the name labels keep the
        // "NAME" set above.
        if (label == board.black_rank_label || label == board.white_rank_label) label->clear();
    }
    for (QPushButton* button : {board.btn_score, board.btn_pass, board.btn_resign}) {
        if (button) button->setEnabled(false);
    }
    if (board.btn_kifu) board.btn_kifu->setEnabled(true);
    // Passed as a function rather than as text, so that the title can be made again after a
    // language change.
    if (current_user) _show_title([this] { return user_title_text(); });
    _start_match_listener();
    if (_cloud_mode && cloud_connected()) send_cloud_message(net::cloud::reset_state());
    _sync_game_menu_state();
    _current_file_path.reset();
}

// closed_ is not set here: _destroy_main_window returns at once when it finds it set, and the
// program would then not quit. The geometry is saved while the window is still showing.
void App::_on_app_close() {
    if (closed_) return;
    _cancel_hosting_if_active();
    _save_geometry();
    _update_online_status(false);
    _stop_match_listener();
    _stop_lan_game();
    _destroy_main_window();
}

void App::_destroy_main_window() {
    if (closed_) return;
    // Set before anything else, since hiding the window below sends events back through the
    // filter, which tests closed_.
    closed_ = true;
    _kata_benchmark_stop->store(true);
    close_review_screen();
    for (QShortcut* shortcut : file_shortcuts_) shortcut->setEnabled(false);
    root->hide();
    // Ends the event loop, so run() returns its exit code; the window and the connection are
    // released later, in the destructor.
    QCoreApplication::quit();
}

}  // namespace jorvo
