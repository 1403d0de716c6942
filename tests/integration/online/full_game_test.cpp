// A whole game between the App and a headless player: the App offers through its match dialog,
// the game runs on the server's clocks to two passes, the referee counts it, the record reaches
// the server and the new rating the server, the board and the title.

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QTest>
#include <functional>

#include "core/ratings.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "engine/referee_score.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/effects/promotion_popup.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

int remaining_of(const std::optional<GameClock>& clock) {
    return clock ? clock_state(*clock).remaining : -1;
}

TEST_F(OnlineTest, AppOffersAndTheGameEndsByPassesCountedRecordedAndRated) {
    // A win lifts 1790 (3級) against an equal opponent into 2級: a promotion.
    const std::string me = fresh_handle("olivia");
    make_account(me, 1790);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("peter"), 1790);
    ASSERT_NO_FATAL_FAILURE(app_offers(peer, "1分", "30秒", "1回", 1790));

    const int colour = *board().my_color;
    const std::string& my_name = colour == BLACK ? board().black_name : board().white_name;
    const std::string& their_name = colour == BLACK ? board().white_name : board().black_name;
    EXPECT_EQ(my_name, me);
    EXPECT_EQ(their_name, peer.handle());
    EXPECT_NE(app->root->windowTitle().toStdString().find(peer.handle()), std::string::npos);
    // The App's own number has drifted (a game it never heard rated): the server's counts.
    app->current_user->elo_rating = 1700;

    // The App walls off a corner in which the peer's one stone cannot live; the peer's other
    // stones lie along the far edge. A count that sees the dead stone gives the App the corner
    // and the game, whichever colour it has; a plain area count would leave the corner to
    // nobody.
    ASSERT_NO_FATAL_FAILURE(play_stones(
        peer, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}},
        {{1, 1}, {10, 18}, {11, 18}, {12, 18}, {13, 18}, {14, 18}, {15, 18}, {16, 18}, {17, 18}}));
    // The board only shows time: the clock of the side to move runs down by the server's
    // snapshots.
    const auto& mover_clock =
        board().game.current_player == BLACK ? board().timer_black : board().timer_white;
    EXPECT_TRUE(QTest::qWaitFor([&] { return remaining_of(mover_clock) <= 58; }, kWaitMs))
        << "the server's clock never reached the board (still " << remaining_of(mover_clock)
        << " s)";

    // Two passes, each side in turn.
    for (int pass = 0; pass < 2; ++pass) {
        if (app_to_move()) {
            QTest::mouseClick(board().btn_pass, Qt::LeftButton);
            ASSERT_TRUE(await(peer, "pass")) << "the peer never heard the App's pass";
        } else {
            const std::size_t before = board().game.move_history.size();
            peer.send(cloud::pass());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return board().game.move_history.size() == before + 1; }, kWaitMs));
        }
    }
    EXPECT_TRUE(board().game.game_over);
    ASSERT_TRUE(await(peer, "game_end")) << "the server did not end the game after two passes";

    const QString shown = board_message();
    const MoveHistory moves = board().game.move_history;
    // The count is the referee's (the engine beside the server), not the board's own area count,
    // which would have given something else here.
    const std::optional<CountResult> referee = server_referee_score(
        moves, board()._komi, board()._rules, BOARD_SIZE, 60, shared_server->base_url());
    ASSERT_TRUE(referee) << "the referee gave no count";
    const std::string referee_text = referee->winner + "の" + referee->result_text;
    EXPECT_TRUE(shown.contains(QString::fromStdString(referee_text)))
        << shown.toStdString() << " | referee: " << referee_text;
    const CountResult local = simple_area_count(board().game.board(), board()._komi, false);
    EXPECT_FALSE(shown.contains(QString::fromStdString(local.winner + "の" + local.result_text)))
        << shown.toStdString();
    ASSERT_EQ(referee->winner, colour == BLACK ? "黒" : "白") << "the App was meant to win";

    // The record the App sent is the server's now, with every move of the game.
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the game";
    EXPECT_EQ(records[0].result, referee->winner + referee->result_text);
    const std::string sgf = record_sgf(me, records[0].game_id);
    ASSERT_FALSE(sgf.empty());
    EXPECT_EQ(_parse_sgf_text(sgf).moves, moves);

    // The server tells each player the rating it stored, once it is stored.
    const double old_elo = 1790;
    const int peer_elo = calculate_elo_update(old_elo, 1790, 0.0);
    const std::optional<Json> told = await(peer, "rating_update");
    ASSERT_TRUE(told) << "the server never told the loser its rating";
    const std::optional<cloud::StoredRating> peer_rating = cloud::read_rating_update(*told);
    ASSERT_TRUE(peer_rating);
    EXPECT_EQ(peer_rating->elo, peer_elo);
    EXPECT_EQ(peer_rating->old_elo, old_elo);
    EXPECT_EQ(peer_rating->outcome, "loss");
    EXPECT_EQ(peer_rating->opponent, me);
    EXPECT_EQ(server_rating(peer.handle()), peer_elo) << "told before it was stored";

    // The App shows the server's number once the user has seen the result, not its own count
    // from the drifted 1700.
    const int new_elo = calculate_elo_update(old_elo, 1790, 1.0);
    ASSERT_NE(calculate_elo_update(1700, 1790, 1.0), new_elo);
    EXPECT_EQ(app->current_user->elo_rating, 1700) << "shown before the result was seen";
    ASSERT_NO_FATAL_FAILURE(press_board_message_ok());
    EXPECT_TRUE(app_rating_becomes(new_elo)) << app->current_user->elo_rating;
    EXPECT_TRUE(server_rating_becomes(me, new_elo))
        << "the server holds " << server_rating(me).value_or(-1) << ", not " << new_elo;
    const std::string new_rank = elo_to_display_rank(new_elo, "ja");
    QLabel* my_rank = colour == BLACK ? board().black_rank_label : board().white_rank_label;
    EXPECT_EQ(my_rank->text().toStdString(), new_rank);
    EXPECT_NE(app->root->windowTitle().toStdString().find(new_rank), std::string::npos)
        << app->root->windowTitle().toStdString();
    ASSERT_NE(app->_promotion_popup, nullptr) << "no promotion popup for 3級 → 2級";
    EXPECT_TRUE(app->_promotion_popup->isVisible());
}

TEST_F(OnlineTest, TheMatchButtonDuringAGameLeavesTheGameOnTheBoard) {
    const std::string me = fresh_handle("rosa");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("sven"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{3, 3}, {3, 4}}, {{15, 15}, {15, 14}}));
    const MoveHistory before = board().game.move_history;

    for (auto open :
         {std::function<void()>([&] { QTest::mouseClick(board().btn_game, Qt::LeftButton); }),
          std::function<void()>([&] { app->_game_actions.match->trigger(); })}) {
        open();
        EXPECT_EQ(app->_current_match_dialog, nullptr) << "a new offer while playing";
        EXPECT_TRUE(board().net_mode);
        EXPECT_EQ(board().game.move_history, before) << "the running game was wiped";
    }
    // And it is still played on from there.
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{3, 5}}, {{15, 13}}));
}

}  // namespace
}  // namespace jorvo::online
