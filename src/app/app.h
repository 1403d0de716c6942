#pragma once
// App, the application controller: the one object that owns the main window, switches it
// between the login, registration and game screens, and through which the board, the dialogs
// and the network layers reach each other. Its members are defined across one file per flow:
// app_shell.cpp (construction, screens, reset, closing), app_login.cpp (the login hand-over),
// app_geometry.cpp (window placement per screen and user), app_menus.cpp (menu bar, settings, Game
// menu states, help windows) and app_files.cpp (SGF files). Everything runs on the UI thread; work
// that may block runs on workers that come back through post_to_ui.

#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_analysis.h"
#include "core/match_settings.h"
#include "core/move.h"
#include "core/robot_handles.h"
#include "core/sgf.h"
#include "engine/engine_game_worker.h"
#include "engine/kata_capability.h"
#include "net/cloud_client.h"
#include "net/cloud_messages.h"
#include "net/update_flow.h"
#include "ui/board/board_host.h"
#include "ui/dialogs/match_host.h"
#include "ui/post_to_ui.h"
#include "ui/screens/account_host.h"
#include "ui/screens/user_record.h"

class QAction;
class QMainWindow;
class QMenu;
class QMenuBar;
class QObject;
class QShortcut;
class QWidget;

namespace jorvo {

struct WindowPlacement;
struct WorkAreaRect;

namespace net {
struct NetworkDownloadRequest;
struct NetworkDownloadResult;
}  // namespace net

namespace net::lan {
class DatagramListener;
class GameServer;
class JoinWorkers;
class NetworkGame;
class Socket;
struct GameStart;
struct MatchAccept;
}  // namespace net::lan

class GoBoard;
class KataGoAnalysisEngine;
class KataGoGTP;
class LoginScreen;
class MatchDialog;
class MatchOfferDialog;
class NetworkDownloadWindow;
class PromotionPopup;
class RegisterScreen;
class ReviewScreen;
class SpectatorDialog;
class TournamentOfferDialog;
class TournamentRequestDialog;
struct UpdateProgress;
class UserDatabase;
class WindowSettings;

// The start-up checkpoint callback: one text tag per call.
using BootMark = std::function<void(const std::string&)>;

// The choices of the settings menus, in menu order.
inline constexpr const char* AUTO_SPEED_CHOICES[] = {"1", "2", "3", "5", "10"};

// Delayed calls of the controller (the steps after login, heartbeat, countdowns); tests give
// their own to run them without waiting.
using AppScheduler = std::function<UiCall(std::function<void()> fn, int delay_ms)>;

class App : public BoardHost, public AccountHost, public MatchHost {
  public:
    // Takes the given main window (or makes one), keeps it hidden, opens the stores, builds the
    // screens and ends by showing the login screen. The menu bar is filled at login. `boot_mark`
    // receives the constructor's checkpoints; an empty one is replaced by a no-op.
    explicit App(QMainWindow* root = nullptr, BootMark boot_mark = {});
    ~App() override;
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Hands the main window's close request to _on_app_close and runs the event loop.
    int run();

    // ---- Shell -------------------------------------------------------------------------------
    void show_login() override;
    void show_register() override;
    void on_login_success(UserRecord user) override;
    // The title with `center_text` as it stands (it does not follow a language change).
    void _set_title(const std::string& center_text = "");
    // The title's centre made by `make`, now and again after each language change.
    void _show_title(std::function<std::string()> make);
    // "瑞盤", plus " [テスト]" in the staging edition.
    std::string title_prefix() const;
    // "{handle}（{display rank}）" of the logged-in user.
    std::string user_title_text() const;
    void _reset_to_initial() override;
    void _cancel_hosting_if_active() override;
    void _lift_open_dialogs();
    void _release_topmost();
    void _on_app_close();
    void _destroy_main_window() override;
    void _switch_frame(QWidget* frame);
    // Listens for LAN match offers (app_lan.cpp); one listener at a time.
    void _start_match_listener();

    // ---- Geometry (per screen, per user) ------------------------------------------------------
    void _save_geometry() override;
    void _save_geometry(const std::string& screen_name);
    void _apply_geometry(const std::string& screen_name);
    // The stored name of a screen: "game" becomes "game_<handle>" while someone is logged in.
    std::string geometry_screen_name(const std::string& screen_name) const;
    // "WxH" shown when a stored game geometry exists but cannot be applied.
    std::string _computed_initial_game_geometry() const;

