// The controller's shell without a server: placement rules, the screens, the title, per-user
// geometry and settings, menus, the Return key.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <csignal>

#include "app/app.h"
#include "base/lang.h"
#include "base/server_settings.h"
#include "language_guard.h"
#include "message_boxes.h"
#include "store/window_settings.h"
#include "ui/board/board_texture.h"
#include "ui/board/go_board.h"
#include "ui/screens/login_screen.h"
#include "ui/screens/register_screen.h"
#include "ui/sound/sound.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/outline_button.h"

namespace jorvo {
namespace {

using jorvo::testing::close_message_boxes;

// An upper bound only: the waits below return as soon as their condition holds, so the full 30
// seconds pass only when something has failed.
constexpr int kWaitMs = 30000;

// Builds the record through normalise_login_user, as a login answer would be, so the tests work on
// normalised fields and not on a hand-filled struct. The default elo of 0 stands for an account
// without a rating.
UserRecord user_named(const std::string& handle, double elo = 0, const std::string& lang = "ja") {
    return normalise_login_user({{"handle_name", handle}, {"elo", elo}, {"language", lang}},
                                get_language());
}

// Logs the user in (the server is unreachable, so the settings synchronisation fails fast).
void log_in(App& app, UserRecord user) {
    // Login goes on after this call returns, so the wait runs the event loop until
    // login_in_progress() turns false. Only then is the board looked for. The helper returns void
    // because the ASSERT macros need that.
    app.on_login_success(std::move(user));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app.login_in_progress(); }, kWaitMs));
    ASSERT_NE(app.go_board, nullptr);
}

using jorvo::testing::LanguageGuard;

// Height is taken first and width from the height: 1040 × 0.78 gives 811, and 811 × 0.6 gives 486.
// The rest is split evenly: (1920 - 486) / 2 = 717 from the left and (1040 - 811) / 2 = 114 from
// the top, fractions dropped. In the 300 pixel area the centred offset would be (300 - 320) / 2 =
// -10, which is held at 0.
TEST(GamePlacementTest, FirstGameWindowOnTheWorkArea) {
    // The example of a 1920×1040 work area with the default ratios.
    EXPECT_EQ(initial_game_placement(0, 0, 1920, 1040, 0.78, 0.6),
              (WindowPlacement{717, 114, 486, 811}));
    // A full-height ratio takes the whole work area height at its top.
    EXPECT_EQ(initial_game_placement(100, 30, 1920, 1040, 1.0, 0.6),
              (WindowPlacement{100 + (1920 - 624) / 2, 30, 624, 1040}));
    // Tiny results are held at 320 pixels; nothing goes left of or above the area.
    EXPECT_EQ(initial_game_placement(0, 0, 300, 300, 0.5, 0.1), (WindowPlacement{0, 0, 320, 320}));

    // The ratios alone would give 486x811 here, as in the placement above, but this text is
    // expected to be larger in both directions, so the two functions are not interchangeable.
    EXPECT_EQ(computed_game_geometry_text(1040, 0.78, 0.6), "728x848");
    // With enough height the ratios apply unchanged: 2000 × 0.78 = 1560, and 1560 × 0.6 = 936.
    EXPECT_EQ(computed_game_geometry_text(2000, 0.78, 0.6), "936x1560");
    // Ratios are kept within 0.1 to 1.0 here.
    EXPECT_EQ(computed_game_geometry_text(2000, 3.0, 5.0), "2000x2000");
}

// The first argument wins when it is a supported language and the second is false. When the second
// is true, or the first is unsupported ("fr") or empty, the third is used.
TEST(LoginRulesTest, LanguageAndPersonaBot) {
    EXPECT_EQ(login_language("en", false, "ja"), "en");
    EXPECT_EQ(login_language("en", true, "ko"), "ko");
    EXPECT_EQ(login_language("fr", false, "zh"), "zh");
    EXPECT_EQ(login_language("", false, "ja"), "ja");

    // A reserved robot handle without the server's mark is an ordinary account.
    EXPECT_FALSE(is_persona_bot_login(user_named("kata")));
    EXPECT_FALSE(is_persona_bot_login(user_named("カタゴロボ")));
    // Begins with the reserved "kata", so a match on the prefix alone would show up here.
    EXPECT_FALSE(is_persona_bot_login(user_named("katana")));
    UserRecord flagged = user_named("someone");
    // The flag decides by itself: the handle is an ordinary one and the login still counts as a
    // persona bot.
    flagged.is_bot = true;
    EXPECT_TRUE(is_persona_bot_login(flagged));
}

