/*
 * Builds a list of named stops, each a function that brings a running App to one screen, dialog or
 * notice filled with fixed data, so that a caller can look at every window in turn. The game
 * states go through the same handlers that take network messages, or set the controller's fields
 * directly. A caller logs in first, because the stops use the board and the current user
 * unchecked, then opens a stop, settles the layout, collects the visible windows and leaves the
 * stop again. Leaving undoes the shared state of App and GoBoard, so each stop can assume the
 * plain game screen.
 */
#include "window_tour.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/app.h"
#include "base/lang.h"
#include "base/shown_values.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "store/user_database.h"
#include "ui/board/board_canvas.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/kifu_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/network_download_windows.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/update_windows.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/effects/promotion_popup.h"
#include "ui/screens/account_recovery_dialogs.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/message_box.h"

namespace jorvo::testing {

namespace {

constexpr int kWaitMs = 30000;
// Long handles (16 letters), so that names take a wide room.
const char* const kOpponent = "opponent_hand_16";
const char* const kWatchedBlack = "black_player_0016";
const char* const kWatchedWhite = "white_player_0016";

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The rank is worked out from the rating in the language set at the time of the call, so offers
// have to be built when a stop opens and not when the list is made. Byo-yomi and Fischer values
// are both filled in; `time_control` says which apply.
nlohmann::json offer_from(const std::string& name, int elo, const std::string& time_control) {
    return {{"name", name},
            {"rank", elo_to_display_rank(elo, get_language())},
            {"elo", elo},
            {"main_time", 600},
            {"byo_time", 30},
            {"byo_periods", 5},
            {"komi", 6.5},
            {"time_control", time_control},
            {"fischer_increment", 10}};
}

MatchSettings byoyomi_terms() {
    MatchSettings terms;
    terms.main_time = 600;
    terms.byo_time = 30;
    terms.byo_periods = 5;
    terms.komi = 6.5;
    terms.time_control = "byoyomi";
    return terms;
}

// Starts a game with the user as Black and puts one stone near each corner. The win rates are
// written in by hand after the stones, so no judge is needed for them.
void start_game(App& app) {
    app._start_network_game(BLACK, kOpponent, "", byoyomi_terms(), 2350);
    GoBoard& board = *app.go_board;
    for (auto [x, y] : {std::pair{3, 3}, {15, 15}, {15, 3}, {3, 15}})
        board.handle_network_move(x, y);
    board._display_winrate(48.7, 51.3);
}

// Needs a game that was started with byo-yomi terms: both timers must be set, and std::get throws
// if one holds another kind of clock.
void both_in_byoyomi(GoBoard& board) {
    for (auto* clock : {&board.timer_black, &board.timer_white}) {
        auto& byoyomi = std::get<ByoyomiTimer>(**clock);
        // The fields are changed behind the timer's back, so the labels show it only after
        // `_update_time_display` below.
        byoyomi.in_byoyomi = true;
        byoyomi.byo_remaining = 29;
    }
    board._display_winrate(88.7, 11.3);
    board._update_time_display();
}

void watch_game(App& app) {
    // The state carries no `clk` and no win rates, only the terms in `tc`. The `from` names must
    // equal `black` or `white`, which is how a move is tied to a side.
    app._handle_cloud_message(
        {{"type", "spectate_state"},
         {"ok", true},
         {"no", 7},
         {"black", kWatchedBlack},
         {"white", kWatchedWhite},
         {"black_elo", 2450},
         {"white_elo", 2400},
         {"moves", nlohmann::json::array(
                       {{{"type", "move"}, {"from", kWatchedBlack}, {"x", 15}, {"y", 3}},
                        {{"type", "move"}, {"from", kWatchedWhite}, {"x", 3}, {"y", 15}},
                        {{"type", "move"}, {"from", kWatchedBlack}, {"x", 15}, {"y", 16}}})},
         {"tc",
          {{"main_time", 300},
           {"byo_time", 30},
           {"byo_periods", 3},
           {"komi", 6.5},
           {"time_control", "byoyomi"}}}});
}

SgfRecord shared_record() {
    const SgfLoadResult loaded =
        load_sgf(std::string(JORVO_SHARED_DATA_DIR) + "/sgf/real/gnugo-0001.sgf");
    // A record that cannot be loaded gives an empty one, so the stops that use it still open, just
    // without moves.
    return loaded ? *loaded.record : SgfRecord{};
}

// These windows show themselves once the event loop runs.
void shown_soon(QWidget* window) {
    // The window may be deleted while the event loop runs. The guard then turns null and ends the
    // wait, as it does at once for a null window; only a living window that stays hidden is
    // reported.
    QPointer<QWidget> guard(window);
    if (!QTest::qWaitFor([&] { return !guard || guard->isVisible(); }, kWaitMs)) {
        std::fprintf(stderr, "window tour: %s did not show\n",
                     window ? window->metaObject()->className() : "a window");
    }
}

// Gives the first visible window of type W, or null if there is none, so callers have to check it.
// W needs Q_OBJECT for the cast to work.
template <class W>
W* shown(App& app) {
    for (QWidget* w : shown_windows(app)) {
        if (auto* found = qobject_cast<W*>(w)) return found;
    }
    return nullptr;
}

const nlohmann::json& tournament() {
    static const nlohmann::json record = {{"name_prefix", "2027 Spring Open"},
                                          {"match_main_min", 900},
                                          {"match_byoyomi_sec", 30},
                                          {"match_byoyomi_count", 5},
                                          {"match_komi", 6.5}};
    return record;
}

// The functions are stored and run long after this one has returned, so they may capture only by
// value; `add` itself captures the list by reference because it is used just here. The last field
// of a stop is false for screens with a size of their own.
std::vector<TourStop> make_tour() {
    std::vector<TourStop> stops;
    auto add = [&](std::string name, std::function<void(App&)> open) {
        stops.push_back({std::move(name), std::move(open), true});
    };

    // The game screen in each of its states.
    add("game_idle", [](App&) {});
    add("game_playing", [](App& app) { start_game(app); });
    add("game_byoyomi", [](App& app) {
        start_game(app);
        both_in_byoyomi(*app.go_board);
    });
    add("game_counting", [](App& app) {
        start_game(app);
        app.go_board->_show_score_result(ScoreOutcome{std::string("白"), "8目半勝ち"});
    });
    // The colour is that of the side that resigns. The user plays Black, so White resigning is a
    // win, while BLACK in the time-out stop below makes the user the loser.
    add("game_won_by_resignation", [](App& app) {
        start_game(app);
        app.go_board->handle_network_resign(WHITE);
    });
    add("game_lost_on_time", [](App& app) {
        start_game(app);
        app.go_board->handle_network_timeout(BLACK);
    });
    add("game_lan", [](App& app) {
        start_game(app);
        // Set after the game has started, so the buttons have to be brought in line by the call
        // that follows. `leave_stop` clears the flag again.
        app._lan_game = true;
        app.go_board->_sync_turn_buttons();
    });
    add("game_watching", [](App& app) { watch_game(app); });
    add("game_watched_end", [](App& app) {
        watch_game(app);
        app._handle_cloud_message({{"type", "resign"}, {"from", kWatchedBlack}});
    });
    add("game_record_on_board", [](App& app) {
        app._load_record_to_board(shared_record());
        app.go_board->_replay_to(120);
    });

    // What is drawn over the board.
    add("notice_resign_question", [](App& app) {
        start_game(app);
        app.go_board->_show_resign_confirm();
    });
    // The lost connection's notice stays until the connection is back, as the robot engine's
    // start does until it is ready.
    for (const char* key : {"net_reconnecting", "ai_preparing"}) {
        // The loop variable is captured by value; it points to a string literal, which outlives
        // the loop. The text is passed as a function, so it is looked up when it is shown.
        add(std::string("notice_") + key, [key](App& app) {
            start_game(app);
            // Nothing here ends the blocking notice; `leave_stop` calls the same method with
            // false.
            app.go_board->set_robot_katago_init_blocking(true,
                                                         ShownText([key] { return qs(L(key)); }));
        });
    }
    for (const char* key : {"opp_reconnected", "net_resumed"}) {
        add(std::string("notice_") + key, [key](App& app) {
            start_game(app);
            // The long display time keeps the notice on the board while it is looked at;
            // `leave_stop` removes it by its tag.
            app.go_board->_show_temp_overlay(ShownText([key] { return qs(L(key)); }), 60000);
        });
    }
    add("notice_opponent_away", [](App& app) {
        start_game(app);
        app._start_disconnect_countdown(60);
    });
    add("notice_message_box", [](App& app) {
        app.go_board->_show_centered_msgbox(ShownText([] { return qs(L("timeout_title")); }),
                                            [] { return qs(L("timeout_opponent", kOpponent)); });
    });

    // The dialogs.
    add("match_dialog", [](App& app) {
        // Offers heard while no dialog was open are listed when it opens.
        for (const auto& [name, elo, clock] :
             {std::tuple{kOpponent, 2350, "byoyomi"}, {"second_offerer_16", 1200, "fischer"}}) {
            nlohmann::json offer = offer_from(name, elo, clock);
            offer["_addr"] = "10.0.0.9";
            // The offers are keyed by name, so the two names must differ for two rows to appear.
            app._pending_offers[name] = offer;
        }
        app.go_board->_open_match_dialog();
    });
    add("offers_dialog", [](App& app) {
        app._show_offer(offer_from(kOpponent, 2350, "byoyomi"), "10.0.0.9");
        if (app._current_offer_dialog) {
            app._current_offer_dialog->add_cloud_offer(
                offer_from("second_offerer_16", 1200, "fischer"));
        }
    });
    add("robot_conditions", [](App& app) { app._show_ai_bot_settings(); });
    add("record_list", [](App& app) {
        const SgfRecord record = shared_record();
        // The game is saved under the logged-in user's handle before the dialog opens, so that the
        // list has a row to show.
        app.db->save_game_record(app.current_user->handle_name, "1級", kOpponent, "2段",
                                 "白中押し勝ち", 6.5, record.moves);
        app.go_board->_open_kifu_dialog();
        // The list fills while the event loop runs, so the stop waits until the dialog is no
        // longer busy. Running out of time is only reported and does not end the tour.
        const bool listed = QTest::qWaitFor(
            [&] {
                auto* list = shown<KifuDialog>(app);
                return list && !list->busy();
            },
            kWaitMs);
        if (!listed) std::fprintf(stderr, "window tour: the record list did not fill\n");
    });
    add("review", [](App& app) {
        const SgfRecord record = shared_record();
        app.open_review_screen(record.moves, App::review_meta_of(record));
    });
    add("running_games", [](App& app) {
        app.go_board->_open_spectator_dialog();
        if (!app._spectator_dialog) return;
        // One row has win rates and the other has none, so both forms of a row are seen.
        app._spectator_dialog->update_games(
            {{12, kWatchedBlack, kWatchedWhite, 2450, 2400, 62.5, 37.5, 143, false},
             {13, "robot_of_sixteen", kOpponent, 1700, 1650, std::nullopt, std::nullopt, 7, true}});
    });
    add("tournament_request", [](App& app) {
        // Mode and record are set before the dialog opens, and `leave_stop` resets both.
        app.tournament_mode_on = true;
        app.tournament_info = tournament();
        app.open_tournament_request_dialog();
    });
    add("tournament_challenge", [](App& app) {
        app.tournament_mode_on = true;
        app.tournament_info = tournament();
        auto* dialog = new TournamentOfferDialog(app.root, &app, {tournament(), "", ""},
                                                 offer_from(kOpponent, 2350, "byoyomi"));
        dialog->show();
    });
    add("update_prompt", [](App& app) {
        shown_soon(show_update_available_prompt(
            app.root, "1.2.633", "1.2.700", [] {}, [] {}, L("upd_large_note")));
    });
    add("update_progress", [](App& app) {
        const UpdateProgress progress = show_update_progress(app.root);
        progress.set_status("インストール中");
        shown_soon(progress.window.data());
    });
    add("network_offer", [](App& app) {
        shown_soon(show_network_offer(
            app.root, [] {}, [] {}));
    });
    for (const auto& [name, end, key] :
         {std::tuple{"network_download_running", NetworkDownloadWindow::State::Running, ""},
          std::tuple{"network_download_done", NetworkDownloadWindow::State::Done, "ainet_dl_done"},
          std::tuple{"network_download_failed", NetworkDownloadWindow::State::Failed,
                     "ainet_err_checksum"}}) {
        add(name, [end, key = std::string(key)](App& app) {
            NetworkDownloadWindow* window = show_network_download_window(app.root, [] {});
            shown_soon(window);
            // The product is taken before the division, in 64 bits: 141,611,543 / 100 gives
            // 1,416,115 of 3,827,339 bytes, a bar a little over a third full.
            window->set_progress(3'827'339ull * 37 / 100, 3'827'339ull);
            // An ended download first gets a full bar, then its end state with the matching text;
            // the running one stays at 37 percent.
            if (end != NetworkDownloadWindow::State::Running) {
                window->set_progress(3'827'339ull, 3'827'339ull);
                window->finish(
                    end, [key] { return qs(L(key, "/home/user/.local/share/JorvoGo/katago")); });
            }
        });
    }
    add("password_reset", [](App& app) { app.open_password_reset(); });
    add("password_reset_code", [](App& app) {
        app.open_password_reset();
        if (auto* dialog = shown<PasswordResetDialog>(app)) {
            // The second step is reached by swapping the two frames by hand, so no code has to be
            // requested. The dialog is fitted again because the other frame may need a different
            // size.
            dialog->first.frame->hide();
            dialog->second.frame->show();
            dialog->adjustSize();
        }
    });
    add("email_change", [](App& app) { app.open_email_change(); });
    add("email_change_code", [](App& app) {
        app.open_email_change();
        if (auto* dialog = shown<EmailChangeDialog>(app)) {
            dialog->first.frame->hide();
            dialog->second.frame->show();
            dialog->adjustSize();
        }
    });
    add("help_how_to_play", [](App& app) { app._show_howto(); });
    add("help_features", [](App& app) { app._show_features(); });
    add("help_keys", [](App& app) { app._show_keys(); });
    add("about", [](App& app) { app._show_about(); });
    add("message_box",
        [](App& app) { show_info(app.root, qs(L("menu_language")), qs(L("lang_changed"))); });
    add("promotion", [](App& app) {
        auto* popup = new PromotionPopup(app.root, qs(elo_to_display_rank(2450, get_language())),
                                         qs(app.current_user->handle_name));
        popup->show();
    });

    // The screens before the game screen, which have sizes of their own.
    stops.push_back({"login", [](App& app) { app.show_login(); }, false});
    stops.push_back({"login_tournament",
                     [](App& app) {
                         // The handle is copied before the screen changes, so the tournament box
                         // does not depend on `current_user` after that.
                         const std::string handle = app.current_user->handle_name;
                         app.show_login();
                         app.login_screen->show_tournament_box(tournament(), handle);
                     },
                     false});
    // Registration is reached from the login window, whose size it keeps.
    stops.push_back({"register",
                     [](App& app) {
                         app.show_login();
                         app.show_register();
                         // The screen lays itself out once the window has taken its size.
                         QTest::qWait(50);
                     },
                     false});
    return stops;
}

}  // namespace

const std::vector<TourStop>& window_tour() {
    // Built on the first call and kept until the program ends, so callers may hold references to
    // the stops.
    static const std::vector<TourStop> stops = make_tour();
    return stops;
}

// False when the login does not finish in time or leaves no board; the stops must not be opened
// then.
bool log_in_offline(App& app, const std::string& handle) {
    app.on_login_success(normalise_login_user(
        {{"handle_name", handle}, {"elo", 1500}, {"language", get_language()}}, get_language()));
    // The question about the AI network comes a few seconds after a login; the tour opens it
    // where it belongs.
    app._network_offer_made = true;
    return QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs) &&
           app.go_board != nullptr;
}