    // ---- Menus and settings ------------------------------------------------------------------
    void _build_menubar();
    void _sync_game_menu_state() override;
    void _change_language(const std::string& code);
    void _change_auto_speed_setting(const std::string& value);
    void _change_ai_setting(const std::string& value);
    void _change_byoyomi_voice_setting(const std::string& value);
    void _change_board_texture(const std::string& value);
    void _api_update_language(const std::string& handle, const std::string& code);
    void _menu_match();
    void _menu_resign();
    void _menu_pass();
    void _menu_score();
    void _menu_kifu();
    void _show_howto();
    void _show_features();
    // The key list of keyboard play.
    void _show_keys();
    void _show_about();
    // The per-user key "{prefix}{handle}", with "default" before login.
    std::string user_key(const std::string& prefix) const;

    // ---- File commands -----------------------------------------------------------------------
    void _file_new();
    void _file_open();
    void _file_save();
    void _file_save_as();
    void _file_exit();
    // What Open does with the chosen file; false (after the error box) when it cannot be read.
    bool _open_sgf_file(const std::filesystem::path& path);
    // Puts a read record on the board to go over (File ▸ Open, the record list's Show) and
    // remembers it for the board's review.
    void _load_record_to_board(const SgfRecord& record, std::string text = {});
    // A game is being played on the board (not watched, not over): what would replace it is
    // refused, since leaving a running game loses it.
    bool _game_running() const;
    // True, after a notice, when a game is running and the command that asked must not go on.
    bool _refuse_during_game();
    // Writes the board's game to `path`; false (after the error box) when that fails.
    bool _do_save(const std::filesystem::path& path);

    // ---- AccountHost -------------------------------------------------------------------------
    std::string api_base_url() const override;
    std::string last_login_handle() const override;
    void save_last_login_handle(const std::string& handle) override;
    void set_auth_token(const std::string& token) override { _auth_token = token; }
    void set_tournament_login(const nlohmann::json& tournament) override;
    void set_login_lang_chosen() override { _login_lang_chosen = true; }
    void open_password_reset() override;
    void open_email_change() override;

    // ---- BoardHost settings ------------------------------------------------------------------
    // A watched game's win rates are the server's; the board computes none of its own then.
    bool _show_winrate() const override { return show_winrate_on && !_spectating; }
    bool _byoyomi_voice_enabled() const override { return byoyomi_voice_on; }
    std::string auto_speed() const override { return _auto_speed_var; }
    bool tournament_mode() const override { return tournament_mode_on; }

    // ---- Scheduling ----------------------------------------------------------------------------
    // Replaces how delayed calls are made (also handed to every board made afterwards).
    void set_scheduler(AppScheduler scheduler);
    UiCall after(int delay_ms, std::function<void()> fn);

    // ---- Online session (app_session.cpp, app_cloud_dispatch.cpp) ------------------------------
    void _connect_cloud();
    // The robot conditions the user stored, as the server hears them once per session.
    void _send_bot_conditions_to_server();
    // "10分" → 10, "∞" → 0, a bare whole number as it is; nothing for anything else.
    static std::optional<int> _parse_bot_time_value(const nlohmann::json& value,
                                                    const std::string& suffix);
    void send_cloud_message(const nlohmann::json& message) override;
    void _send_status(const std::string& status) override;
    void _disconnect_cloud() override;
    bool cloud_connected() const;
    void decline_offer(const std::string& name) override;
    bool is_offer_declined(const std::string& name) const override;
    void set_cloud_game_params(const nlohmann::json& offer) override;
    void on_match_dialog_closed(QWidget* dialog) override;
    void on_offer_dialog_closed(QWidget* dialog, const std::string& reason) override;
    void on_kifu_dialog_closed(QWidget* dialog);
    void _refresh_availability();
    bool _board_going_over_a_game() const;
    void _online_heartbeat();
    void _handle_cloud_message(const nlohmann::json& message);
    void _show_cloud_offer(const nlohmann::json& offer);
    void _on_cloud_disconnect();
    void _on_cloud_reconnect();
    // The server refused the login (`answer` is its message): nothing will connect again.
    void _on_cloud_refused(const nlohmann::json& answer);
    // Ends the server game kept on the board through a lost connection, with a notice; it is
    // neither recorded nor rated here.
    void _give_up_kept_game(const std::string& reason_for_log, const std::string& notice);
    // The offer record the dialogs list, from a "match_offer".
    static nlohmann::json offer_record(const nlohmann::json& match_offer);

