#pragma once
// GoBoard, the game screen: a toolbar (with a controller only), the two player panels and the
// board canvas with its navigation bar. It owns the game on screen and the two clocks.
//
// The class is defined across several files by concern: go_board.cpp (widget tree, panels),
// board_toolbar.cpp (the toolbar and its buttons' states), board_render.cpp (layout and drawing),
// board_events.cpp (clicks and game events), board_scoring.cpp (the count and the celebration),
// board_clock.cpp (tick chain, clock display, voice), board_navigation.cpp (records, auto-replay,
// win rates) and board_overlays.cpp (banners, questions and message boxes drawn on the canvas).

#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/go_game.h"
#include "core/time_control.h"
#include "ui/board/board_canvas.h"
#include "ui/board/board_cursor.h"
#include "ui/board/board_geometry.h"
#include "ui/board/board_host.h"
#include "ui/board/board_services.h"
#include "ui/board/toolbar_fit.h"
#include "ui/post_to_ui.h"

class QDialog;
class QFrame;
class QHBoxLayout;
class QKeyEvent;
class QLabel;
class QPushButton;

namespace jorvo {

class FireworksDisplay;

// A text shown over the board, made in the language of the moment (again after a change).
using ShownText = std::function<QString()>;

// Canvas tags of the overlays.
inline constexpr const char* TEMP_OVERLAY_TAG = "_temp_overlay";
inline constexpr const char* PERSISTENT_OVERLAY_TAG = "_persistent_overlay";
inline constexpr const char* ENGINE_INIT_OVERLAY_TAG = "robot_katago_init_overlay";
inline constexpr const char* MSG_OVERLAY_TAG = "msg_overlay";
inline constexpr const char* MSG_OVERLAY_BUTTON_TAG = "msg_overlay_button";
inline constexpr const char* RESIGN_CONFIRM_TAG = "_resign_confirm";
inline constexpr const char* BOARD_OVERLAY_TAG = "_board_overlay";
inline constexpr const char* CURSOR_TAG = "keyboard_cursor";

class GoBoard : public QWidget {
    Q_OBJECT

  public:
    // Delayed calls of the board (debounce, clock ticks, auto-replay, delayed scoring) go
    // through this; by default post_to_ui with the board as context.
    using Scheduler = std::function<UiCall(std::function<void()> fn, int delay_ms)>;

    // `app` may be null: then no toolbar is built and nothing is sent anywhere.
    explicit GoBoard(QWidget* parent, BoardHost* app = nullptr,
                     BoardServices services = default_board_services());
    ~GoBoard() override;

    void set_scheduler(Scheduler scheduler);

    // ---- Layout and rendering ----------------------------------------------------------------
    GoGame game;
    BoardHost* app = nullptr;
    BoardGeometry geometry;  // cell_size, margin, stone_radius, star_radius, offset_x/y
    UiCall _resize_job;
    std::map<int, std::pair<QPixmap, QPixmap>> _stone_cache;  // by stone radius
    QPixmap _black_img;
    QPixmap _white_img;
    QPixmap _board_tex;
    QSize _board_tex_size{0, 0};
    std::map<std::pair<int, int>, CanvasItemId> _stone_ids;
    CanvasItemId _last_move_marker = 0;
    std::optional<Point> _last_move_pos;
    std::string black_name;
    std::string black_rank;
    std::string white_name;
    std::string white_rank;

    // Every non-empty argument replaces the stored text and its label.
    void set_players(const std::string& black_name = {}, const std::string& black_rank = {},
                     const std::string& white_name = {}, const std::string& white_rank = {});
    // Both ranks exactly as given, an empty one clearing its label: for a new game or a record,
    // which must not keep the ranks of the one before.
    void show_ranks(const std::string& black_rank, const std::string& white_rank);
    void _initial_draw();
    void _on_canvas_configure(int width, int height);
    void _handle_resize();
    void _align_panels();
    void _recalc_sizes();
    void _build_stone_images();
    void _full_redraw();
    void _draw_grid();
    void _draw_stone(int bx, int by, int cx, int cy, int player);
    void _draw_last_move_marker(int bx, int by, int player);
    // Forgets the texture so that the next redraw cuts it anew (board type changed).
    void reset_board_texture();

    // Widgets.
    BoardCanvas* canvas = nullptr;
    QWidget* toolbar_frame = nullptr;
    QPushButton* btn_game = nullptr;
    QPushButton* btn_resign = nullptr;
    QPushButton* btn_pass = nullptr;
    QPushButton* btn_score = nullptr;
    QPushButton* btn_kifu = nullptr;
    QPushButton* btn_reset = nullptr;
    QPushButton* btn_spectate = nullptr;
    QPushButton* btn_review = nullptr;
    QPushButton* btn_logout = nullptr;
    QWidget* panel_row = nullptr;
    QFrame* black_panel = nullptr;
    QFrame* white_panel = nullptr;
    QLabel* black_stone_label = nullptr;
    QLabel* white_stone_label = nullptr;
    QLabel* black_name_label = nullptr;
    QLabel* black_rank_label = nullptr;
    QLabel* white_name_label = nullptr;
    QLabel* white_rank_label = nullptr;
    QLabel* black_cap_label = nullptr;
    QLabel* white_cap_label = nullptr;
    QLabel* black_time_label = nullptr;
    QLabel* white_time_label = nullptr;
    QLabel* black_winrate_label = nullptr;
    QLabel* white_winrate_label = nullptr;
    // One line under the panels that says which judge gives the win rates when it is not the
    // usual one; hidden while empty.
    QLabel* judge_note_label = nullptr;
    void set_judge_note(const QString& text);

