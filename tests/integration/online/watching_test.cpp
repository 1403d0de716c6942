// Watching a game of two headless players from the App: the list of running games, joining one
// mid-game with every earlier stone and pass, the moves, clocks and win rates that follow, and
// the ends — a resignation, two passes counted by the referee, and the Watch button.

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <fstream>

#include "base/lang.h"
#include "core/go_game.h"
#include "engine/referee_score.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/offer_table.h"
#include "ui/dialogs/watch_list_dialog.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

// Two headless players in a game of their own, and the game as its players see it.
struct HeadlessGame {
    test::TestClient* black = nullptr;
    test::TestClient* white = nullptr;
    GoGame game;
    Json last_clk;  // the clocks of the last move, as the server sent them

    // The side to move plays `point`; the opponent hears it.
    void play(Point point) {
        test::TestClient& mover = game.current_player == BLACK ? *black : *white;
        test::TestClient& other = game.current_player == BLACK ? *white : *black;
        ASSERT_TRUE(game.place_stone(point.x, point.y).ok);
        mover.send(cloud::move(point.x, point.y));
        const auto heard = await(other, "move", [&](const Json& m) {
            return m.value("x", -1) == point.x && m.value("y", -1) == point.y;
        });
        ASSERT_TRUE(heard) << other.handle() << " never got (" << point.x << ", " << point.y << ")";
        last_clk = heard->value("clk", Json::object());
    }
    void pass() {
        test::TestClient& mover = game.current_player == BLACK ? *black : *white;
        test::TestClient& other = game.current_player == BLACK ? *white : *black;
        game.pass_turn();
        mover.send(cloud::pass());
        ASSERT_TRUE(await(other, "pass")) << other.handle() << " never heard the pass";
    }
};

// The first offers, the second accepts; started before the App logs in, so that it never sees
// the offer.
void start_headless_game(test::TestClient& offerer, test::TestClient& accepter, HeadlessGame& out) {
    Json offer = byoyomi_terms(600, 30, 3, 6.5);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    offerer.send(offer);
    ASSERT_TRUE(await(accepter, "match_offer",
                      [&](const Json& m) { return m.value("from", "") == offerer.handle(); }));
    accepter.send(cloud::match_accept(offerer.handle(), "1級", 1500));
    const auto accepted = await(offerer, "match_accepted");
    ASSERT_TRUE(accepted && await(accepter, "match_started")) << "the game did not start";
    const bool offerer_black = accepted->value("your_color", "") == "black";
    out.black = offerer_black ? &offerer : &accepter;
    out.white = offerer_black ? &accepter : &offerer;
}

std::optional<int> remaining(const Json& clk, const char* side) {
    const auto state = cloud::read_clock_snapshot({{"clk", clk}});
    const auto& s = std::string(side) == "b" ? state.b : state.w;
    return s ? s->remaining : std::nullopt;
}

class WatchingTest : public OnlineTest {
  protected:
    void TearDown() override {
        set_server_config("grace_sec", 60);
        OnlineTest::TearDown();
    }

    // Opens the list from the Watch button and waits until it shows the game of `black`.
    SpectatorDialog& open_list_showing(const std::string& black) {
        QTest::mouseClick(board().btn_spectate, Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->_spectator_dialog != nullptr; }, kWaitMs))
            << "the Watch button opened no list";
        SpectatorDialog& dialog = *app->_spectator_dialog;
        EXPECT_TRUE(QTest::qWaitFor([&] { return row_of(dialog, black) >= 0; }, kWaitMs))
            << "the list never showed the game of " << black;
        return dialog;
    }
    static int row_of(const SpectatorDialog& dialog, const std::string& black) {
        const auto& view = dialog.list().view();
        for (std::size_t i = 0; i < view.size(); ++i) {
            if (view[i].black == black) return static_cast<int>(i);
        }
        return -1;
    }
    // Chooses the game's row with a click and opens it with the Open button.
    void watch_from_list(SpectatorDialog& dialog, const std::string& black) {
        const int row = row_of(dialog, black);
        ASSERT_GE(row, 0);
        const QRect cell = dialog.table->visualItemRect(dialog.table->item(row, 1));
        QTest::mouseClick(dialog.table->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseClick(dialog.open_button, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return board()._spectating; }, kWaitMs))
            << "watching never started";
    }
    // The text of the result the board shows over the position.
    QString board_overlay_text() {
        auto* button = board().canvas->findChild<QPushButton*>("boardOverlayButton");
        return button ? button->text() : QString();
    }
    bool board_has_moves_of(const GoGame& game) {
        return QTest::qWaitFor([&] { return board().game.move_history == game.move_history; },
                               kWaitMs);
    }
    // Lines of the server's log that say the App stopped watching a game.
    bool server_says_app_stopped_watching() {
        const std::string said = app_handle + " stops watching game";
        return QTest::qWaitFor(
            [&] {
                std::ifstream in(shared_server->data_dir() / "logs" / "jorvo_server.log");
                for (std::string line; std::getline(in, line);) {
                    if (line.find(said) != std::string::npos) return true;
                }
                QTest::qWait(100);
                return false;
            },
            kWaitMs);
    }
};