    // ---- The engine's speed for the server (app_capability.cpp) ------------------------------
    // On a connection: the speed from a background thread, then "client_capability" once
    // connected (tried every second, 30 more times at most); nothing without a figure.
    // One measurement at a time: a connection made while one runs hears its figure when it ends.
    void _report_kata_capability();
    void _send_kata_capability(double kata_vps, int tries_left);
    // kata_capability.json in the data folder.
    static std::filesystem::path _kata_cap_path();
    // The figure kept for the engine executable, else measured by its benchmark (and kept).
    // A benchmark may take minutes: never on the UI thread. Nothing when there is no figure.
    static std::optional<double> _get_kata_vps(const BenchmarkStop& stop = {});
    static std::optional<double> _run_kata_benchmark(const BenchmarkStop& stop = {});
    // Set when the program closes, so that a running benchmark ends instead of the exit waiting.
    std::shared_ptr<std::atomic<bool>> _kata_benchmark_stop =
        std::make_shared<std::atomic<bool>>(false);
    bool _kata_speed_measuring = false;

    // ---- Network games (app_network_game.cpp) ------------------------------------------------
    void start_hosting(const MatchSettings& conditions,
                       std::function<void()> on_opponent_found) override;
    void stop_hosting(const std::string& reason) override;
    void join_match(const std::string& address, const nlohmann::json& offer,
                    std::function<void()> on_done) override;
    void _start_network_game(int my_color, const std::string& opponent_name,
                             const std::string& opponent_rank, const MatchSettings& conditions,
                             double opponent_elo = 0, bool delay_timer = false);
    void _start_cloud_game(int my_color, const std::string& opponent_name,
                           const std::string& opponent_rank, double opponent_elo);
    // A game starts: the match dialog (no longer hosting), an offers dialog and the tournament
    // windows close.
    void _close_windows_for_game();
    void send_net_message(const nlohmann::json& msg) override;
    void _handle_net_message(const nlohmann::json& message);
    void _apply_peer_clock(const nlohmann::json& clk, bool voice = false);
    // A watched game ended: its clock stops and the board says how.
    // `overlay_text` makes the text in the language of the moment.
    void end_watched_game(std::function<std::string()> overlay_text);
    bool _is_local_sim() const override;
    bool _clock_viewer() const override { return _clock_viewer_on; }
    void _start_disconnect_countdown(int seconds);
    void _disconnect_countdown_tick();
    void _stop_disconnect_countdown();
    // The game of a returning player, as the server sends it after the login.
    void _resume_cloud_game(const nlohmann::json& message);

    // ---- Games on the local network (app_lan.cpp) ----------------------------------------------
    void _stop_match_listener() override;
    void _resume_match_listener();
    // A LAN offer heard by the listener, on the UI thread.
    void _on_lan_offer(const nlohmann::json& offer, const std::string& address);
    void _show_offer(const nlohmann::json& offer, const std::string& address);
    // The user's offer on the LAN, while there is no server connection.
    void _start_lan_hosting();
    // A joiner arrived at the user's LAN offer.
    void _on_server_connect(int serial, std::shared_ptr<net::lan::Socket> connection,
                            const std::string& address, const net::lan::MatchAccept& accept);
    // The host of a LAN offer the user joined started the game.
    void _on_lan_joined(std::shared_ptr<net::lan::Socket> connection,
                        const net::lan::GameStart& start, const nlohmann::json& offer);
    void _start_lan_game(int my_color, const std::string& opponent_name,
                         const std::string& opponent_rank, double opponent_elo,
                         const MatchSettings& conditions, std::shared_ptr<net::lan::Socket> socket,
                         bool host);
    void _on_net_message(int serial, const nlohmann::json& message);
    void _on_net_disconnect(int serial);
    void _handle_disconnect();
    void _stop_lan_game() override;
    // A message to the LAN peer; the host, which keeps both clocks, attaches them.
    void _lan_send(nlohmann::json message);
    // The host's second: the clock of the side to move runs, the peer hears both clocks.
    void _lan_clock_tick();
    // Stops the LAN host; `withdrawn` tells the network that the offer is gone.
    void _stop_lan_server(bool withdrawn);
    // Keeps the peer link alive: a frame every 2 s, and a peer that has kept it alive and then
    // stays silent for 8 s is gone (a vanished machine never closes its connection).
    void _lan_keepalive_tick(int serial);
    void _network_game_ended() override;
    bool resign_on_any_turn() const override;
    void _update_online_status(bool online) override;

    // ---- The record list (app_records.cpp) ----------------------------------------------------
    void open_records_dialog() override;
    void close_records_dialog() override;