// Laying out one widget can post a new layout request for its parent, so one round may not be
// enough; the fixed number of rounds keeps this from running on without end.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

// The main window comes first even when it is hidden; the others are listed only while visible,
// and menus are left out.
std::vector<QWidget*> shown_windows(App& app) {
    std::vector<QWidget*> windows{app.root};
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != app.root && w->isVisible() && !qobject_cast<QMenu*>(w)) windows.push_back(w);
    }
    return windows;
}

// Works from the outside in: windows are closed first, then flags, countdown and notices are
// cleared, then the game screen is restored if the stop had left it, and the board is reset last.
void leave_stop(App& app) {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == app.root || !w->isVisible() || qobject_cast<QMenu*>(w)) continue;
        w->close();
        // A window that refuses (a download that is still stopping) goes all the same.
        if (w->isVisible()) {
            w->hide();
            w->deleteLater();
        }
    }
    // Deferred deletions are carried out now, so that closed windows are gone before the state
    // they may refer to is reset.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    app._offer_dialog_open = false;
    app.tournament_mode_on = false;
    app.tournament_info.reset();
    app._stop_disconnect_countdown();
    if (app.go_board) {
        GoBoard& board = *app.go_board;
        board.set_robot_katago_init_blocking(false);
        board._hide_resign_confirm();
        board.hide_persistent_overlay();
        board._hide_overlay();
        board.canvas->remove_tag(TEMP_OVERLAY_TAG);
        board._stop_timer();
    }
    app._lan_game = false;
    // A watched game that has already ended has cleared this flag itself, so there is nothing left
    // to stop.
    if (app._spectating) app._stop_spectating();
    // True after the login and registration stops, which replace the game screen; logging in again
    // brings it back. The handle is copied because `log_in_offline` takes it by reference while
    // the login sets the user anew.
    if (app._current_frame != app._game_frame && app.current_user) {
        const std::string handle = app.current_user->handle_name;
        log_in_offline(app, handle);
    }
    // Comes after the login, so that the board in use from now on is the one that is reset. The
    // deletions and layout work this causes are finished before the next stop opens.
    app._reset_to_initial();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
}

}  // namespace jorvo::testing