TEST(AppShellTest, StartsOnTheLoginWindowAndSwitchesToRegistration) {
    App app;
    ASSERT_TRUE(app.root->isVisible());
    EXPECT_EQ(app.root->windowTitle(), QString::fromUtf8("瑞盤"));
    EXPECT_EQ(app.root->size(), QSize(460, 540));
    // Equal minimum and maximum sizes mean the user cannot resize the login window. After login
    // this no longer holds.
    EXPECT_EQ(app.root->minimumSize(), app.root->maximumSize());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(app.root->x(), (screen.width() - 460) / 2);
    // No menu bar before login: it is made with the user's menus.
    EXPECT_EQ(app._menubar, nullptr);
    EXPECT_EQ(app._current_frame, app._login_frame);
    EXPECT_EQ(app._current_screen, "login");

    // The registration screen is made when it is shown, anew each time.
    EXPECT_EQ(app.register_screen, nullptr);
    app.login_screen->create_account_button->setFocus();
    app.show_register();
    EXPECT_EQ(app._current_frame, app._register_frame);
    ASSERT_NE(app.register_screen, nullptr);
    EXPECT_EQ(app.root->size(),
              QSize(RegisterScreen::DEFAULT_WIDTH, RegisterScreen::DEFAULT_HEIGHT));
    EXPECT_EQ(app._current_screen, "register");
    // Text typed here must not turn up again when the screen is opened a second time.
    app.register_screen->handle_entry->setText("left over");
    RegisterScreen* first = app.register_screen;

    // Runs the button's command directly, without a mouse or key event.
    app.register_screen->back_button->invoke();
    EXPECT_EQ(app._current_frame, app._login_frame);
    EXPECT_EQ(app.root->size(), QSize(460, 540));
    app.show_register();
    // Only the addresses are compared. The old pointer is not dereferenced, as its screen may be
    // gone by now.
    EXPECT_NE(app.register_screen, first);
    EXPECT_EQ(app.register_screen->handle_entry->text(), "");
}

// The size and position are set after login because they are stored under the user's own window
// name, "game_" plus the handle.
TEST(AppShellTest, ClosingTheWindowRunsTheClosingSequence) {
    App app;
    log_in(app, user_named("closer"));
    app.root->resize(650, 700);
    app.root->move(12, 14);
    app.root->close();
    EXPECT_TRUE(app.closed());
    EXPECT_FALSE(app.root->isVisible());
    // A new WindowSettings on the same database reads what was really stored, as width x height +
    // x + y.
    EXPECT_EQ(WindowSettings(app._ws->db_path(), "game_closer").load("geometry"), "650x700+12+14");
}

TEST(AppShellTest, TerminationSignalRunsTheClosingSequence) {
    App app;
    log_in(app, user_named("stopper"));
    app.root->resize(640, 690);
    app.root->move(16, 18);
    // The sound system is running, as in any game (its library would take the signal).
    warm_up_sound();
    // The zero timer fires once run() is turning the event loop, so the signal arrives while the
    // application is running and not before.
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    // Tells the two ways out apart: the fallback timer also ends the loop, and run() could then
    // return 0 as well.
    bool ran_out = false;
    QTimer::singleShot(kWaitMs, [&] {
        ran_out = true;
        QCoreApplication::quit();
    });
    EXPECT_EQ(app.run(), 0);
    EXPECT_FALSE(ran_out) << "the signal did not end the event loop";
    EXPECT_TRUE(app.closed());
    EXPECT_EQ(WindowSettings(app._ws->db_path(), "game_stopper").load("geometry"), "640x690+16+18");
}