    // ---- The review window (app_review.cpp) ---------------------------------------------------
    // What the review window shows of a stored game beside its moves: its header, setup stones
    // and carried analysis, as a record holds them.
    using ReviewMeta = SgfGameInfo;
    // The board's game: its record being gone over, else its moves. False when there are none.
    bool open_review_screen() override;
    // Closes a review window still open, then opens one on the moves; false without moves.
    bool open_review_screen(const MoveHistory& moves, const ReviewMeta& meta);
    void close_review_screen();
    // The record's own header (players, ranks, komi 7.5 when unreadable, result, date, setup
    // stones, its other first-node properties) and the analysis it carries.
    static ReviewMeta review_meta_of(const SgfRecord& record);
    // The whole-game analysis made on this machine of exactly this game (moves, set-up stones,
    // komi), in this run or an earlier one; nothing when there is none.
    std::optional<GameAnalysis> known_analysis(const MoveHistory& moves, const SetupStones& setup,
                                               double komi) const;
    // Keeps a finished whole-game analysis for later reviews, saves and downloads of the game,
    // in this run and after a restart (the local database).
    void _keep_analysis(const MoveHistory& moves, const SetupStones& setup, double komi,
                        const GameAnalysis& analysis);
    // The record text with the analysis of its moves, when one is known; else unchanged.
    std::string with_known_analysis(const std::string& sgf) const;

    // ---- Watching games (app_watching.cpp) -------------------------------------------------
    void open_spectator_dialog() override;
    void _start_spectating(const nlohmann::json& message);
    void _finish_spectate_passive() override;
    void _stop_spectating() override;
    // "黒" when the handle is Black's of the watched game, else "白".
    std::string _spec_color_word(const std::string& handle) const;
    // A watched game's result ("黒の投了") in the user's language: `key` with the colour word.
    std::string _spec_result_text(std::string_view key, const std::string& colour_word) const;
    // A "form" while watching: the server's win rates of both sides.
    void _apply_spectate_form(const nlohmann::json& message);
    void _show_spectate_form();

    // ---- Tournament play (app_tournament.cpp) ------------------------------------------------
    void open_tournament_request_dialog() override;
    // The drawn opponent's challenge, in the tournament's own window.
    void _show_tournament_offer(const nlohmann::json& offer);
    // The challenger's offer went (withdrawn, or taken by a game elsewhere): its window closes
    // and says so.
    void _tournament_offer_gone(const std::string& name);
    // As their own close buttons: nothing is withdrawn or declined.
    void _close_tournament_windows();
    // Let go without any callback (watching starts, reset).
    void _drop_tournament_windows();
    // The server's word on the user's place in the tournament ("tournament_status"): the open
    // windows show the new round; a tournament over for the user ends tournament mode.
    void _on_tournament_status(const nlohmann::json& message);
    // The server dropped the user's own offer after its time-out ("offer_lapsed").
    void _on_offer_lapsed();
    // The drawn opponent as the server named it; empty while it is not known.
    std::string _drawn_opponent() const;
    // Tournament mode ends for the rest of the session (beaten, the title won, the tournament
    // over); a standing request goes with it.
    void _end_tournament_mode(bool champion);

    // ---- Games against AI robots (app_ai_game.cpp) -----------------------------------------
    // The robot's strength as the server's match message gives it.
    struct RobotStrength {
        int visits = 50;
        std::string human_profile;
        double human_lambda = 100000000;
        int fallback_visits = 50;
    };
    void _start_ai_game(int my_color, const std::string& opponent_name,
                        const std::string& opponent_rank, double opponent_elo,
                        const RobotStrength& strength);
    // Why the robot's engine failed: the key of its text in the language tables and what
    // fills the text in (a path, a command); with no key the detail is the whole text.
    struct EngineFailure {
        std::string key;
        std::string detail;
    };
    // Plays the board's moves into the engine; the failure, or nothing.
    static std::optional<EngineFailure> _ai_replay_move_history_to_katago(KataGoGTP& engine,
                                                                          const MoveHistory& moves);
    void _ai_on_katago_ready();
    void _ai_init_failed(const EngineFailure& failure);
    void _ai_send_time_left();
    void _ai_make_move();
    void _ai_apply_move(const std::string& vertex);
    void _ai_handle_user_move(const nlohmann::json& msg, int retry_count = 0);
    void _ai_cleanup() override;
    // Tells the server, once per robot game, that it is over (with the last clocks when one
    // ran out): the robot's clocks are this client's, so the server cannot know on its own.
    void _ai_report_end();
    // The message to the server with both clocks as `clk`.
    void _relay_to_peer(const nlohmann::json& message);
    // A move, pass or resignation of the robot game, kept in `_ai_sent` and relayed.
    void _ai_relay(const nlohmann::json& message);
    // The robot game the server gave back after a lost connection or a new start of the
    // client, when the board still holds it: the moves the server lacks are sent and play goes
    // on (or an engine failure it never heard of ends it). False when the board holds another
    // game or none: the caller rebuilds the server's and calls _ai_restart.
    bool _ai_take_back(const net::cloud::GameResume& resume);
    // Whether the board holds that game with the server's moves as the start of its own.
    bool _ai_holds_game(const net::cloud::GameResume& resume) const;
    // The robot game rebuilt on the board from the server's: a new engine on its position.
    void _ai_restart(const net::cloud::GameResume& resume);
    // Drops a robot game left on the board without a word to the server.
    void _ai_forget_game();
    // Starts the robot's engine on the board's position; ready or failed later.
    void _ai_start_engine(const RobotStrength& strength);
    // The text of the "AI エラー" box for a failure.
    static std::string _engine_failure_text(const EngineFailure& failure);
    // The board is given back to the user once the engine is ready and the server is there.
    void _ai_play_on();
    void _broadcast_clock_tick() override;

