// The server that runs the App's game stops (one process of several sharing a Redis): the game
// ends without a result on the App's side, with a notice, and nothing is won or lost.

#include <QMessageBox>
#include <QTest>
#include <fstream>

#include "base/lang.h"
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
        std::ofstream(own_.data_dir() / "settings.json") << R"({"offer_timeout_sec": 600})";
        ASSERT_TRUE(own_.start({"--redis", redis.fresh_url()}));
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

    test::ServerProcess own_;
    test::ServerProcess* saved_ = nullptr;
};

TEST_F(ServerStopTest, TheGameEndsWithoutAResultWhenItsServerStops) {
    const std::string me = fresh_handle("ines");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("otto"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{4, 4}}, {{14, 14}}));
    ASSERT_TRUE(board().net_mode);

    EXPECT_EQ(own_.stop(), 0);
    QMessageBox* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return (notice = message_box_titled(QString::fromStdString(L("game_over_title")))) !=
                   nullptr;
        },
        kWaitMs))
        << "the App was not told that its game ended";
    EXPECT_EQ(notice->text().toStdString(), L("game_aborted_notice"));
    EXPECT_FALSE(board().net_mode);
    EXPECT_FALSE(board()._own_result_pending) << "a game without a result would be recorded";
    EXPECT_TRUE(peer.take("game_aborted", nullptr, std::chrono::milliseconds(0)).has_value());
}

}  // namespace
}  // namespace jorvo::online