TEST_F(WatchingTest, AppWatchesAGameFromTheListMidGameToItsResignation) {
    test::TestClient& alice = open_headless(fresh_handle("walice"), 1700);
    test::TestClient& bob = open_headless(fresh_handle("wbob"), 1400);
    test::TestClient& carol = open_headless(fresh_handle("wcarol"), 1500);
    test::TestClient& dave = open_headless(fresh_handle("wdave"), 1500);
    HeadlessGame first;
    HeadlessGame second;
    ASSERT_NO_FATAL_FAILURE(start_headless_game(alice, bob, first));
    ASSERT_NO_FATAL_FAILURE(start_headless_game(carol, dave, second));
    // Before the App watches: stones, a capture and a pass.
    for (const Point p : std::vector<Point>{
             {3, 3}, {4, 3}, {15, 15}, {3, 2}, {16, 3}, {2, 3}, {15, 3}, {3, 4}}) {  // the last
                                                                                     // takes (3, 3)
        ASSERT_NO_FATAL_FAILURE(first.play(p));
    }
    ASSERT_EQ(first.game.board()[3][3], EMPTY) << "the fixture meant a capture";
    ASSERT_NO_FATAL_FAILURE(first.pass());
    ASSERT_NO_FATAL_FAILURE(second.play({9, 9}));

    const std::string me = fresh_handle("watcher");
    make_account(me, 1500);
    open_app(me);
    SpectatorDialog& dialog = open_list_showing(first.black->handle());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return row_of(dialog, second.black->handle()) >= 0; }, kWaitMs));
    const int row = row_of(dialog, first.black->handle());
    const QString black_cell = dialog.table->item(row, 1)->text();
    EXPECT_TRUE(black_cell.startsWith(QString::fromStdString(first.black->handle() + "（")))
        << black_cell.toStdString() << ": the player with the rank";
    EXPECT_TRUE(dialog.table->item(row, 2)->text().contains("（"));
    EXPECT_EQ(dialog.table->item(row, 5)->text(), QString::number(first.game.move_history.size()));
    ASSERT_NO_FATAL_FAILURE(watch_from_list(dialog, first.black->handle()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->_spectator_dialog == nullptr; }, kWaitMs))
        << "the list stays open after a game was opened";

    // Every earlier stone and pass, the capture, and White to move after Black's pass.
    ASSERT_TRUE(board_has_moves_of(first.game));
    EXPECT_EQ(board().game.board(), first.game.board());
    EXPECT_EQ(board().game.current_player, WHITE);
    EXPECT_EQ(board().black_name, first.black->handle());
    EXPECT_EQ(board().white_name, first.white->handle());
    EXPECT_FALSE(board().black_rank_label->text().isEmpty());
    EXPECT_FALSE(board().white_rank_label->text().isEmpty());
    EXPECT_EQ(board().btn_spectate->text().toStdString(), L("btn_spectate_stop"));
    EXPECT_TRUE(board().btn_spectate->isEnabled());
    ASSERT_TRUE(board().timer_black && board().timer_white);
    EXPECT_NE(board().black_time_label->text(), "00:00");

    // The game goes on: every later move and both clocks as the server keeps them.
    for (const Point p : std::vector<Point>{{16, 16}, {10, 10}, {16, 15}}) {
        ASSERT_NO_FATAL_FAILURE(first.play(p));
    }
    ASSERT_TRUE(board_has_moves_of(first.game));
    for (const char* side : {"b", "w"}) {
        const auto server = remaining(first.last_clk, side);
        ASSERT_TRUE(server) << side;
        const auto& timer = std::string(side) == "b" ? board().timer_black : board().timer_white;
        const int shown = clock_state(*timer).remaining;
        // A clock snapshot of the next second may have come after the move.
        EXPECT_LE(std::abs(shown - *server), 2) << side << ": " << shown << " against " << *server;
    }
    EXPECT_FALSE(board().game.game_over);

    // The server's win rates reach the board as they are computed.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return board().black_winrate_label->text().endsWith("%") &&
                   board().white_winrate_label->text().endsWith("%");
        },
        kWaitMs))
        << "no win rates: '" << board().black_winrate_label->text().toStdString() << "'";
    ASSERT_TRUE(app->_spec_form_black && app->_spec_form_white);
    EXPECT_NEAR(*app->_spec_form_black + *app->_spec_form_white, 100.0, 0.11);

    // White resigns: the board says so, keeps the position and watching is over.
    first.white->send(cloud::resign());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board()._spectating; }, kWaitMs));
    EXPECT_EQ(board_overlay_text(), QString::fromUtf8("白の投了"));
    EXPECT_EQ(board().game.board(), first.game.board());
    EXPECT_FALSE(app->_spectating);
    EXPECT_FALSE(board().net_mode);
    EXPECT_EQ(board().btn_spectate->text().toStdString(), L("btn_spectate"));
    EXPECT_EQ(app->_busy_told, std::optional<bool>(false)) << "the user is free again";

    second.black->send(cloud::resign());
}