    // ---- Robots the server asks this client to play (app_offload.cpp, app_persona.cpp) -----
    // An offloaded robot game: the server's game, whose robot moves this client computes.
    struct OffloadRecord {
        int bot_color = 0;
        int visits = 50;
        std::string profile;
        double komi = 7.5;
        // Set once the engine is started and warmed up.
        std::shared_ptr<KataGoAnalysisEngine> analysis;
        bool busy = false;
        // Which offloaded game: an answer that comes late never reaches a later one.
        int serial = 0;
    };
    void _start_offload_game(int my_color, const std::string& opponent_name,
                             const std::string& opponent_rank, double opponent_elo,
                             const RobotStrength& strength);
    void _offload_on_ready();
    void _offload_drive_bot();
    void _offload_send_move(const std::string& vertex);
    void _offload_cleanup();
    // Starts the offloaded robot's engine; ready (bot_ready) or failed later.
    void _offload_start_engine();
    // The robot of an offloaded game the server gave back: this client computes it again once
    // its engine is ready (the server plays it until then).
    void _offload_resume(const net::cloud::GameResume& resume);
    // The engine of the offloaded robot failed: the game ends without a result.
    void _offload_engine_failed(const EngineFailure& failure);
    // "offload_takeover": the server plays the robot from now on.
    void _offload_taken_over();
    // The robot account's own games: its engine plays its side through the board.
    void _persona_solo_start(const std::optional<std::string>& profile,
                             const std::optional<int>& visits, const std::optional<double>& lambda);
    void _persona_solo_boot();
    void _persona_solo_play();
    // The search of one move, on a background thread: a vertex, "pass", or nothing.
    static std::optional<std::string> _persona_solo_worker(KataGoAnalysisEngine& engine,
                                                           const MoveHistory& history, double komi,
                                                           const std::string& profile, int visits);
    // The answer of the search made in game `game` (a `_persona_solo_game`); one of an earlier
    // game, come late, is dropped.
    void _persona_solo_apply(int game, const std::optional<std::string>& move);
    // The engine is kept for the program's run and stopped at its end.
    void _persona_solo_stop();

    // ---- The robot's match conditions (app_ai_bot_conditions.cpp) ---------------------------
    // The three keys of the stored conditions: per user ("{key}__{handle}") once logged in.
    struct BotSettingKeys {
        std::string main_time, byo_time, byo_periods;
    };
    BotSettingKeys _bot_setting_keys() const;
    void _show_ai_bot_settings();

    // ---- After the game (app_after_game.cpp) -------------------------------------------------
    void _save_game_record(const std::string& result_text) override;
    // A game's record as the local database keeps it.
    struct LocalRecord {
        std::string black_name, black_rank, white_name, white_rank, result_text;
        double komi = 0;
        MoveHistory moves;
    };
    void _keep_record_locally(const LocalRecord& record);
    // The last record sent to the server, kept here if the server refuses it.
    std::optional<LocalRecord> _record_sent;
    void _on_record_refused(const nlohmann::json& message);
    std::optional<nlohmann::json> _build_record_game_msg(const std::string& result_text) const;
    void _update_elo_after_game(std::optional<int> winner) override;
    void _api_update_elo(const std::string& handle, int new_elo, const std::string& outcome,
                         bool count_match = true);
    // The server rates the games it saw and says what it stored ("rating_update"); in such a
    // game the client shows that number, once the board has come to its rating step.
    bool _server_rates_game() const;
    void _server_game_starting();
    // The game on the board will not come to its rating step (or just did): a rating the
    // server sends is shown at once from now on.
    void _release_server_rating();
    void _on_rating_update(const nlohmann::json& message);
    void _show_new_rating(double old_elo, double new_elo);

