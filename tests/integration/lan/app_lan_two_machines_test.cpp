// The real controller on one machine of a two-machine LAN (two network namespaces), a headless
// host on the other, with the documented ports and the limited broadcast: the game server is out
// of reach all along and the LAN game goes on regardless; the host's machine drops off the
// segment mid-game and the controller ends the game with the disconnection notice within
// seconds; the next offer on the LAN is listed without a Reset.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>
#include <algorithm>
#include <memory>

#include "app/app.h"
#include "base/lang.h"
#include "lan_peer.h"
#include "message_boxes.h"
#include "test_files.h"
#include "two_machines.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/offer_book.h"

namespace jorvo::test {
namespace {

using jorvo::testing::close_message_boxes;
using jorvo::testing::visible_message_box_texts;

namespace lan = net::lan;
constexpr int kWaitMs = 20000;

class AppLanTwoMachinesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(machines.ready())
            << "Two network namespaces joined by a veth pair could not be made "
               "(this test needs root and the ip command of iproute2)";
        const std::string entered = TwoMachines::enter(machines.joiner());
        ASSERT_TRUE(entered.empty()) << entered;
        app = std::make_unique<App>();
        app->on_login_success(normalise_login_user(
            {{"handle_name", "山田"}, {"elo", 1500}, {"language", "ja"}}, get_language()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
    }
    void TearDown() override {
        close_message_boxes();
        app.reset();
    }

    GoBoard& board() { return *app->go_board; }
    bool listed(const std::string& name) {
        if (!app->_current_offer_dialog) return false;
        const auto offers = app->_current_offer_dialog->get_offers();
        return std::any_of(offers.begin(), offers.end(),
                           [&](const nlohmann::json& offer) { return offer_key(offer) == name; });
    }
    void host_on_the_other_machine(LanPeer& host, const MatchSettings& terms) {
        const std::string failure = TwoMachines::run_in(
            machines.host(), [&] { ASSERT_TRUE(host.host(terms, false, lan::LanEndpoints{})); });
        ASSERT_TRUE(failure.empty()) << failure;
    }

    TwoMachines machines;
    NamespaceReturn back_home;  // made before entering: the test's thread goes home at the end
    // The documented ports and the limited broadcast, as between two real machines.
    jorvo::testing::ScopedEnv broadcast{"JORVO_LAN_BROADCAST", std::nullopt};
    jorvo::testing::ScopedEnv port{"JORVO_LAN_UDP_PORT", std::nullopt};
    std::unique_ptr<App> app;
};

TEST_F(AppLanTwoMachinesTest, AVanishedHostEndsTheGameWithinSecondsAndTheNextOfferIsListed) {
    LanPeer host("佐藤", "1級", 1400);
    ASSERT_NO_FATAL_FAILURE(
        host_on_the_other_machine(host, MatchSettings{600, 30, 5, 6.5, "byoyomi", 0}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return listed("佐藤"); }, kWaitMs))
        << "the offer from the other machine was not listed";
    app->_current_offer_dialog->select_key("佐藤");
    app->_current_offer_dialog->_on_accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode; }, kWaitMs));
    ASSERT_TRUE(host.wait_joined());
    ASSERT_EQ(board().my_color, WHITE);

    // Moves cross while every attempt to reach the game server fails.
    ASSERT_TRUE(host.send({{"type", "move"}, {"x", 3}, {"y", 3}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.move_history.size() == 1; }, kWaitMs));
    QTest::qWait(1500);
    EXPECT_FALSE(app->cloud_connected()) << "the game server was reachable after all";
    board().play_point(15, 15);
    ASSERT_TRUE(host.next("move")) << "the App's move did not cross";
    ASSERT_TRUE(host.send({{"type", "keepalive"}}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_lan_peer_keeps_alive; }, kWaitMs));
    ASSERT_TRUE(board().net_mode) << "the LAN game ended for the server's sake";

    // The host's machine drops off without a word.
    ASSERT_TRUE(machines.unplug_host());
    QElapsedTimer since;
    since.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !board().net_mode; }, 15000))
        << "the vanished host left the game stuck";
    EXPECT_LT(since.elapsed(), 10000) << "noticed only after " << since.elapsed() << " ms";
    const std::vector<QString> texts = visible_message_box_texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), QString::fromStdString(L("msg_disconnected"))),
              texts.end());
    board()._hide_overlay();
    close_message_boxes();

    // Back on the segment, the next offer is listed without any Reset.
    ASSERT_TRUE(machines.plug_host_back());
    LanPeer next("鈴木", "2段", 1600);
    ASSERT_NO_FATAL_FAILURE(host_on_the_other_machine(next, MatchSettings{}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return listed("鈴木"); }, kWaitMs))
        << "offers are not heard after the game";
}

}  // namespace
}  // namespace jorvo::test