TEST_F(WatchingTest, TheWatchButtonStopsWatchingAndTwoPassesAreCountedByTheReferee) {
    test::TestClient& erin = open_headless(fresh_handle("werin"), 1500);
    test::TestClient& fred = open_headless(fresh_handle("wfred"), 1500);
    HeadlessGame game;
    ASSERT_NO_FATAL_FAILURE(start_headless_game(erin, fred, game));
    // Black walls off a corner in which White's one stone cannot live.
    const std::vector<Point> black = {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4},
                                      {4, 3}, {4, 2}, {4, 1}, {4, 0}};
    const std::vector<Point> white = {{1, 1},   {10, 18}, {11, 18}, {12, 18}, {13, 18},
                                      {14, 18}, {15, 18}, {16, 18}, {17, 18}};
    for (std::size_t i = 0; i < 4; ++i) {
        ASSERT_NO_FATAL_FAILURE(game.play(black[i]));
        ASSERT_NO_FATAL_FAILURE(game.play(white[i]));
    }

    const std::string me = fresh_handle("stopper");
    make_account(me, 1500);
    open_app(me);
    ASSERT_NO_FATAL_FAILURE(
        watch_from_list(open_list_showing(game.black->handle()), game.black->handle()));
    ASSERT_TRUE(board_has_moves_of(game.game));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return app->_busy_told == std::optional<bool>(true); }, kWaitMs))
        << "a watcher is busy for challenges";

    // The Watch button ends watching at once; the stones stay and the clocks are cleared.
    QTest::mouseClick(board().btn_spectate, Qt::LeftButton);
    EXPECT_FALSE(board()._spectating);
    EXPECT_FALSE(app->_spectating);
    EXPECT_EQ(board().black_time_label->text(), "00:00");
    EXPECT_EQ(board().white_time_label->text(), "00:00");
    EXPECT_EQ(board().game.move_history, game.game.move_history);
    EXPECT_TRUE(server_says_app_stopped_watching()) << "spectate_leave never reached the server";
    EXPECT_TRUE(!app->_spectator_dialog || app->_spectator_dialog->closed())
        << "stopping opens no list";

    // Watched again, the game ends by two passes; the referee's count shows on the board.
    ASSERT_NO_FATAL_FAILURE(
        watch_from_list(open_list_showing(game.black->handle()), game.black->handle()));
    for (std::size_t i = 4; i < black.size(); ++i) {
        ASSERT_NO_FATAL_FAILURE(game.play(black[i]));
        ASSERT_NO_FATAL_FAILURE(game.play(white[i]));
    }
    ASSERT_NO_FATAL_FAILURE(game.pass());
    ASSERT_NO_FATAL_FAILURE(game.pass());
    ASSERT_TRUE(board_has_moves_of(game.game));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().board_overlay_visible(); }, kWaitMs))
        << "the count never showed";
    EXPECT_FALSE(board()._spectating);
    const std::optional<CountResult> referee =
        server_referee_score(game.game.move_history, board()._komi, board()._rules, BOARD_SIZE, 60,
                             shared_server->base_url());
    ASSERT_TRUE(referee) << "the referee gave no count";
    EXPECT_EQ(referee->winner, "黒");
    const QString shown = board_overlay_text();
    EXPECT_TRUE(
        shown.contains(QString::fromStdString(referee->winner + "の" + referee->result_text)))
        << shown.toStdString();
    EXPECT_FALSE(board()._overlay_visible) << "a watcher's count is no result box of the user's";
}

TEST_F(WatchingTest, APlayerWhoStaysAwayLosesTheWatchedGameByDisconnection) {
    set_server_config("grace_sec", 2);
    test::TestClient& gina = open_headless(fresh_handle("wgina"), 1500);
    test::TestClient& hugo = open_headless(fresh_handle("whugo"), 1500);
    HeadlessGame game;
    ASSERT_NO_FATAL_FAILURE(start_headless_game(gina, hugo, game));
    ASSERT_NO_FATAL_FAILURE(game.play({3, 3}));
    ASSERT_NO_FATAL_FAILURE(game.play({15, 15}));

    const std::string me = fresh_handle("patient");
    make_account(me, 1500);
    open_app(me);
    ASSERT_NO_FATAL_FAILURE(
        watch_from_list(open_list_showing(game.black->handle()), game.black->handle()));
    ASSERT_TRUE(board_has_moves_of(game.game));
    game.white->disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board()._spectating; }, kWaitMs))
        << "the game did not end for the watcher";
    EXPECT_EQ(board_overlay_text(), QString::fromUtf8("白の接続切れ負け"));
    EXPECT_EQ(board().game.move_history, game.game.move_history);
}

}  // namespace
}  // namespace jorvo::online