    // ---- Interaction and game events ---------------------------------------------------------
    bool net_mode = false;
    std::optional<int> my_color;
    std::optional<int> _last_my_color;
    std::optional<double> opponent_elo;
    std::optional<double> _last_opponent_elo;
    double _komi = 7.5;
    std::string _rules = "japanese";
    std::string _time_control = "byoyomi";
    std::optional<GameClock> timer_black;
    std::optional<GameClock> timer_white;
    bool _timer_running = false;
    bool _katago_tune_timer_hold = false;
    bool _robot_katago_init_block = false;
    bool _spectating = false;
    bool _reviewing = false;
    UiCall _delayed_score_after_id;
    QPointer<QDialog> _score_progress;
    bool _pass_disconnect = false;
    bool _timeout_disconnect = false;
    bool _resign_disconnect = false;
    // The user's last game on this board still has its result to record (save, rating,
    // celebration). Cleared once that happened, so a later count of the same or another
    // position never saves or rates that game a second time.
    bool _own_result_pending = false;

    void on_click(QPointF pos);
    // The user's stone at (x, y), exactly as a click on that point plays it (the same checks,
    // the message to the opponent), for a player that is not a mouse.
    void play_point(int x, int y);
    void setup_network_game(std::optional<int> my_color, int main_time, int byo_time,
                            int byo_periods, double komi = 7.5,
                            const std::string& time_control = "byoyomi", int fischer_increment = 10,
                            bool delay_timer = false);
    void handle_network_move(int x, int y);
    void handle_network_pass();
    void handle_network_resign(int loser_color);
    void handle_network_timeout(int loser_color);
    void handle_network_game_end();
    void end_network_game();
    // Replays the moves of a game given back by the server onto the game just set up, shows
    // the position and hands the turn to the side to move. False (the board keeps what it
    // could play) when a move is refused.
    bool replay_network_moves(const MoveHistory& moves);
    void _pass_turn();
    void _resign();
    // The "Yes" of the resignation question.
    void _resign_confirmed();
    void _calculate_score();
    void _show_score_result(const ScoreOutcome& outcome);
    void _open_match_dialog();
    void _open_kifu_dialog();
    void _open_spectator_dialog();
    void _open_review_screen();
    void _sync_turn_buttons();
    void celebrate_win();
    void _show_time_out(int loser);
    void _after_game_end();
    void _prepare_for_new_game();
    void _logout();
    void set_robot_katago_init_blocking(bool block, std::optional<QString> message = std::nullopt);
    // The same with a notice made again in the new language after a language change.
    void set_robot_katago_init_blocking(bool block, ShownText message);
    bool _robot_katago_init_blocked() const;
    void set_katago_tune_timer_hold(bool hold);
    // The panel name of the side that is not the user's.
    std::string opponent_name() const;
    // Whether the controller can open that dialog at all.
    bool can_open(BoardDialog kind) const;
    // Takes away what the last game left on and over the board: a count still due or running
    // (its result is dropped), the celebration, banners, the resignation question, the watched
    // game's result button and the message box (whose callback runs as on OK). The game itself
    // and the engine notice of a starting robot game stay. For a reset and a loaded record.
    void clear_game_screen();

    // ---- Clock display and voice -------------------------------------------------------------
    int _timer_gen = 0;
    void _start_timer();
    void _stop_timer();
    void _tick(std::optional<int> gen);
    void _update_time_display();
    void _play_byoyomi_if_enabled(GameClock* timer, bool is_timeout = false);
    void _play_stone_sound();
    GameClock* clock_of(int color);

    // ---- Record navigation and auto-replay ---------------------------------------------------
    QFrame* nav_frame = nullptr;
    QWidget* _nav_inner = nullptr;
    std::map<std::string, QPixmap> _nav_images;  // null pixmap when the icon file is missing
    std::vector<QPushButton*> _nav_buttons;
    QPushButton* _auto_btn = nullptr;
    int _auto_btn_index = 3;
    MoveHistory _replay_history;
    int _replay_index = 0;
    std::string _auto_speed_var = "2";
    bool _auto_playing = false;
    UiCall _auto_play_after_id;
    bool _winrate_running = false;
    std::optional<std::string> _katago_best_move;
    // The number of moves of the position `_katago_best_move` was found for: a best move of an
    // earlier position says nothing about the one on the board.
    std::optional<std::size_t> _katago_best_move_moves;