TEST(AppShellTest, ReturnMovesOnExceptWhereAWidgetTakesIt) {
    App app;
    app.show_register();
    app.root->activateWindow();
    // A widget has keyboard focus only while its window is active, so without this wait the focus
    // checks below could fail for no fault of the Return handling.
    ASSERT_TRUE(QTest::qWaitForWindowActive(app.root));
    QLineEdit* name = app.register_screen->realname_entry;
    name->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return name->hasFocus(); }, kWaitMs));
    // Return in an entry acts like a step to the next field, here from the real name to the
    // handle.
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(app.register_screen->handle_entry->hasFocus());

    // The drawn buttons run their own command on Return.
    app.register_screen->back_button->setFocus();
    QTest::keyClick(app.register_screen->back_button, Qt::Key_Return);
    EXPECT_EQ(app._current_frame, app._login_frame);
}

TEST(AppShellTest, TitleCarriesUserRankAndTournament) {
    App app;
    // The user is set directly, without a login, since the title texts need neither the game
    // screen nor the settings.
    app.current_user = user_named("hana", 1950);
    app._set_title(app.user_title_text());
    EXPECT_EQ(app.root->windowTitle(), QString::fromUtf8("瑞盤\u3000hana（1級(中)）"));
    // An account made without a rating: its own rank wherever the user is named, "?" without.
    app.current_user = user_named("newcomer", 0);
    EXPECT_EQ(app.user_title_text(), "newcomer（?）");
    // The rating is 0 again, but the record brings its own rank, which is shown in place of "?".
    app.current_user = normalise_login_user(
        {{"handle_name", "host"}, {"elo", 0}, {"rank", "1級"}, {"language", "ja"}}, "ja");
    EXPECT_EQ(app.user_title_text(), "host（1級）");
    EXPECT_EQ(app.own_display_rank(), "1級");
    EXPECT_EQ(app.banner_rank(), "1級");
    app.set_tournament_login({{"name_prefix", "春季"}});
    // Called without a text, the title names the tournament and no longer the user: the prefix
    // "春季" is followed by "トーナメント".
    app._set_title();
    EXPECT_EQ(app.root->windowTitle(), QString::fromUtf8("瑞盤\u3000／\u3000春季トーナメント"));
}

// Three controllers run one after another on the same settings store. The first saves Alice's
// window and speed, the second shows that Bob gets neither, and the third finds Alice's again.
// Each block closes its controller before the next one starts, because the geometry is written on
// closing.
TEST(AppShellTest, LoginOpensTheGameScreenWithThePerUserWindow) {
    const std::string handle = "geo_alice";
    {
        App app;
        log_in(app, user_named(handle, 1950));
        EXPECT_EQ(app._current_frame, app._game_frame);
        EXPECT_EQ(app._current_screen, "game");
        EXPECT_TRUE(app._menubar->isVisible());
        EXPECT_EQ(app.root->windowTitle(), QString::fromUtf8("瑞盤\u3000geo_alice（1級(中)）"));
        EXPECT_EQ(app.last_login_handle(), handle);
        EXPECT_LT(app.root->minimumWidth(), app.root->maximumWidth());
        EXPECT_EQ(app.go_board->black_name_label->text(), "NAME");
        EXPECT_EQ(app.go_board->black_rank_label->text(), "");
        EXPECT_FALSE(app.go_board->btn_score->isEnabled());
        // First visit: centred horizontally on the work area, 0.6 of 0.78 of its height wide and
        // no taller than that (its board may need less height: see the placement test).
        const auto area = get_primary_work_area_rect();
        ASSERT_TRUE(area.has_value());
        // For a work area 1040 high this is 811, and the width below becomes 486. For one 500
        // high, 390 is raised to 400, and the width of 240 to 400 too.
        const int tallest = std::max(400, static_cast<int>(area->height * 0.78));
        EXPECT_EQ(app.root->width(), std::max(400, static_cast<int>(tallest * 0.6)));
        EXPECT_LE(app.root->height(), tallest);
        EXPECT_GE(app.root->height(), app.root->width());
        // The position is the outer corner's, as the settings store keeps it.
        app.root->resize(700, 760);
        app.root->move(30, 40);
        // Stored per user: Bob still sees the default "2" below, and Alice gets "5" back.
        app._change_auto_speed_setting("5");
        app._file_exit();
        EXPECT_TRUE(app.closed());
        EXPECT_FALSE(app.root->isVisible());
    }
    {
        App other;
        log_in(other, user_named("geo_bob"));
        EXPECT_NE(other.root->size(), QSize(700, 760));
        EXPECT_EQ(other.auto_speed(), "2");
        other._on_app_close();
    }
    {
        App again;
        log_in(again, user_named(handle));
        EXPECT_EQ(again.root->size(), QSize(700, 760));
        EXPECT_EQ(again.root->pos(), QPoint(30, 40));
        EXPECT_EQ(again.auto_speed(), "5");
        // Read before this controller closes, so the value is the one the first session left.
        WindowSettings stored(again._ws->db_path(), "game_" + handle);
        EXPECT_EQ(stored.load("geometry"), "700x760+30+40");
        again._on_app_close();
    }
}

