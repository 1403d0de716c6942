// The opponent's connection goes: the App counts down the server's grace period over the board;
// the opponent comes back and the game goes on, or does not and the game ends without a record
// or a rating change on the App's side.

#include <QMessageBox>
#include <QRegularExpression>
#include <QTest>

#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

// The seconds the countdown over the board shows, or nothing when it shows none.
std::optional<int> countdown_seconds(const GoBoard& board) {
    static const QRegularExpression pattern(
        QString::fromUtf8("^相手の接続が切れました  残り (\\d+) 秒$"));
    const auto match = pattern.match(canvas_texts(board, PERSISTENT_OVERLAY_TAG));
    if (!match.hasMatch()) return std::nullopt;
    return match.captured(1).toInt();
}

class OpponentAwayTest : public OnlineTest {
  protected:
    void TearDown() override {
        set_server_config("grace_sec", 60);
        OnlineTest::TearDown();
    }
};

TEST_F(OpponentAwayTest, CountdownWhileTheOpponentIsAwayAndTheGameGoesOnWhenTheyReturn) {
    set_server_config("grace_sec", 40);
    const std::string me = fresh_handle("jane");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("karl"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{4, 4}}, {{14, 14}}));

    peer.disconnect();
    std::optional<int> first;
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return (first = countdown_seconds(board())).has_value(); }, kWaitMs))
        << "no countdown: " << canvas_texts(board(), PERSISTENT_OVERLAY_TAG).toStdString();
    EXPECT_LE(*first, 40);
    EXPECT_GT(*first, 30);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return countdown_seconds(board()).value_or(*first) < *first; }, kWaitMs))
        << "the countdown does not count";

    test::TestClient& back = reopen_headless(peer);
    const auto resume = await(back, "game_resume");
    ASSERT_TRUE(resume) << "the returning peer did not get its game back";
    EXPECT_EQ(resume->at("moves").size(), 2u);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return canvas_texts(board(), TEMP_OVERLAY_TAG) ==
                   QString::fromUtf8("相手が再接続しました。対局を再開します。");
        },
        kWaitMs))
        << "no word of the return";
    EXPECT_FALSE(board().persistent_overlay_visible());
    EXPECT_TRUE(board().net_mode);

    // The game goes on from where it was.
    ASSERT_NO_FATAL_FAILURE(play_stones(back, {{4, 14}}, {{14, 4}}));
    back.send(cloud::resign());
    EXPECT_FALSE(board_message().isEmpty());
    EXPECT_TRUE(board().game.game_over);
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u);
}

TEST_F(OpponentAwayTest, AnOpponentWhoStaysAwayEndsTheGameWithoutRecordOrRating) {
    set_server_config("grace_sec", 3);
    const std::string me = fresh_handle("lena");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& peer = open_headless(fresh_handle("milo"), 1500);
    ASSERT_NO_FATAL_FAILURE(peer_offers(peer, byoyomi_terms(600, 30, 5)));
    ASSERT_NO_FATAL_FAILURE(play_stones(peer, {{4, 4}}, {{14, 14}}));
    const int colour = *board().my_color;

    peer.disconnect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return countdown_seconds(board()).has_value(); }, kWaitMs))
        << "no countdown";
    QMessageBox* over = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (over = message_box_titled(QString::fromUtf8("対局終了"))) != nullptr; },
        kWaitMs))
        << "the game did not end when the grace period ran out";
    EXPECT_TRUE(over->text().contains(QString::fromStdString(me))) << over->text().toStdString();
    EXPECT_FALSE(board().net_mode);
    EXPECT_FALSE(board().persistent_overlay_visible());

    // Nothing of this game is recorded or rated by the App: its rating stays, and the local
    // database has no record of it. The one record is the server's own, of the game it saw.
    EXPECT_EQ(app->current_user->elo_rating, 1500);
    EXPECT_EQ(server_rating(me), 1500);
    EXPECT_EQ(app->db->get_game_records_for_user(me).size(), 0u);
    const auto records = wait_for_records(me, 1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].result, std::string(colour == BLACK ? "黒" : "白") + "接続切れ勝ち");
}

}  // namespace
}  // namespace jorvo::online