    void show_nav_bar();
    void hide_nav_bar();
    void _position_nav_bar();
    // The gap between the board and the navigation bar under it, and the bar's height.
    static constexpr int NAV_BAR_GAP = 10;
    int nav_bar_height() const;
    // The canvas height that shows the whole board a canvas `width` wide allows, with room for
    // the navigation bar under it.
    int canvas_height_for_width(int width) const;
    void _replay_to(int index);
    void _nav_first();
    void _nav_prev20();
    void _nav_prev();
    void _nav_next();
    void _nav_next20();
    void _nav_last();
    void _auto_toggle();
    void _auto_play_start();
    void _auto_play_step();
    void _auto_stop();
    void _update_winrate(std::optional<MoveHistory> moves = std::nullopt);
    void _display_winrate(double black_wr, double white_wr);
    void load_sgf_to_board(const MoveHistory& moves,
                           const std::map<std::string, std::string>& metadata,
                           const SetupStones& setup = {});
    // Milliseconds between automatic steps for the current speed setting.
    int auto_play_interval_ms() const;

    // ---- Overlays and message boxes ----------------------------------------------------------
    bool _overlay_visible = false;
    std::string _overlay_tag = MSG_OVERLAY_TAG;
    std::string _overlay_button_tag = MSG_OVERLAY_BUTTON_TAG;
    std::function<void()> _overlay_callback;

    void _show_temp_overlay(const QString& text, int duration = 2000);
    void _show_temp_overlay(ShownText text, int duration = 2000);
    void show_persistent_overlay(const QString& text);
    void hide_persistent_overlay();
    void _show_resign_confirm();
    void _hide_resign_confirm();
    // Title and message are made by functions, so that a language change makes them again.
    void _show_centered_msgbox(ShownText title, ShownText message,
                               std::function<void()> callback = nullptr);
    void _show_centered_msgbox(const QString& title, const QString& message,
                               std::function<void()> callback = nullptr);
    void _on_overlay_click(QPointF pos);
    void _hide_overlay();
    void _show_board_overlay(const QString& text);
    void _show_board_overlay(ShownText text);
    // The question and the result button as they are meant to be on screen.
    bool resign_confirm_visible() const { return resign_confirm_visible_; }
    bool board_overlay_visible() const { return board_overlay_text_.has_value(); }
    bool persistent_overlay_visible() const { return persistent_text_.has_value(); }

    // ---- Keyboard play ----------------------------------------------------------------------
    // Where Enter or Space plays; drawn while the board has the keyboard focus.
    BoardCursor* cursor = nullptr;
    void _draw_cursor();

    // ---- Celebration -------------------------------------------------------------------------
    std::shared_ptr<FireworksDisplay> _fireworks;

    // A toolbar button's new label, the toolbar fitted to it again.
    void set_toolbar_text(QPushButton* button, const QString& text);
    // Shows the toolbar and the clocks in the language just chosen.
    void apply_language();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void build_toolbar();
    std::vector<QPushButton*> toolbar_buttons() const;
    void fit_toolbar_labels();
    void apply_toolbar_fit(const ToolbarFit& fit);
    void set_score_enabled(bool enabled);
    void build_panels();
    void build_nav_bar();
    void build_keys();
    void apply_key_tooltips();
    void press_nav(std::size_t index);
    bool handle_board_key(const QKeyEvent& event);
    // Whether the keyboard works on this board now (its focus is here or nowhere else), so that
    // a question drawn on it may take the focus.
    bool keyboard_focus_here() const;
    QFrame* build_panel(bool black);
    void set_panel_border(QFrame* panel, bool highlighted);
    void refresh_capture_labels();
    // The panels' side margin at a window width: in line with the board while the names, ranks
    // and captures have their room (panel_fit.cpp).
    int panel_side_for(int window_width) const;
    // Sets the names and ranks smaller where a panel is too narrow for them.
    void fit_panel_texts();
    void refresh_nav_button(QPushButton* button, const std::string& key, const QString& text);
    void paint_engine_notice(int attempts_left);
    void draw_message_box();
    void draw_persistent_overlay();
    void draw_temp_overlay();
    void draw_resign_confirm();
    void draw_board_overlay();
    void draw_overlays_again();
    void draw_overlays_in_language();
    void raise_overlays();
    void update_dialog_buttons();
    UiCall after(int delay_ms, std::function<void()> fn);

    BoardServices services_;
    Scheduler scheduler_;
    bool nav_reposition_hooked_ = false;
    // What the overlays show, so that a full redraw can draw them again.
    ShownText msgbox_title_;
    ShownText msgbox_message_;
    std::optional<QString> persistent_text_;
    // The short-lived notice while it shows.
    std::optional<ShownText> temp_text_;
    std::optional<ShownText> engine_notice_text_;
    std::optional<ShownText> board_overlay_text_;
    bool resign_confirm_visible_ = false;
    UiCall initial_draw_job_;
    UiCall temp_overlay_job_;
    UiCall engine_notice_job_;
    UiCall victory_voice_job_;
    // A count runs from its start until its result is shown; a result of an earlier count
    // (before a reset or a loaded record) is dropped.
    bool score_running_ = false;
    int score_generation_ = 0;
    ToolbarFit toolbar_fit_;
    int toolbar_aligned_margin_ = TOOLBAR_MIN_MARGIN;
};

}  // namespace jorvo