    // ---- Dialogs (app_dialogs.cpp) -----------------------------------------------------------
    bool has_dialog(BoardDialog kind) const override;
    bool raise_dialog(BoardDialog kind) override;
    std::vector<nlohmann::json> take_pending_offers() override;
    void keep_pending_offers(const std::vector<nlohmann::json>& offers) override;
    void open_match_dialog(const std::vector<nlohmann::json>& offers) override;
    std::string own_handle() const override;
    std::string own_display_rank() const override;
    double own_elo() const override;
    std::string banner_rank() const override;
    std::optional<std::set<std::string>> online_handles() const override;
    void set_show_winrate(bool on) override { show_winrate_on = on; }
    void prepare_board_for_new_game() override;
    void set_last_focused_dialog(QWidget* dialog) override { _last_focused_dialog = dialog; }
    WindowSettings* window_settings() override { return _ws.get(); }
    std::vector<nlohmann::json> offers_of_open_offer_dialog() const override;
    // Drops the offers of `name` from the open match and offers dialogs.
    void remove_offer_everywhere(const std::string& name);
    // A short notice on the board, or a box when there is no board.
    void show_notice(const std::string& title, const std::string& text);

    // ---- Fields ------------------------------------------------------------------------------
    QMainWindow* root = nullptr;
    BootMark _boot_mark;
    // From a tournament login until logout or the end of the tournament for the user, whatever
    // games come between.
    bool tournament_mode_on = false;
    std::optional<nlohmann::json> tournament_info;
    std::optional<net::cloud::TournamentStatus> _tournament_status;
    std::unique_ptr<WindowSettings> _ws;
    std::string _current_screen = "login";
    std::unique_ptr<UserDatabase> db;
    std::optional<UserRecord> current_user;
    std::string _auth_token;

    QWidget* _frames = nullptr;  // holds the three screens; only the current one is shown
    QWidget* _login_frame = nullptr;
    QWidget* _register_frame = nullptr;
    QWidget* _game_frame = nullptr;
    QWidget* _current_frame = nullptr;
    LoginScreen* login_screen = nullptr;
    RegisterScreen* register_screen = nullptr;
    GoBoard* go_board = nullptr;

    QMenuBar* _menubar = nullptr;
    QMenu* _game_menu = nullptr;
    struct GameMenuActions {
        QAction* match = nullptr;
        QAction* resign = nullptr;
        QAction* pass = nullptr;
        QAction* score = nullptr;
        QAction* kifu = nullptr;
    } _game_actions;
    bool _menu_vars_created = false;
    std::string _auto_speed_var = "2";
    std::string _lang_var = "ja";
    std::string _ai_enabled_var = "on";
    std::string _byoyomi_voice_var = "on";
    std::string _board_type_var = "dark";
    bool byoyomi_voice_on = true;
    bool show_winrate_on = true;
    std::optional<std::filesystem::path> _current_file_path;
    bool _login_lang_chosen = false;
    // How the title and the panels' ranks were made, so that a language change makes them again
    // (empty: nothing to make again).
    std::function<std::string()> _title_maker;
    std::function<void()> _rank_maker;

    // The open dialogs of the flows (cleared by the dialogs' closing callbacks; the pointers
    // also clear themselves if a window goes another way).
    QPointer<MatchDialog> _current_match_dialog;
    QPointer<MatchOfferDialog> _current_offer_dialog;
    QWidget* _current_kifu_dialog = nullptr;
    QWidget* _last_focused_dialog = nullptr;
    QPointer<SpectatorDialog> _spectator_dialog;
    QPointer<TournamentRequestDialog> _tournament_request_dialog;
    QPointer<TournamentOfferDialog> _tournament_offer_dialog;
    QPointer<ReviewScreen> _review_screen;
    // Whole-game analyses finished in this run, by analysed_game_key: the local database keeps
    // them for later runs; this copy still serves when the database cannot.
    std::map<std::string, GameAnalysis> _review_analyses;
    // The record last put on the board and the moves the board made of it: while the board
    // still shows those moves, its review takes the record's own header and analysis.
    struct BoardRecord {
        SgfRecord record;
        MoveHistory shown;
        std::string text;  // the record as it was read, kept whole for saving
    };
    std::optional<BoardRecord> _board_record;

    // Watching a server game.
    bool _spectating = false;
    std::optional<int> _spectate_no;
    std::string _spec_black;
    std::string _spec_white;
    std::optional<double> _spec_form_black;
    std::optional<double> _spec_form_white;