TEST(AppShellTest, SettingsMenusStorePerUserChoices) {
    App app;
    log_in(app, user_named("menu_user"));
    const std::string texture_key = "board_texture_menu_user";

    // Choosing the texture already in use stores nothing, so the key stays null until a real
    // change.
    app._change_board_texture(board_texture_type());
    EXPECT_TRUE(app._ws->load(texture_key).is_null());
    app._change_board_texture("light");
    EXPECT_EQ(board_texture_type(), "light");
    EXPECT_EQ(app._ws->load(texture_key), "light");
    app._change_board_texture("dark");
    EXPECT_EQ(app._ws->load(texture_key), "dark");

    // "7" is not among the accepted speeds and is dropped without being stored. "10" is accepted
    // and reaches the board as 10 seconds, 10000 ms.
    app._change_auto_speed_setting("7");
    EXPECT_TRUE(app._ws->load("auto_speed_menu_user").is_null());
    app._change_auto_speed_setting("10");
    EXPECT_EQ(app._ws->load("auto_speed_menu_user"), "10");
    EXPECT_EQ(app.go_board->auto_play_interval_ms(), 10000);

    app._change_byoyomi_voice_setting("off");
    EXPECT_FALSE(app._byoyomi_voice_enabled());
    EXPECT_EQ(app._ws->load("byoyomi_voice_menu_user"), "off");
    app._change_ai_setting("off");
    EXPECT_EQ(app._ws->load("ai_enabled_menu_user"), "off");
    app._on_app_close();
}

// Looks one level deep, through the items of each top menu but not their submenus, and returns
// null when no label matches.
QAction* find_action(QMenuBar* bar, const QString& label) {
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        for (QAction* item : top->menu()->actions()) {
            // A menu text may carry its shortcut after a tab, so only the part before the tab is
            // compared, and it must match exactly.
            if (item->text().section('\t', 0, 0) == label) return item;
        }
    }
    return nullptr;
}

