// The real controller on the LAN against a headless peer over loopback broadcasts: it hosts and
// is joined, keeping the clocks until one runs out; it lists LAN offers, drops one whose taken
// notice comes, joins another and plays to the opponent's resignation; a peer that leaves ends
// the game with the disconnection notice. Every game's record lands in the local database, and
// none changes the rating.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <mutex>

#include "app/app.h"
#include "base/lang.h"
#include "fake_scheduler.h"
#include "lan_peer.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/lan_config.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/offer_book.h"

namespace jorvo::test {
namespace {

namespace lan = net::lan;
constexpr int kWaitMs = 20000;

std::vector<QString> message_box_texts() {
    std::vector<QString> texts;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
            texts.push_back(box->text());
        }
    }
    return texts;
}

void close_message_boxes() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) box->accept();
    }
}

// The datagrams one UDP port hears, read on the test's thread.
class PortInbox {
  public:
    explicit PortInbox(int port)
        : listener_(port, [this](const lan::Datagram& d) {
              std::lock_guard lock(mutex_);
              texts_.push_back(d.text);
          }) {
        EXPECT_TRUE(listener_.start());
    }
    // The first datagram heard that `read` accepts and `want` likes, waiting with the event loop.
    template <typename Read, typename Want>
    auto wait_for(Read read, Want want) -> decltype(read(std::string_view())) {
        decltype(read(std::string_view())) found;
        (void)QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex_);
                for (const std::string& text : texts_) {
                    if (auto value = read(text); value && want(*value)) {
                        found = value;
                        return true;
                    }
                }
                return false;
            },
            20000);
        return found;
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
    lan::DatagramListener listener_;
};

class AppLanTest : public ::testing::Test {
  protected:
    void SetUp() override {
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(normalise_login_user(
            {{"handle_name", "山田"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
        records_before = records().size();
    }
    void TearDown() override {
        close_message_boxes();
        app.reset();
    }

    GoBoard& board() { return *app->go_board; }
    std::vector<GameRecordSummary> records() { return app->db->get_game_records_for_user("山田"); }

    // The App's offer as a peer hears it, and that peer joining it (the App answers on the UI
    // thread, so the join runs beside the event loop).
    std::optional<lan::GameStart> join_app_offer(LanPeer& peer) {
        std::mutex mutex;
        std::optional<std::pair<lan::LanOffer, std::string>> heard;
        lan::DatagramListener listener(endpoints.offer_port, [&](const lan::Datagram& d) {
            std::lock_guard lock(mutex);
            if (auto offer = lan::read_match_offer(d.text)) heard = {*offer, d.from};
        });
        EXPECT_TRUE(listener.start());
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                std::lock_guard lock(mutex);
                return heard.has_value();
            },
            kWaitMs))
            << "the App's offer was not heard";
        if (!heard) return std::nullopt;
        EXPECT_EQ(heard->first.name, "山田");
        std::optional<lan::GameStart> start;
        std::thread joiner([&] { start = peer.join(heard->second, heard->first); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs))
            << "the App did not start the game";
        joiner.join();
        return start;
    }

    bool listed(const std::string& name) {
        if (!app->_current_offer_dialog) return false;
        for (const nlohmann::json& offer : app->_current_offer_dialog->get_offers()) {
            if (offer_key(offer) == name) return true;
        }
        return false;
    }

    FakeScheduler clock;
    std::unique_ptr<App> app;
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    std::size_t records_before = 0;
};

TEST_F(AppLanTest, TheAppHostsIsJoinedAndItsClocksEndTheGame) {
    const MatchSettings blitz{3, 0, 0, 6.5, "fischer", 0};
    PortInbox status(endpoints.status_port);
    bool found = false;
    app->start_hosting(blitz, [&] { found = true; });
    LanPeer peer("佐藤", "1級", 1400);
    const std::optional<lan::GameStart> start = join_app_offer(peer);
    ASSERT_TRUE(start) << "the peer got no game_start";
    EXPECT_TRUE(found) << "the hosting callback was not told";
    EXPECT_EQ(start->conditions, blitz);
    const int mine = start->joiner_black ? WHITE : BLACK;
    ASSERT_EQ(board().my_color, mine);
    EXPECT_EQ(mine == BLACK ? board().white_name : board().black_name, "佐藤");
    // The online status names the opponent for an administration screen.
    EXPECT_TRUE(status.wait_for([](std::string_view text) { return lan::parse_object(text); },
                                [](const Json& s) { return s["opponent"] == "佐藤"; }))
        << "no status datagram names the opponent";

    // One move each; the host's moves carry both clocks.
    if (mine == WHITE) {
        ASSERT_TRUE(peer.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board().game.move_history.size() == 1; }, kWaitMs));
    }
    board().play_point(3, 3);
    const std::optional<Json> move = peer.next("move");
    ASSERT_TRUE(move);
    EXPECT_EQ((*move)["x"], 3);
    EXPECT_TRUE(move->contains("clk")) << move->dump();
    if (mine == BLACK) {
        ASSERT_TRUE(peer.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return board().game.move_history.size() == 2; }, kWaitMs));
    }

    // Black to move, and Black's three seconds run out on the App's clock.
    for (int second = 0; second < 10 && !board().game.game_over; ++second) clock.advance(1000);
    ASSERT_TRUE(board().game.game_over) << "the host's clocks did not run";
    const std::optional<Json> tick = peer.next("clock");
    ASSERT_TRUE(tick) << "no clock reached the joiner";
    EXPECT_TRUE(lan::read_peer_message(*tick, lan::PeerRole::Host)) << tick->dump();
    const std::optional<Json> timeout = peer.next("timeout");
    ASSERT_TRUE(timeout) << "the joiner was not told of the time-out";
    EXPECT_EQ((*timeout)["player"], "black");

    const std::vector<GameRecordSummary> kept = records();
    ASSERT_EQ(kept.size(), records_before + 1) << "the record is not in the local database";
    EXPECT_EQ(kept.front().result, "白時間切れ勝ち");
    // The result box's OK is when a rated game's rating would change.
    ASSERT_TRUE(board()._overlay_visible);
    board()._hide_overlay();
    EXPECT_EQ(app->current_user->elo_rating, 1500) << "a LAN game changed the rating";
}