    // State of the online session, network games and robot play, kept from the start so that
    // Reset and closing can clear it.
    bool _offer_dialog_open = false;
    std::set<std::string> _declined_offers;
    std::map<std::string, nlohmann::json> _pending_offers;
    bool _cloud_mode = false;
    bool _is_hosting = false;
    MatchSettings _cloud_match_settings;
    bool _match_listening = false;
    bool _ai_mode = false;
    std::optional<int> _ai_color;
    // The robot's engine behind its game's serial worker, from the start of the game to its
    // cleanup; `_ai_katago` is the same worker once the engine passed every start-up check.
    std::unique_ptr<EngineGameWorker> _ai_worker;
    EngineGameWorker* _ai_katago = nullptr;
    // Numbers the robot games, so that an engine's late answer never reaches a later game.
    int _ai_game_serial = 0;
    bool _ai_end_told = false;
    // Every move, pass and resignation sent of the robot game, in order, from move
    // `_ai_sent_from` on (the game's start, or the position it was given back in): whatever of
    // it a lost connection swallowed is sent again once the server gives the game back.
    std::vector<nlohmann::json> _ai_sent;
    std::size_t _ai_sent_from = 0;
    std::string _ai_opponent;
    // A genmove is on its way; an answer that came while the connection was down waits here
    // with the number of moves it was asked at.
    bool _ai_thinking = false;
    std::optional<std::pair<std::size_t, std::string>> _ai_held_answer;
    // How the robot game ended here ("game_abort", "game_end") while the connection was down:
    // the server, which still runs it, hears it once it gives the game back.
    std::optional<nlohmann::json> _ai_unsent_end;
    UiCall _ai_move_job;
    UiCall _ai_wait_job;
    bool _persona_bot_mode = false;
    bool _persona_solo = false;
    std::optional<OffloadRecord> _offload;
    int _offload_serial = 0;
    UiCall _offload_drive_job;
    UiCall _offload_send_job;
    std::shared_ptr<KataGoAnalysisEngine> _persona_solo_engine;
    bool _persona_solo_booting = false;
    bool _persona_solo_busy = false;
    // Counts the robot account's games: each search answers for the game it was made in.
    int _persona_solo_game = 0;
    int _persona_solo_retries = 0;
    std::string _persona_solo_profile;
    int _persona_solo_visits = 50;
    double _persona_solo_lambda = 100000000;
    UiCall _persona_solo_job;
    UiCall _persona_solo_second_job;
    bool _update_dialog_shown = false;

    // ---- Updates (app_update.cpp) -----------------------------------------------------------
    // Starts the update check; false when none runs (the login window is then for the caller).
    bool _check_for_update_background();
    void _show_update_prompt(const update::CheckOutcome& offer);
    void _do_update(const update::CheckOutcome& offer);
    bool _should_skip_update(const std::string& target);
    void _record_attempt(const std::string& target);
    // True while the start-up check waits for the release site.
    bool _update_checking = false;
    // Replaces starting the hand-over script and ending the process (tests).
    std::function<void(const std::filesystem::path& script)> _update_launcher;
    // Adjusts every update set-up this process makes (tests point it at their release site).
    static std::function<void(update::UpdateSetup&)>& update_setup_hook();
    // The program fetches the version record before the App exists (main, while the toolkit
    // starts); the App's update check then takes that answer instead of asking again.
    static void begin_update_check_early();

    // ---- The AI network download (app_network_download.cpp) ---------------------------------
    // Whether the engine finds a KataGo network (engine folder, then the user's data folder).
    bool _network_installed() const;
    // Once per start, a little after login and while no game runs: asks whether to download.
    void _schedule_network_offer();
    void _offer_network_download();
    // Settings ▸ download: starts it, shows the running one, or says a network is there.
    void _menu_network_download();
    void _start_network_download();
    void _on_network_download_finished(const net::NetworkDownloadResult& result,
                                       std::uint64_t max_bytes);
    // The game screen's note on the judge, shown while there is no network (and nothing is
    // being watched).
    void _refresh_judge_note();
    bool _network_offer_made = false;
    QPointer<NetworkDownloadWindow> _network_window;
    // Set to stop the running download (its window's cancel, or this App going away).
    std::shared_ptr<std::atomic<bool>> _network_cancel = std::make_shared<std::atomic<bool>>(false);
    // Adjusts every network download this process starts (tests point it at their site).
    static std::function<void(net::NetworkDownloadRequest&)>& network_download_hook();

    // The online session.
    std::unique_ptr<net::CloudClient> _cloud_client;
    net::CloudTiming _cloud_timing;  // tests shorten the reconnection waits
    std::vector<net::cloud::OnlineUser> _online_users;
    std::optional<std::set<std::string>> _prev_online;
    std::set<std::string> _known_bots;
    std::optional<bool> _busy_told;
    bool _clock_viewer_on = false;
    // Whether the server game on the board (or the last one) changes the user's rating: the
    // server says so when the game starts (a robot the user's own client computes does not).
    bool _game_rated = true;
    bool _heartbeat_started = false;
    UiCall _heartbeat_job;

