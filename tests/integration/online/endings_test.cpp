// Games that end before two passes: the peer's offer taken in the App's offers dialog and a
// resignation of either side, and a time-out on the server's clock. Each end leaves the App's
// record and the new rating on the server.

#include <QPushButton>
#include <QTest>

#include "core/ratings.h"
#include "core/result_text.h"
#include "core/sgf.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

// The record the App sent is the only one the server keeps of the account, with that result and
// the game's moves.
void expect_record(const std::string& handle, const std::string& result, const MoveHistory& moves) {
    const auto records = wait_for_records(handle, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the game";
    EXPECT_EQ(records[0].result, result);
    const SgfRecord sgf = _parse_sgf_text(record_sgf(handle, records[0].game_id));
    MoveHistory stones;
    for (const MoveRecord& m : moves) {
        if (m.action != MoveAction::Resign) stones.push_back(m);
    }
    EXPECT_EQ(sgf.moves, stones);
}

TEST_F(OnlineTest, PeerOffersTheAppAcceptsInItsOffersDialogAndThePeerResigns) {
    const std::string me = fresh_handle("ada");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("bert"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(300, 20, 3, 5.5)));
    // The game has the peer's terms, not the App's own defaults.
    EXPECT_EQ(board()._komi, 5.5);
    ASSERT_TRUE(board().timer_black.has_value());
    const ClockState start = clock_state(*board().timer_black);
    EXPECT_LE(start.remaining, 300);
    EXPECT_GT(start.remaining, 250);
    EXPECT_EQ(start.byo_periods_left, 3);
    EXPECT_EQ(app->_current_offer_dialog, nullptr) << "the offers dialog stayed open";

    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{2, 2}, {2, 3}}, {{16, 16}, {16, 15}}));
    const int colour = *board().my_color;
    peer.send(cloud::resign());
    const QString message = board_message();
    EXPECT_TRUE(message.contains(QString::fromStdString(peer.handle()))) << message.toStdString();
    EXPECT_TRUE(board().game.game_over);
    ASSERT_NO_FATAL_FAILURE(
        expect_record(me, resignation_result_text(colour), board().game.move_history));

    ASSERT_NO_FATAL_FAILURE(press_board_message_ok());
    const int new_elo = calculate_elo_update(1500, 1500, 1.0);
    EXPECT_TRUE(app_rating_becomes(new_elo)) << app->current_user->elo_rating;
    EXPECT_TRUE(server_rating_becomes(me, new_elo));
}

TEST_F(OnlineTest, AppResignsThroughTheBoardsQuestion) {
    const std::string me = fresh_handle("cleo");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("dan"), 1500);
    ASSERT_NO_FATAL_FAILURE(app_offers(peer, "5分", "30秒", "3回"));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{9, 9}}, {{3, 3}}));
    // The question is there on the user's own turn only.
    if (!app_to_move()) {
        ASSERT_NO_FATAL_FAILURE(peer_plays(peer, {3, 4}));
    }
    const int colour = *board().my_color;

    QTest::mouseClick(board().btn_resign, Qt::LeftButton);
    ASSERT_TRUE(board().resign_confirm_visible());
    auto* yes = board().canvas->findChild<QPushButton*>("resignYes");
    ASSERT_NE(yes, nullptr);
    QTest::mouseClick(yes, Qt::LeftButton);
    const auto heard = await(peer, "resign");
    ASSERT_TRUE(heard) << "the peer never heard the resignation";
    EXPECT_EQ(heard->value("from", ""), me);
    EXPECT_TRUE(board().game.game_over);

    const int winner = colour == BLACK ? WHITE : BLACK;
    ASSERT_NO_FATAL_FAILURE(
        expect_record(me, resignation_result_text(winner), board().game.move_history));
    const int new_elo = calculate_elo_update(1500, 1500, 0.0);
    EXPECT_TRUE(app_rating_becomes(new_elo)) << app->current_user->elo_rating;
    EXPECT_TRUE(server_rating_becomes(me, new_elo));
}

TEST_F(OnlineTest, TheServersClockEndsTheGameOnTime) {
    const std::string me = fresh_handle("edna");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("finn"), 1500);
    // No main time and one period of a few seconds: Black plays at once, White never does.
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(0, 10, 1)));
    const int colour = *board().my_color;
    if (colour == BLACK) {
        ASSERT_NO_FATAL_FAILURE(app_plays(peer, {3, 3}));
    } else {
        ASSERT_NO_FATAL_FAILURE(peer_plays(peer, {3, 3}));
    }

    const auto timeout = await(peer, "timeout");
    ASSERT_TRUE(timeout) << "the server's clock never ran out";
    EXPECT_EQ(timeout->value("player", ""), "white");
    const QString message = board_message();
    EXPECT_TRUE(board().game.game_over);
    EXPECT_FALSE(board()._timer_running);
    if (colour == WHITE) {
        EXPECT_TRUE(message.contains(QString::fromUtf8("あなたの負け"))) << message.toStdString();
    } else {
        EXPECT_TRUE(message.contains(QString::fromStdString(peer.handle())))
            << message.toStdString();
    }
    ASSERT_NO_FATAL_FAILURE(
        expect_record(me, timeout_result_text(BLACK), board().game.move_history));

    ASSERT_NO_FATAL_FAILURE(press_board_message_ok());
    const int new_elo = calculate_elo_update(1500, 1500, colour == BLACK ? 1.0 : 0.0);
    EXPECT_TRUE(app_rating_becomes(new_elo)) << app->current_user->elo_rating;
    EXPECT_TRUE(server_rating_becomes(me, new_elo));
}

}  // namespace
}  // namespace jorvo::online