TEST_F(AppLanTest, TheAppListsOffersDropsATakenOneJoinsAnotherAndWinsByResignation) {
    const MatchSettings terms{600, 30, 5, 6.5, "byoyomi", 0};
    LanPeer sato("佐藤", "1級", 1400), suzuki("鈴木", "2段", 1600);
    // One offer each: nothing but the taken notice can take a row off meanwhile.
    sato.broadcast_interval_ms = suzuki.broadcast_interval_ms = 3600 * 1000;
    // The first offer brings the offers dialog up; the dialog hears the next by itself.
    ASSERT_TRUE(sato.host(terms, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("佐藤"); }, kWaitMs))
        << "no offers dialog lists the LAN offer";
    ASSERT_TRUE(suzuki.host(terms, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("鈴木"); }, kWaitMs))
        << "the offers dialog did not hear the second offer";

    ASSERT_TRUE(lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                                   lan::match_taken_datagram({"鈴木", "誰か"})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !listed("鈴木"); }, kWaitMs))
        << "the taken notice did not remove the row";
    ASSERT_TRUE(listed("佐藤"));

    app->_current_offer_dialog->select_key("佐藤");
    app->_current_offer_dialog->_on_accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs))
        << "joining the offer started no game";
    const std::optional<lan::MatchAccept> joiner = sato.wait_joined();
    ASSERT_TRUE(joiner);
    EXPECT_EQ(joiner->name, "山田");
    ASSERT_EQ(board().my_color, BLACK);
    EXPECT_EQ(board().white_name, "佐藤");

    board().play_point(3, 3);
    const std::optional<Json> move = sato.next("move");
    ASSERT_TRUE(move);
    EXPECT_FALSE(move->contains("clk")) << "only the host sends clocks";
    // The host's clocks come with its move; a move without its point is ignored.
    ASSERT_TRUE(sato.send({{"type", "move"},
                           {"x", 15},
                           {"y", 15},
                           {"clk", {{"b", {{"remaining", 123}}}, {"w", {{"remaining", 456}}}}}}));
    ASSERT_TRUE(sato.send({{"type", "move"}, {"x", 4}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.move_history.size() == 2; }, kWaitMs));
    ASSERT_TRUE(board().timer_black && board().timer_white);
    EXPECT_EQ(clock_state(*board().timer_black).remaining, 123);
    EXPECT_EQ(clock_state(*board().timer_white).remaining, 456);

    ASSERT_TRUE(sato.send({{"type", "resign"}}));
    sato.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over; }, kWaitMs));
    EXPECT_EQ(board().game.move_history.size(), 3u) << "the point-less move was played";
    const std::vector<GameRecordSummary> kept = records();
    ASSERT_EQ(kept.size(), records_before + 1);
    EXPECT_EQ(kept.front().result, "黒中押し勝ち");
    for (const QString& text : message_box_texts()) {
        EXPECT_NE(text.toStdString(), L("msg_disconnected")) << "a resignation shown as a loss";
    }
    // The result box's OK is when a rated game's rating would change.
    ASSERT_TRUE(board()._overlay_visible);
    board()._hide_overlay();
    EXPECT_EQ(app->current_user->elo_rating, 1500);
}