    // Network games.
    MatchSettings _match_settings;
    double _hosting_elo = 0;
    // The offerer whose offer the user accepted, until the game starts or the server says no.
    std::string _waiting_for_accept;
    std::function<void()> _hosting_cb;
    int _disconnect_countdown_remaining = 0;
    UiCall _disconnect_countdown_after;
    // Games on the local network: the host of the user's offer, the game connection, and
    // whether the game on the board (or the last one) is a LAN game, whose record stays in the
    // local database and which changes no rating. `_lan_serial` numbers the connections so that
    // what an old one reports is dropped.
    std::shared_ptr<net::lan::GameServer> _server;
    std::shared_ptr<net::lan::NetworkGame> _net_game;
    std::shared_ptr<net::lan::DatagramListener> _match_listener;
    std::shared_ptr<net::lan::JoinWorkers> _lan_joins;
    bool _lan_game = false;
    bool _lan_is_host = false;
    int _lan_serial = 0;
    UiCall _lan_clock_job;
    UiCall _lan_keepalive_job;
    // Keepalive rounds since the peer's last frame, and whether it sends keepalives at all.
    int _lan_silent_rounds = 0;
    bool _lan_peer_keeps_alive = false;
    // A lost connection during a server game keeps the game on the board until the server
    // gives it back after the new login, or until waiting longer makes no sense.
    bool _awaiting_resume = false;
    bool _resume_check_due = false;
    UiCall _resume_give_up_job;
    PromotionPopup* _promotion_popup = nullptr;
    // A promotion earned while the next game already ran: shown when the board is free again.
    std::optional<std::string> _deferred_promotion_rank;
    void _show_promotion(const std::string& rank);
    void _show_deferred_promotion();
    void _close_promotion_popup();
    // From the start of a server game until the board's rating step, a stored rating the
    // server sends waits here, so that it shows when the user has seen the result.
    bool _hold_server_rating = false;
    std::optional<double> _held_server_rating;

    // True once the closing sequence has run.
    bool closed() const { return closed_; }
    // True while the login hand-over waits for the settings synchronisation.
    bool login_in_progress() const { return login_in_progress_; }

  private:
    class EventFilter;
    friend class EventFilter;

    update::UpdateSetup update_setup() const;
    update::UpdateLog& update_log();
    void on_update_check_decided(const update::CheckOutcome& outcome);
    // The login window once the update check has decided, marked in the boot log.
    void show_login_after_check();
    void _launch_update(const UpdateProgress& progress, const std::filesystem::path& script);
    void fail_update(const UpdateProgress& progress, const std::string& error);
    std::shared_ptr<update::UpdateLog> _update_log;

    void build_screens();
    // The first game window no taller than its board needs (its width limits the board).
    void fit_game_height_to_board(WindowPlacement& placement, const WorkAreaRect& area) const;
    // A game window made taller than its board needs goes back to the board's height once the
    // user stops resizing it (the width limits the board: the rest would be a blank band).
    void _follow_board_height_soon();
    void _follow_board_height();
    UiCall _board_height_job;
    void finish_login(int generation);
    void prepare_new_board();
    void bind_file_shortcuts();
    void apply_user_settings_to_menus();
    bool handle_return_key(QObject* target);
    // A function that hands work to the UI thread and drops it once this App is gone. Made on
    // the UI thread, it may be called from any thread.
    std::function<void(std::function<void()>)> ui_poster() const;

    std::unique_ptr<QObject> ui_context_;
    AppScheduler scheduler_;
    std::unique_ptr<EventFilter> event_filter_;
    std::vector<QShortcut*> file_shortcuts_;
    bool owns_root_ = false;
    bool root_shown_ = false;  // nothing to remember of a window never shown
    bool closed_ = false;
    bool login_in_progress_ = false;
    int login_generation_ = 0;
};

// The game window's first placement on a work area (left, top, width, height): height
// max(320, int(work height × fh)), width max(320, int(height × fw)), centred horizontally;
// with fh ≥ 0.999 it takes the whole height at the top, otherwise it is centred vertically.
struct WindowPlacement {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};
WindowPlacement initial_game_placement(int left, int top, int work_width, int work_height,
                                       double fh, double fw);

// "WxH" of the computed initial game geometry for a work area of the given height: the ratios
// clamped to 0.1-1.0, at least 728 × 848 (the board at its base size plus the panels).
std::string computed_game_geometry_text(int work_height, double fh, double fw);

// Persona-bot mode: a login whose record the server marked as a robot account. The reserved
// handles alone do not make one (an account with such a handle but no mark is a person's).
bool is_persona_bot_login(const UserRecord& user);

// The language that holds after login: the account's when it is one of the four and the user
// did not pick one on the login screen; otherwise the one in use.
std::string login_language(const std::string& account_language, bool picked_on_login_screen,
                           const std::string& current_language);

}  // namespace jorvo
