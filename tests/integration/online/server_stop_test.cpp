// The server that runs the App's game stops and is started again on the same data (one process
// of a service sharing a Redis, alone in it): the App shows that it is reconnecting, gets the
// game back once the server is up, and the game goes on to its record and rating.

#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "base/lang.h"
#include "board_fixture.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "redis_test_server.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

// The App and the headless players reach a server of this test's own, started as one process
// of a service, for the length of the test.
class ServerStopTest : public OnlineTest {
  protected:
    void SetUp() override {
        auto& redis = test::RedisTestServer::shared();
        ASSERT_TRUE(redis.ready()) << "Redis could not be started: " << redis.problem();
        redis_url_ = redis.fresh_url();
        std::ofstream(own_.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        ASSERT_TRUE(own_.start({"--redis", redis_url_}));
        saved_ = shared_server;
        shared_server = &own_;
        forwarder->retarget(own_.port());
    }
    void TearDown() override {
        OnlineTest::TearDown();
        forwarder->retarget(saved_->port());
        forwarder->drop_all();
        shared_server = saved_;
    }

    std::string redis_url_;
    test::ServerProcess own_;
    test::ServerProcess* saved_ = nullptr;
};

TEST_F(ServerStopTest, TheGameGoesOnWhenItsServerIsStartedAgain) {
    const std::string me = fresh_handle("ines");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("otto"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{4, 4}}, {{14, 14}}));
    ASSERT_TRUE(board().net_mode);
    const int colour = *board().my_color;
    const MoveHistory before = board().game.move_history;

    // The server stops: the App keeps the game and says it is reconnecting, as after a drop.
    EXPECT_EQ(own_.stop(), 0);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return board()._robot_katago_init_blocked() &&
                   canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG)
                       .contains(QString::fromStdString(L("net_reconnecting")));
        },
        kWaitMs))
        << "no sign of the lost server";
    EXPECT_TRUE(board().net_mode) << "the game ended with the server";
    EXPECT_FALSE(peer.holds("game_aborted"));

    // Started again on the same data: both get the game back and it goes on.
    ASSERT_TRUE(own_.start({"--redis", redis_url_}));
    forwarder->retarget(own_.port());
    test::TestClient& back = reopen_headless(peer);
    ASSERT_TRUE(await(back, "game_resume")) << "the peer did not get the game back";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->cloud_connected() && !board()._robot_katago_init_blocked(); }, kWaitMs))
        << "the App did not get its game back: "
        << canvas_texts(board(), ENGINE_INIT_OVERLAY_TAG).toStdString();
    EXPECT_EQ(canvas_texts(board(), TEMP_OVERLAY_TAG), QString::fromStdString(L("net_resumed")));
    EXPECT_TRUE(board().net_mode);
    EXPECT_EQ(*board().my_color, colour);
    EXPECT_EQ(board().game.move_history, before);
    ASSERT_NO_FATAL_FAILURE(play_stones(back, {{4, 5}}, {{14, 13}}));

    // The peer resigns: the App's record of the whole game is kept and the App rated.
    const std::size_t stones = board().game.move_history.size();
    back.send(net::cloud::resign());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over && board()._overlay_visible; },
                                kWaitMs))
        << "the resignation never reached the App";
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u) << "the server kept no record of the game";
    EXPECT_EQ(_parse_sgf_text(record_sgf(me, records[0].game_id)).moves.size(), stones);
    jorvo::test::click_message_box_ok(board());
    const int new_elo = calculate_elo_update(1500, 1500, 1.0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->current_user->elo_rating == new_elo; }, kWaitMs))
        << app->current_user->elo_rating;
}

}  // namespace
}  // namespace jorvo::online