TEST_F(AppLanTest, APeerThatLeavesMidGameEndsItWithTheDisconnectionNotice) {
    app->start_hosting(MatchSettings{}, [] {});
    LanPeer peer("佐藤", "1級", 1400);
    ASSERT_TRUE(join_app_offer(peer));
    peer.leave();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board().net_mode; }, kWaitMs))
        << "the lost peer did not end the game";
    const std::vector<QString> texts = message_box_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(L("msg_disconnected"))),
              texts.end());
    EXPECT_EQ(records().size(), records_before) << "an unfinished game was recorded";
}

TEST_F(AppLanTest, TheMatchDialogListsLanOffersAndItsOwnOfferIsWithdrawnOnTheLan) {
    app->open_match_dialog({});
    QPointer<MatchDialog> dialog = app->_current_match_dialog;
    ASSERT_TRUE(dialog);
    const auto lists = [&](const std::string& name) {
        if (!dialog) return false;
        const std::vector<Json> offers = dialog->get_offers();
        return std::any_of(offers.begin(), offers.end(),
                           [&](const Json& o) { return offer_key(o) == name; });
    };
    LanPeer sato("佐藤", "1級", 1400);
    sato.broadcast_interval_ms = 3600 * 1000;
    ASSERT_TRUE(sato.host(MatchSettings{}, true, endpoints));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lists("佐藤"); }, kWaitMs))
        << "the match dialog does not hear LAN offers";
    ASSERT_TRUE(lan::send_datagram(endpoints.broadcast_address, endpoints.taken_port,
                                   lan::match_taken_datagram({"佐藤", std::nullopt})));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !lists("佐藤"); }, kWaitMs))
        << "the withdrawn offer stays listed";

    // Offered from the dialog without a server: on the LAN, and withdrawn there by Cancel.
    PortInbox offers(endpoints.offer_port), taken(endpoints.taken_port);
    dialog->_on_host();
    ASSERT_TRUE(dialog->is_hosting());
    const auto offer = offers.wait_for([](std::string_view t) { return lan::read_match_offer(t); },
                                       [](const lan::LanOffer& o) { return o.name == "山田"; });
    ASSERT_TRUE(offer) << "the dialog's offer was not broadcast";
    EXPECT_TRUE(offer->port);
    dialog->_on_cancel();
    const auto withdrawn =
        taken.wait_for([](std::string_view t) { return lan::read_match_taken(t); },
                       [](const lan::MatchTaken& t) { return t.host_name == "山田"; });
    ASSERT_TRUE(withdrawn) << "no notice withdrew the offer";
    EXPECT_FALSE(withdrawn->accepter_name);
    // Nobody can join it any more.
    LanPeer late("鈴木", "?", 0);
    EXPECT_FALSE(late.join("127.0.0.1", *offer));
}

}  // namespace
}  // namespace jorvo::test