TEST(AppShellTest, GameMenuStatesSurviveALanguageChange) {
    // Declared before the controller, so it is destroyed after it, when nothing of the window is
    // left to use the language.
    LanguageGuard guard;
    App app;
    log_in(app, user_named("menu_states"));
    GoBoard& board = *app.go_board;
    EXPECT_FALSE(app._game_actions.resign->isEnabled());
    EXPECT_FALSE(app._game_actions.pass->isEnabled());
    // The menu offers what the toolbar offers; records only once there is a record list.
    const bool records = app.has_dialog(BoardDialog::Records);
    EXPECT_EQ(app._game_actions.match->isEnabled(), board.btn_game->isEnabled());
    EXPECT_EQ(board.btn_kifu->isEnabled(), records);
    EXPECT_EQ(app._game_actions.kifu->isEnabled(), records);

    // We play Black, who moves first, so resigning and passing are open at once, while resetting
    // and the record list are closed during the game.
    board.setup_network_game(BLACK, 600, 30, 5);
    // The board was changed directly, so the menu has to be brought in line by hand before it is
    // checked.
    app._sync_game_menu_state();
    EXPECT_TRUE(app._game_actions.resign->isEnabled());
    EXPECT_TRUE(app._game_actions.pass->isEnabled());
    EXPECT_FALSE(board.btn_reset->isEnabled());
    EXPECT_FALSE(board.btn_kifu->isEnabled());

    // The labels change with the language, so the item is looked up by its English text, and its
    // enabled state must have carried over.
    app._change_language("en");
    close_message_boxes();
    EXPECT_NE(find_action(app._menubar, "Resign"), nullptr);
    EXPECT_TRUE(app._game_actions.resign->isEnabled());
    EXPECT_EQ(app._game_actions.resign->text(), "Resign");

    board.handle_network_move(3, 3);  // Black's move arrives: White to play
    app._sync_game_menu_state();
    EXPECT_FALSE(app._game_actions.resign->isEnabled());
    EXPECT_FALSE(app._game_actions.pass->isEnabled());

    board.set_robot_katago_init_blocking(true);
    // Gives the turn back to our colour by hand. Otherwise the item would be disabled for the
    // opponent's turn, and the check would say nothing about the blocking.
    board.game.current_player = BLACK;
    app._sync_game_menu_state();
    EXPECT_FALSE(app._game_actions.resign->isEnabled());
    board.set_robot_katago_init_blocking(false);

    // Must undo everything the network game set: mode, moves, clocks, captures and the state of
    // buttons and menu items.
    app._reset_to_initial();
    EXPECT_FALSE(board.net_mode);
    EXPECT_TRUE(board.game.move_history.empty());
    EXPECT_TRUE(board.btn_reset->isEnabled());
    EXPECT_EQ(board.btn_kifu->isEnabled(), records);
    EXPECT_EQ(app._game_actions.kifu->isEnabled(), records);
    EXPECT_FALSE(board.btn_pass->isEnabled());
    EXPECT_EQ(board.black_time_label->text(), "00:00");
    EXPECT_EQ(board.black_cap_label->text(), QString::fromUtf8("↑ 0"));
    EXPECT_FALSE(app._game_actions.resign->isEnabled());
    app._on_app_close();
}

TEST(AppShellTest, OpenedRecordCanBeCountedFromTheMenuAsFromTheToolbar) {
    App app;
    log_in(app, user_named("opener"));
    GoBoard& board = *app.go_board;
    // With no game on the board there is nothing to count, so the change seen after opening the
    // record comes from the record itself.
    ASSERT_FALSE(app._game_actions.score->isEnabled());
    ASSERT_TRUE(app._open_sgf_file(std::filesystem::path(JORVO_SHARED_DATA_DIR) /
                                   "sgf/real/yenw-0002.sgf"));
    EXPECT_TRUE(board.btn_score->isEnabled());
    EXPECT_TRUE(app._game_actions.score->isEnabled());
    const bool records = app.has_dialog(BoardDialog::Records);
    EXPECT_EQ(board.btn_kifu->isEnabled(), records);
    EXPECT_EQ(app._game_actions.kifu->isEnabled(), records);
    app._on_app_close();
}

TEST(AppShellTest, HelpWindowsShowTheirFixedTexts) {
    App app;
    log_in(app, user_named("helper"));
    app._show_howto();
    app._show_about();
    QStringList texts;
    // Both help windows are open at the same time, so the texts of all visible windows except the
    // main one are gathered and searched together. The list is a copy, so closing windows inside
    // the loop does not disturb it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w == app.root) continue;
        texts << w->windowTitle();
        for (QLabel* label : w->findChildren<QLabel*>()) texts << label->text();
        w->close();
    }
    const QString all = texts.join("\n");
    EXPECT_TRUE(all.contains(QString::fromUtf8("遊び方")));
    EXPECT_TRUE(all.contains(QString::fromUtf8("1. ログインしてください。")));
    EXPECT_TRUE(all.contains("1.2.633"));
    EXPECT_TRUE(all.contains("20260812"));
    app._on_app_close();
}

}  // namespace
}  // namespace jorvo
