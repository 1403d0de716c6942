// The App's own connection goes mid-game: it keeps the game on the board while it reconnects and
// takes the server's account of it when it is back; a client started anew gets the game back
// after its login. Either way the game is played to its end afterwards.

#include <QTest>
#include <algorithm>

#include "base/lang.h"
#include "board_fixture.h"
#include "core/ratings.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

int remaining_of(const std::optional<GameClock>& clock) {
    return clock ? clock_state(*clock).remaining : -1;
}

// The peer resigns; the App's record of the whole game reaches the server, and the App's new
// rating (both were rated 1500) once its user has seen the result.
void peer_resigns_and_app_records(test::TestClient& peer, GoBoard& board, const std::string& handle,
                                  App& app) {
    const std::size_t stones = board.game.move_history.size();
    peer.send(cloud::resign());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return board.game.game_over && board._overlay_visible; }, kWaitMs))
        << "the resignation never reached the App";
    const auto records = wait_for_records(handle, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the game";
    EXPECT_EQ(_parse_sgf_text(record_sgf(handle, records[0].game_id)).moves.size(), stones);
    jorvo::test::click_message_box_ok(board);
    const int new_elo = calculate_elo_update(1500, 1500, 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.current_user->elo_rating == new_elo; }, kWaitMs))
        << app.current_user->elo_rating;
    EXPECT_TRUE(server_rating_becomes(handle, new_elo));
}

TEST_F(OnlineTest, ACutConnectionKeepsTheGameAndTheServerGivesItBack) {
    const std::string me = fresh_handle("nora");
    make_account(me, 1500);
    // Its connection comes back a few seconds after a loss: time for the peer to play meanwhile.
    open_app(me, std::chrono::milliseconds(3000));
    test::TestClient& peer = open_headless(fresh_handle("otto"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{3, 3}, {3, 4}}, {{15, 15}, {15, 14}}));
    if (app_to_move()) {
        ASSERT_NO_FATAL_FAILURE(app_plays(peer, {3, 5}));
    }
    const int colour = *board().my_color;
    const MoveHistory before = board().game.move_history;

    ASSERT_GE(forwarder->drop_all(), 1) << "the App had no connection to cut";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board()._robot_katago_init_blocked() &&
                   canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG)
                       .contains(QString::fromStdString(L("net_reconnecting")));
        },
        kWaitMs))
        << "no sign of the lost connection";
    EXPECT_TRUE(board().net_mode) << "the game ended with the connection";
    EXPECT_EQ(board().game.move_history, before);
    // The peer plays while the App is away; the App learns of it only from the game it gets
    // back.
    ASSERT_TRUE(await(peer, "opponent_disconnected")) << "the server did not see the App go";
    peer.send(cloud::move(15, 13));

    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->cloud_connected() && !board()._robot_katago_init_blocked(); }, kWaitMs))
        << "the App did not come back: "
        << canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG).toStdString();
    EXPECT_TRUE(canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG).isEmpty());
    EXPECT_EQ(canvas_texts(board(), TEMP_OVERLAY_TAG), QString::fromStdString(L("net_resumed")));
    EXPECT_TRUE(board().net_mode);
    EXPECT_EQ(*board().my_color, colour);
    ASSERT_EQ(board().game.move_history.size(), before.size() + 1)
        << "the stone played meanwhile is missing";
    EXPECT_TRUE(std::equal(before.begin(), before.end(), board().game.move_history.begin()));
    EXPECT_EQ(board().game.move_history.back().x, 15);
    EXPECT_EQ(board().game.move_history.back().y, 13);
    ASSERT_TRUE(await(peer, "opponent_reconnected"));

    // Moves flow both ways again.
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{3, 6}}, {{15, 12}}));
    ASSERT_NO_FATAL_FAILURE(peer_resigns_and_app_records(peer, board(), me, *app));
}

TEST_F(OnlineTest, ANewClientProcessGetsTheRunningGameBackAfterItsLogin) {
    const std::string me = fresh_handle("pia");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("quin"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{2, 2}, {2, 3}}, {{16, 16}, {16, 15}}));
    const int colour = *board().my_color;
    // Some of the App's own time goes before it leaves, so its clock is not a fresh one.
    if (!app_to_move()) {
        ASSERT_NO_FATAL_FAILURE(peer_plays(peer, {16, 14}));
    }
    const MoveHistory at_leaving = board().game.move_history;
    auto& own_clock = colour == BLACK ? board().timer_black : board().timer_white;
    ASSERT_TRUE(QTest::qWaitFor([&] { return remaining_of(own_clock) <= 597; }, kWaitMs));

    close_app();
    ASSERT_TRUE(await(peer, "opponent_disconnected")) << "the server did not see the App go";

    open_app(me);
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs))
        << "the game did not come back after the login";
    EXPECT_EQ(*board().my_color, colour);
    EXPECT_EQ(board().game.move_history, at_leaving);
    EXPECT_EQ(colour == BLACK ? board().white_name : board().black_name, peer.handle());
    EXPECT_LE(remaining_of(colour == BLACK ? board().timer_black : board().timer_white), 597)
        << "the clock started afresh";
    EXPECT_TRUE(app_to_move());
    ASSERT_TRUE(await(peer, "opponent_reconnected"));

    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{2, 5}}, {{16, 13}}));
    ASSERT_NO_FATAL_FAILURE(peer_resigns_and_app_records(peer, board(), me, *app));
}

}  // namespace
}  // namespace jorvo::online
