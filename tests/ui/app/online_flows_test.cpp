// The controller's online flows without a server: what it makes of each server message, the
// steps after login in virtual time, the opponent-away countdown, a game given back after a lost
// connection, the record message and the rating after a game.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "app/app.h"
#include "base/lang.h"
#include "core/ratings.h"
#include "core/sgf.h"
#include "fake_scheduler.h"
#include "language_guard.h"
#include "message_boxes.h"
#include "net/cloud_messages.h"
#include "store/user_database.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/effects/promotion_popup.h"

namespace jorvo {
namespace {

using jorvo::testing::close_message_boxes;
using jorvo::testing::visible_message_box_texts;

namespace cloud = net::cloud;
using Json = nlohmann::json;
using jorvo::testing::LanguageGuard;

// Drives a logged-in App by hand: server messages are built with the net::cloud functions and
// passed straight to _handle_cloud_message, after which the tests read the state of the controller
// and its board. The fixture makes a new App for each test. Calls the App delays run when a test
// advances the fake clock, whereas waits on the real event loop are bounded by kWaitMs. A game
// begins either through start_game or through a server message, and board() gives access to it.
constexpr int kWaitMs = 30000;

// Goes through the same normalisation as a real login, which turns "elo" into elo_rating. The
// language is fixed to "ja", so rank texts are compared with the Japanese table.
UserRecord user_named(const std::string& handle, double elo) {
    return normalise_login_user({{"handle_name", handle}, {"elo", elo}, {"language", "ja"}},
                                get_language());
}

// Returns the first visible match, or null when there is none. With two boxes open it could return
// either, so a test closes the earlier box before it looks for the next.
template <class T>
T* visible_top_level() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<T*>(w); found && found->isVisible()) return found;
    }
    return nullptr;
}

// Several canvas items may carry the tag; the first one with text gives the answer. An empty
// string means that no overlay text is present.
QString persistent_overlay(const GoBoard& board) {
    const auto items = board.canvas->find_with_tag(PERSISTENT_OVERLAY_TAG);
    for (CanvasItemId id : items) {
        if (!board.canvas->item_text(id).isEmpty()) return board.canvas->item_text(id);
    }
    return {};
}

// A logged-in controller whose delayed calls run in virtual time. No server answers, so the
// connection it opens never comes up.
class OnlineFlowsTest : public ::testing::Test {
  protected:
    // The scheduler must be in place before the login, because the login already delays calls: the
    // connection is due half a second later and has to fall in virtual time. A failed assertion
    // here keeps the test body from running.
    void SetUp() override {
        app = std::make_unique<App>();
        app->set_scheduler(clock.scheduler());
        app->on_login_success(user_named(handle, 1500));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !app->login_in_progress(); }, kWaitMs));
        ASSERT_NE(app->go_board, nullptr);
    }
    // Boxes are closed while the App still exists, and so that none is left for the next test to
    // find.
    void TearDown() override {
        close_message_boxes();
        app.reset();
    }

    GoBoard& board() { return *app->go_board; }

    // A server game against "rival" (rated 1500) in which the user plays `colour`.
    void start_game(int colour, MatchSettings terms = {}) {
        // The terms are stored first because _start_cloud_game is not passed them. The opponent's
        // rating equals the user's own 1500, which the rating test builds on.
        app->_cloud_match_settings = terms;
        app->_start_cloud_game(colour, "rival", "1級", 1500);
        // A failed assertion leaves only this helper; the calling test goes on.
        ASSERT_TRUE(board().net_mode);
    }

    LanguageGuard language;
    // Declared before app, and so destroyed after it: the App holds this clock's scheduler.
    test::FakeScheduler clock;
    std::string handle = "alice";
    std::unique_ptr<App> app;
};

TEST_F(OnlineFlowsTest, ConnectsHalfASecondAfterLoginAndBeatsEveryFiveSeconds) {
    EXPECT_EQ(app->_cloud_client, nullptr);
    clock.advance(499);
    EXPECT_EQ(app->_cloud_client, nullptr);
    clock.advance(1);
    ASSERT_NE(app->_cloud_client, nullptr);
    EXPECT_TRUE(app->_cloud_mode);
    // The availability is decided at the first heartbeat and at every one after it.
    EXPECT_FALSE(app->_busy_told.has_value());
    clock.advance(4500);
    ASSERT_TRUE(app->_busy_told.has_value());
    EXPECT_FALSE(*app->_busy_told);
    // A record the user opened keeps the user busy, and so does stepping back through a game;
    // the final position of a game just played, left on the board, does not.
    app->_load_record_to_board(_parse_sgf_text("(;B[pd];W[dp];B[pp])"));
    ASSERT_FALSE(board().nav_frame->isHidden());
    clock.advance(5000);
    EXPECT_TRUE(*app->_busy_told) << "busy while going over an opened record";
    app->_board_record.reset();  // as if the moves were a game just played
    clock.advance(5000);
    EXPECT_FALSE(*app->_busy_told) << "a finished game keeps the user from challenges";
    board()._nav_prev();
    clock.advance(5000);
    EXPECT_TRUE(*app->_busy_told) << "not busy while stepping back through a game";

    app->_disconnect_cloud();
    EXPECT_EQ(app->_cloud_client, nullptr);
    EXPECT_FALSE(app->_cloud_mode);
}

// A person declined is not heard again until they leave; a robot challenges again at the
// server's next interval, so its next challenge is shown.
TEST_F(OnlineFlowsTest, DeclinedUsersComeBackAfterLeavingAndRobotsAtTheirNextChallenge) {
    auto online = [&](std::vector<cloud::OnlineUser> users) {
        app->_handle_cloud_message(cloud::online_list(users));
    };
    online({{"bob", false, "1級"}, {"robo", true, "3段"}});
    app->decline_offer("bob");
    app->decline_offer("robo");
    EXPECT_FALSE(app->is_offer_declined("robo"));
    online({{"bob", false, "1級"}});  // the robot left, bob is still here
    EXPECT_TRUE(app->is_offer_declined("bob"));
    online({});  // bob left too
    EXPECT_FALSE(app->is_offer_declined("bob"));
    ASSERT_TRUE(app->online_handles().has_value());
    EXPECT_TRUE(app->online_handles()->empty());
}

TEST_F(OnlineFlowsTest, OnlineChangesKeepTheListAndTheDeclinesAsWholeListsDo) {
    auto change = [&](std::vector<cloud::OnlineUser> users, std::vector<std::string> left) {
        app->_handle_cloud_message(cloud::online_change({std::move(users), std::move(left)}));
    };
    app->_handle_cloud_message(cloud::online_list({{"bob", false, "1級"}}));
    change({{"robo", true, "3段"}, {"carol", false, "2級"}}, {});
    for (const char* name : {"bob", "robo", "carol"}) app->decline_offer(name);
    change({{"bob", false, "初段"}}, {"robo"});  // bob's rank changed, the robot left
    EXPECT_TRUE(app->is_offer_declined("bob"));
    EXPECT_EQ(app->online_handles(), (std::set<std::string>{"bob", "carol"}));
    ASSERT_EQ(app->_online_users.size(), 2u);
    EXPECT_EQ(app->_online_users[0].rank, "初段");

    change({}, {"bob"});
    EXPECT_FALSE(app->is_offer_declined("bob"));
    EXPECT_TRUE(app->is_offer_declined("carol"));
    EXPECT_EQ(app->online_handles(), (std::set<std::string>{"carol"}));
}

TEST_F(OnlineFlowsTest, OffersOpenOneDialogUnlessDeclinedOrPlaying) {
    const auto offer_from = [](const std::string& from) {
        cloud::MatchOffer offer;
        offer.from = from;
        offer.rank = "2級";
        offer.conditions.main_time = 300;
        return cloud::match_offer(offer);
    };
    app->_handle_cloud_message(offer_from("bob"));
    ASSERT_NE(app->_current_offer_dialog, nullptr);
    MatchOfferDialog* dialog = app->_current_offer_dialog;
    app->_handle_cloud_message(offer_from("carol"));
    app->_handle_cloud_message(offer_from("bob"));
    // Three messages, one dialog: carol joins the open one, and bob's second offer adds no second
    // entry, which leaves two.
    EXPECT_EQ(app->_current_offer_dialog, dialog);
    EXPECT_EQ(dialog->get_offers().size(), 2u);

    // "match_taken" and "match_cancelled" take the named users' offers away.
    app->_handle_cloud_message(cloud::match_cancelled("carol"));
    ASSERT_EQ(dialog->get_offers().size(), 1u);
    EXPECT_EQ(dialog->get_offers()[0]["name"], "bob");
    EXPECT_EQ(dialog->get_offers()[0]["main_time"], 300);

    // Closing the dialog declines what it lists; the declined sender is not heard again.
    dialog->_close();
    // The controller has let go of the dialog, so the raw pointer is not used after this.
    EXPECT_EQ(app->_current_offer_dialog, nullptr);
    EXPECT_TRUE(app->is_offer_declined("bob"));
    app->_handle_cloud_message(offer_from("bob"));
    EXPECT_EQ(app->_current_offer_dialog, nullptr);

    // An offer during a game is dropped, not queued.
    start_game(BLACK);
    // Dave has not been declined, so only the running game can be the reason his offer is dropped.
    // Bob's would be refused anyway.
    app->_handle_cloud_message(offer_from("dave"));
    EXPECT_EQ(app->_current_offer_dialog, nullptr);
    EXPECT_TRUE(app->_pending_offers.empty());
}

TEST_F(OnlineFlowsTest, BusyOpponentAndWithdrawnOfferAreToldToTheUser) {
    app->_handle_cloud_message(cloud::match_taken({"playing", "bob", handle}));
    auto* box = visible_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), L("msg_opponent_busy"));
    // Without this the next search could find the box just checked instead of the new one.
    close_message_boxes();

    // An accepted offer that went meanwhile: the server answers with "match_cancelled".
    app->_waiting_for_accept = "carol";
    // The box appears because the name is the one in _waiting_for_accept. For a sender nobody was
    // waiting for, the same message just takes the offer out of the dialog.
    app->_handle_cloud_message(cloud::match_cancelled("carol"));
    box = visible_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), L("msg_offer_gone"));
}

TEST_F(OnlineFlowsTest, GameStartsWithTheOfferTermsAndTheServerClocks) {
    MatchSettings terms;
    terms.main_time = 120;
    terms.byo_time = 20;
    terms.byo_periods = 3;
    terms.komi = 6.5;
    app->set_cloud_game_params(
        {{"main_time", 120}, {"byo_time", 20}, {"byo_periods", 3}, {"komi", 6.5}});
    app->_handle_cloud_message(cloud::match_accepted("match_started", "rival", false, "2級", 1600));
    ASSERT_TRUE(board().net_mode);
    EXPECT_EQ(board().my_color, WHITE);
    EXPECT_EQ(board().black_name, "rival");
    EXPECT_EQ(board().white_name, handle);
    EXPECT_EQ(board()._komi, 6.5);
    EXPECT_EQ(board().opponent_elo, 1600);
    // The opponent's rank is shown from the rating rather than the text it sent.
    EXPECT_EQ(board().black_rank, elo_to_display_rank(1600, "ja"));
    EXPECT_EQ(app->root->windowTitle().toStdString().find("rival") != std::string::npos, true);

    // The opponent's stone and the snapshot it carries; an unreadable move plays nothing.
    Json clk = cloud::clock_snapshot({100, 0, 3, false}, {118, 0, 3, false});
    app->_handle_cloud_message(cloud::relayed_move(3, 3, clk));
    EXPECT_EQ(board().game.move_history.size(), 1u);
    EXPECT_EQ(clock_state(*board().timer_black).remaining, 100);
    EXPECT_EQ(clock_state(*board().timer_white).remaining, 118);
    app->_handle_cloud_message({{"type", "move"}, {"y", 4}});
    EXPECT_EQ(board().game.move_history.size(), 1u);

    // The server's time-out ends the game for the side it names.
    app->_handle_cloud_message(cloud::timeout("white", clk));
    EXPECT_FALSE(board().net_mode);
    EXPECT_TRUE(board().game.game_over);
    // The game is over before any rating arrives: the title no longer names the opponent.
    EXPECT_EQ(app->root->windowTitle().toStdString().find("rival"), std::string::npos);

    // The next game starts without the last one's win rates, and with its own ranks even where
    // the opponent sent none.
    board()._display_winrate(86.7, 13.3);
    app->_handle_cloud_message(cloud::match_accepted("match_started", "rival2", false, "", 0));
    ASSERT_TRUE(board().net_mode);
    EXPECT_TRUE(board().black_winrate_label->text().isEmpty());
    EXPECT_TRUE(board().white_winrate_label->text().isEmpty());
    const QLabel* their_rank =
        board().my_color == BLACK ? board().white_rank_label : board().black_rank_label;
    EXPECT_NE(their_rank->text().toStdString(), elo_to_display_rank(1600, "ja"));
}

TEST_F(OnlineFlowsTest, OpponentAwayCountsDownThenStaysAtZero) {
    start_game(BLACK);
    app->_handle_cloud_message(cloud::opponent_disconnected(3));
    // The full number shows at once, before any time has passed; each second then takes one off,
    // giving 2 after 1000 ms and 0 after 3000 ms.
    EXPECT_EQ(persistent_overlay(board()).toStdString(), L("opp_away_countdown", 3));
    clock.advance(1000);
    EXPECT_EQ(persistent_overlay(board()).toStdString(), L("opp_away_countdown", 2));
    clock.advance(2000);
    EXPECT_EQ(persistent_overlay(board()).toStdString(), L("opp_away_countdown", 0));
    // At zero the client does not end the game on its own account. It goes on waiting for the
    // server's word, and the text must not turn negative.
    clock.advance(10000);
    EXPECT_EQ(persistent_overlay(board()).toStdString(), L("opp_away_countdown", 0));

    app->_handle_cloud_message(cloud::opponent_reconnected());
    // The return removes the overlay and leaves the game running.
    EXPECT_FALSE(board().persistent_overlay_visible());
    EXPECT_TRUE(board().net_mode);

    // Without a return the server ends the game: a win, neither recorded nor rated.
    app->_handle_cloud_message(cloud::opponent_disconnected(0));
    // A duration of 0 is not shown as zero: the countdown starts from 60 instead.
    EXPECT_EQ(persistent_overlay(board()).toStdString(), L("opp_away_countdown", 60));
    app->_handle_cloud_message(cloud::opponent_timeout_disconnect("rival"));
    EXPECT_FALSE(board().net_mode);
    EXPECT_FALSE(board().persistent_overlay_visible());
    // No result of the user's own is left waiting, so nothing will be recorded or rated later.
    EXPECT_FALSE(board()._own_result_pending);
    auto* box = visible_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), L("win_by_disconnect", handle));
}

TEST_F(OnlineFlowsTest, TheOpponentAwayBannerGoesWhenTheGameEndsAnotherWay) {
    // The absent player's clock runs out, or they resign from elsewhere, before the grace.
    const std::vector<std::pair<const char*, Json>> endings = {
        {"time-out",
         cloud::timeout("white", cloud::clock_snapshot({500, 0, 3, false}, {0, 0, 0, true}))},
        {"resignation", cloud::relayed_resign("rival", Json::object())},
    };
    for (const auto& [name, ending] : endings) {
        SCOPED_TRACE(name);
        start_game(BLACK);
        app->_handle_cloud_message(cloud::opponent_disconnected(30));
        ASSERT_TRUE(board().persistent_overlay_visible());
        app->_handle_cloud_message(ending);
        ASSERT_TRUE(board().game.game_over);
        EXPECT_FALSE(board().persistent_overlay_visible());
        EXPECT_EQ(persistent_overlay(board()), QString());
        clock.advance(5000);
        EXPECT_FALSE(board().persistent_overlay_visible()) << "the countdown came back";
        close_message_boxes();
    }
}

TEST_F(OnlineFlowsTest, WhatCannotReachTheServerIsToldToTheUser) {
    clock.advance(500);  // the session exists; its connection never comes up
    ASSERT_NE(app->_cloud_client, nullptr);
    ASSERT_FALSE(app->cloud_connected());
    auto told = [&](const std::string& key) {
        auto* box = visible_top_level<QMessageBox>();
        EXPECT_TRUE(box && box->text().toStdString() == L(key)) << "not told: " << key;
        close_message_boxes();
    };

    // An offer during the outage is the server's, kept for the reconnection, not the LAN's.
    MatchSettings terms;
    terms.komi = 0.5;
    app->start_hosting(terms, [] {});
    EXPECT_TRUE(app->_is_hosting);
    EXPECT_EQ(app->_server, nullptr) << "the offer went to the local network";
    EXPECT_EQ(app->_cloud_match_settings.komi, 0.5);
    told("net_offer_waits");
    app->stop_hosting("user");

    // An accept while down is not silently dropped.
    app->send_cloud_message(cloud::match_accept("bob", "1級", 1500));
    EXPECT_TRUE(app->_waiting_for_accept.empty());
    told("net_accept_not_sent");

    // A resume that cannot be read gives the kept game up instead of blocking the board.
    start_game(BLACK);
    app->_on_cloud_disconnect();
    ASSERT_TRUE(board()._robot_katago_init_blocked());
    app->_on_cloud_reconnect();
    app->_handle_cloud_message(
        {{"type", "game_resume"}, {"opponent", "rival"}, {"moves", {{{"type", "pass"}}}}});
    EXPECT_FALSE(board().net_mode);
    EXPECT_FALSE(board()._robot_katago_init_blocked());
    EXPECT_FALSE(board()._own_result_pending);
    EXPECT_FALSE(app->_awaiting_resume);
    told("net_resume_unreadable");
    clock.advance(100000);  // the give-up job is gone too: no second notice
    EXPECT_EQ(visible_top_level<QMessageBox>(), nullptr);
}

TEST_F(OnlineFlowsTest, ARefusedLoginIsToldAndEndsTheSession) {
    struct Case {
        const char* reason;
        const char* notice;
        bool in_game;
    };
    for (const Case& c : {Case{"replaced", "net_login_replaced", true},
                          Case{"bad_token", "net_login_refused", false}}) {
        SCOPED_TRACE(c.reason);
        if (!app->_cloud_client) app->_connect_cloud();
        ASSERT_NE(app->_cloud_client, nullptr);
        if (c.in_game) {
            start_game(WHITE);
            app->_on_cloud_disconnect();
        }
        app->_on_cloud_refused({{"type", "login_failed"}, {"reason", c.reason}});
        EXPECT_EQ(app->_cloud_client, nullptr);
        EXPECT_FALSE(app->_cloud_mode);
        EXPECT_FALSE(board().net_mode);
        EXPECT_FALSE(board()._robot_katago_init_blocked());
        auto* box = visible_top_level<QMessageBox>();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text().toStdString(), L(c.notice));
        close_message_boxes();
    }
    // With no session left, an offer is made on the local network as before.
    app->start_hosting(MatchSettings{}, [] {});
    EXPECT_FALSE(app->_is_hosting);
    app->stop_hosting("user");
}

TEST_F(OnlineFlowsTest, LostConnectionKeepsTheGameUntilTheServerGivesItBack) {
    start_game(BLACK);
    // One local move, so that the resumed game can be seen to replace the history and not to add
    // to it.
    board().handle_network_move(3, 3);
    app->_on_cloud_disconnect();
    EXPECT_TRUE(board().net_mode);
    // The board takes no move meanwhile: it would never reach the server's game.
    EXPECT_TRUE(board()._robot_katago_init_blocked());
    EXPECT_FALSE(board().btn_pass->isEnabled());

    // Back on the server, the first message is the game as the server has it.
    app->_on_cloud_reconnect();
    MoveHistory moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 15, 15),
                         MoveRecord::pass(BLACK)};
    MatchSettings terms;
    terms.main_time = 300;
    const Json clk = cloud::clock_snapshot({250, 0, 5, false}, {280, 0, 5, false});
    app->_handle_cloud_message(
        cloud::game_resume("rival", true, "1級", 1500, terms, moves, clk, false, false));
    // The true in the message gives the user Black. The resume both restores the position and
    // lifts the block on moves.
    EXPECT_TRUE(board().net_mode);
    EXPECT_FALSE(board()._robot_katago_init_blocked());
    // Three moves and not four: the server's list replaces the local one, which already held
    // Black's first stone.
    EXPECT_EQ(board().game.move_history.size(), 3u);
    // A pass uses up a turn, so after stone, stone, pass it is White's move.
    EXPECT_EQ(board().game.current_player, WHITE);
    EXPECT_EQ(clock_state(*board().timer_black).remaining, 250);
    EXPECT_EQ(board().my_color, BLACK);

    // A second loss after which the server no longer has the game: it ends here too.
    app->_on_cloud_disconnect();
    app->_on_cloud_reconnect();
    // An online list arrives where a game_resume would have to come first, which tells the client
    // that its game no longer exists on the server.
    app->_handle_cloud_message(cloud::online_list({}));
    EXPECT_FALSE(board().net_mode);
    EXPECT_FALSE(board()._own_result_pending);
    auto* box = visible_top_level<QMessageBox>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text().toStdString(), L("net_game_ended_away"));
    // Clears the box before the last part starts another game.
    close_message_boxes();

    // Never reconnecting at all ends it after the server's grace has surely run out.
    start_game(WHITE);
    app->_on_cloud_disconnect();
    // The limit is 90 seconds from the loss: the game still stands at 89000 ms and is gone at
    // 90000.
    clock.advance(89000);
    EXPECT_TRUE(board().net_mode);
    clock.advance(1000);
    EXPECT_FALSE(board().net_mode);
}

TEST_F(OnlineFlowsTest, RestartedClientGetsItsGameBackAfterLogin) {
    // No game is started here: the message alone must set up players, terms, stones and clocks on
    // a board that has none.
    MoveHistory moves = {MoveRecord::move(BLACK, 3, 3), MoveRecord::move(WHITE, 4, 4)};
    MatchSettings terms;
    terms.time_control = "fischer";
    terms.main_time = 300;
    terms.fischer_increment = 10;
    terms.byo_time = 0;
    terms.byo_periods = 0;
    app->_handle_cloud_message(cloud::game_resume(
        "rival", false, "1級", 1500, terms, moves,
        cloud::clock_snapshot({290, 0, 0, false}, {295, 0, 0, false}), true, false));
    ASSERT_TRUE(board().net_mode);
    // The false gives the user White. Two moves have been played, so Black is to move.
    EXPECT_EQ(board().my_color, WHITE);
    EXPECT_EQ(board()._time_control, "fischer");
    EXPECT_EQ(board().game.current_player, BLACK);
    // Both coordinates are 4, so the check does not depend on whether row or column comes first.
    EXPECT_EQ(board().game.board()[4][4], WHITE);
    EXPECT_EQ(clock_state(*board().timer_white).remaining, 295);
}

TEST_F(OnlineFlowsTest, ResetAbandonsTheGameAndWhatWasStillDue) {
    // Several things are left open on purpose before the reset: a running game, a decline, an away
    // countdown and a count that is about to begin.
    start_game(BLACK);
    app->decline_offer("bob");
    app->_handle_cloud_message(cloud::opponent_disconnected(30));
    board().handle_network_pass();
    board().handle_network_pass();  // two passes: the count is due in three seconds
    app->_reset_to_initial();
    // Five seconds is beyond both the three-second delay of the count and several countdown ticks,
    // so any call that survived the reset would have shown its effect by now.
    clock.advance(5000);
    EXPECT_FALSE(board().net_mode);
    EXPECT_EQ(board()._score_progress, nullptr);
    EXPECT_FALSE(board().persistent_overlay_visible());
    EXPECT_TRUE(board().game.move_history.empty());
    EXPECT_FALSE(app->is_offer_declined("bob"));
}

// A result text names the winning colour first (白 White, 黒 Black). The texts for the two players
// drop the colour and end in 勝ち for the winner and 負け for the loser, so my_colour decides which
// one goes to the user.
struct RecordCase {
    const char* result;
    int my_colour;
    const char* for_me;
    const char* for_opponent;
};

TEST_F(OnlineFlowsTest, RecordMessageSpeaksFromTheUsersSide) {
    const RecordCase cases[] = {
        {"白時間切れ勝ち", BLACK, "時間切れ負け", "時間切れ勝ち"},
        {"白時間切れ勝ち", WHITE, "時間切れ勝ち", "時間切れ負け"},
        {"黒中押し勝ち", WHITE, "中押し負け", "中押し勝ち"},
        {"黒5目半勝ち", BLACK, "5目半勝ち", "5目半負け"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(std::string(c.result) + (c.my_colour == BLACK ? " as Black" : " as White"));
        start_game(c.my_colour);
        // Black plays, White passes, Black plays again. The record counts two moves, because a
        // pass is not a move there.
        board().handle_network_move(3, 3);
        board().handle_network_pass();
        board().handle_network_move(16, 16);
        const std::optional<Json> message = app->_build_record_game_msg(c.result);
        ASSERT_TRUE(message.has_value());
        // Reading the message back with the cloud reader checks that what is built can also be
        // understood.
        const std::optional<cloud::RecordGame> record = cloud::read_record_game(*message);
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(record->result_for_me, c.for_me);
        EXPECT_EQ(record->result_for_opponent, c.for_opponent);
        EXPECT_EQ(record->my_color, c.my_colour == BLACK ? "black" : "white");
        EXPECT_EQ(record->opponent, "rival");
        EXPECT_FALSE(record->opponent_is_bot);
        EXPECT_EQ(record->my_elo, 1500);
        EXPECT_EQ(record->opponent_elo, 0);
        EXPECT_EQ(record->total_moves, 2);
        ASSERT_TRUE(record->kifu.has_value());
        // The game record itself keeps the result with its colour, unlike the two texts turned to
        // each player's side.
        EXPECT_EQ(record->kifu->result, c.result);
        EXPECT_NE(record->kifu->sgf.find("RE["), std::string::npos);
        // The next case must begin outside net mode, or the check in start_game could pass because
        // of this game.
        board().end_network_game();
    }
    // A result has to begin with one of the two colours. 赤 (red) is neither, so no message is
    // built even though the rest of the text is well formed.
    EXPECT_FALSE(app->_build_record_game_msg("x").has_value());
    EXPECT_FALSE(app->_build_record_game_msg("赤中押し勝ち").has_value());
}

TEST_F(OnlineFlowsTest, RecordGoesToTheLocalDatabaseWhenTheServerCannotHearIt) {
    const auto records = [&] { return app->db->get_game_records_for_user(handle).size(); };
    const std::size_t before = records();
    start_game(BLACK);
    board().handle_network_move(3, 3);
    board().end_network_game();
    // Not online at all.
    app->_save_game_record("黒中押し勝ち");
    EXPECT_EQ(records(), before + 1);
    // Online, but the connection is down at that moment: kept rather than lost.
    clock.advance(500);
    ASSERT_TRUE(app->_cloud_mode);
    app->_save_game_record("黒中押し勝ち");
    EXPECT_EQ(records(), before + 2);

    // Sent, and refused by the server: kept here too, and the user is told.
    const MoveHistory moves{MoveRecord::move(BLACK, 3, 3)};
    app->_record_sent = App::LocalRecord{handle, "1級", "rival", "1級", "黒中押し勝ち", 6.5, moves};
    app->_handle_cloud_message(cloud::record_refused("record of game 7 refused: wrong result"));
    EXPECT_EQ(records(), before + 3);
    const std::vector<QString> texts = visible_message_box_texts();
    EXPECT_NE(
        std::find(texts.begin(), texts.end(), QString::fromStdString(L("net_record_kept_locally"))),
        texts.end());
    // Only once, however often the refusal comes.
    app->_handle_cloud_message(cloud::record_refused("again"));
    EXPECT_EQ(records(), before + 3);
}

TEST_F(OnlineFlowsTest, RatingFollowsTheResult) {
    start_game(BLACK);
    board().end_network_game();
    // Between equal ratings the expected score is one half, so a win and a loss move the user by
    // the same 16 points: 1500 becomes 1516 or 1484.
    app->_update_elo_after_game(BLACK);
    EXPECT_EQ(app->current_user->elo_rating, 1516);
    EXPECT_EQ(board().black_rank_label->text().toStdString(), elo_to_display_rank(1516, "ja"));
    // Set back so that each result is measured from the same start.
    app->current_user->elo_rating = 1500;
    app->_update_elo_after_game(WHITE);
    EXPECT_EQ(app->current_user->elo_rating, 1484);
    app->current_user->elo_rating = 1500;
    // No value stands for a game without a winner; between equals that changes nothing.
    app->_update_elo_after_game(std::nullopt);
    EXPECT_EQ(app->current_user->elo_rating, 1500);

    // Unrated users and unrated opponents are left alone.
    app->current_user->elo_rating = 0;
    // A rating of 0 means unrated and must stay 0 even after a win.
    app->_update_elo_after_game(BLACK);
    EXPECT_EQ(app->current_user->elo_rating, 0);
    app->current_user->elo_rating = 1500;
    // Both ratings have to go: the board also remembers the last opponent's, which would still be
    // there to rate against.
    board().opponent_elo.reset();
    board()._last_opponent_elo.reset();
    app->_update_elo_after_game(BLACK);
    EXPECT_EQ(app->current_user->elo_rating, 1500);
}

// Online, the number shown is the one the server stored, never one worked out here: the
// client's own count would give 1516 for this win, and 1500 again after a missed game.
TEST_F(OnlineFlowsTest, TheServersStoredRatingIsShownOnceTheResultIsSeen) {
    clock.advance(500);
    ASSERT_NE(app->_cloud_client, nullptr);
    const auto server_game = [&] {
        app->_handle_cloud_message(
            cloud::match_accepted("match_started", "rival", true, "1級", 1500));
        ASSERT_TRUE(board().net_mode);
        board().end_network_game();
    };
    const auto stored = [](double elo) {
        return cloud::rating_update({elo, 1500, "win", "rival"});
    };

    // It arrives while the result is still on the board: shown when the board rates the game.
    ASSERT_NO_FATAL_FAILURE(server_game());
    app->_handle_cloud_message(stored(1540));
    EXPECT_EQ(app->current_user->elo_rating, 1500) << "shown before the result was seen";
    app->_update_elo_after_game(BLACK);
    EXPECT_EQ(app->current_user->elo_rating, 1540);
    EXPECT_EQ(board().black_rank_label->text().toStdString(), elo_to_display_rank(1540, "ja"));
    EXPECT_NE(app->root->windowTitle().toStdString().find(elo_to_display_rank(1540, "ja")),
              std::string::npos);

    // It comes after the board's rating step, which changed nothing by itself; an unreadable
    // one changes nothing either.
    ASSERT_NO_FATAL_FAILURE(server_game());
    app->_update_elo_after_game(BLACK);
    EXPECT_EQ(app->current_user->elo_rating, 1540);
    app->_handle_cloud_message({{"type", "rating_update"}, {"elo", "high"}});
    EXPECT_EQ(app->current_user->elo_rating, 1540);

    // The promotion follows the server's number: into the dan ranks.
    const RankTable table = get_elo_ranges("ja");
    const auto dan = std::find_if(table.begin(), table.end(),
                                  [](const RankRange& r) { return r.name == "1段"; });
    ASSERT_NE(dan, table.end());
    EXPECT_EQ(app->_promotion_popup, nullptr);
    app->_handle_cloud_message(stored(dan->low + 3));
    EXPECT_EQ(app->current_user->elo_rating, dan->low + 3);
    ASSERT_NE(app->_promotion_popup, nullptr) << "no celebration for the server's new rank";
    EXPECT_TRUE(app->_promotion_popup->isVisible());
    app->_promotion_popup->close();

    // A game the board never rates (given up at Reset) shows the server's rating at once.
    ASSERT_NO_FATAL_FAILURE(server_game());
    app->_reset_to_initial();
    app->_handle_cloud_message(stored(dan->low - 20));
    EXPECT_EQ(app->current_user->elo_rating, dan->low - 20);
}

// The popup stays on top: over a game it would hide the board and take the first click.
TEST_F(OnlineFlowsTest, ThePromotionPopupNeverStaysOverAGame) {
    clock.advance(500);
    ASSERT_NE(app->_cloud_client, nullptr);
    const RankTable table = get_elo_ranges("ja");
    const auto dan = std::find_if(table.begin(), table.end(),
                                  [](const RankRange& r) { return r.name == "1段"; });
    ASSERT_NE(dan, table.end());
    const auto start_server_game = [&] {
        app->_handle_cloud_message(
            cloud::match_accepted("match_started", "rival", true, "1級", 1500));
        ASSERT_TRUE(board().net_mode);
    };
    const auto popup_shown = [&] {
        return app->_promotion_popup != nullptr && app->_promotion_popup->isVisible();
    };
    const auto stored = [](double elo) {
        return cloud::rating_update({elo, 1500, "win", "rival"});
    };

    // Shown after a game, it goes when the next game starts.
    ASSERT_NO_FATAL_FAILURE(start_server_game());
    board().end_network_game();
    app->_update_elo_after_game(BLACK);
    app->_handle_cloud_message(stored(dan->low + 3));
    ASSERT_TRUE(popup_shown());
    ASSERT_NO_FATAL_FAILURE(start_server_game());
    EXPECT_FALSE(popup_shown()) << "the popup stayed over the new game";
    board().end_network_game();
    app->_update_elo_after_game(BLACK);

    // A promotion the server stored late, shown as the next game starts, waits for its end.
    app->current_user->elo_rating = dan->low - 20;
    ASSERT_NO_FATAL_FAILURE(start_server_game());
    board().end_network_game();
    app->_handle_cloud_message(stored(dan->low + 5));
    ASSERT_NO_FATAL_FAILURE(start_server_game());
    EXPECT_EQ(app->current_user->elo_rating, dan->low + 5);
    EXPECT_FALSE(popup_shown()) << "the popup covers the running game";
    board().end_network_game();
    app->_update_elo_after_game(BLACK);
    EXPECT_TRUE(popup_shown()) << "the promotion was lost";
    app->_promotion_popup->close();
}

TEST_F(OnlineFlowsTest, PromotionShowsTheCelebrationAndDemotionDoesNot) {
    // The top of the weakest dan's lower neighbour: one won game crosses into the dan ranks.
    const RankTable table = get_elo_ranges("ja");
    const auto dan = std::find_if(table.begin(), table.end(),
                                  [](const RankRange& r) { return r.name == "1段"; });
    ASSERT_NE(dan, table.end());
    // One point below the dan range, so that any gain crosses the border.
    const int kyu_top = dan->low - 1;
    start_game(BLACK);
    // Against an opponent 400 points stronger the expected score is 1 / (1 + 10) = 0.09, so a win
    // brings about 29 points where an equal opponent would bring 16.
    board().opponent_elo = kyu_top + 400;
    board().end_network_game();
    app->current_user->elo_rating = kyu_top;
    app->_update_elo_after_game(BLACK);
    // Makes sure that the rank really changed before the popup is judged.
    ASSERT_EQ(elo_to_rank(static_cast<int>(app->current_user->elo_rating), "ja"), "1段");
    ASSERT_NE(app->_promotion_popup, nullptr);
    EXPECT_TRUE(app->_promotion_popup->isVisible());
    app->_promotion_popup->close();
    // The pointer is cleared through the event loop some time after closing. Without the wait, the
    // check at the end could see this old popup.
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_promotion_popup == nullptr; }, kWaitMs));

    // The mirror image: from the lowest dan rating, a loss to someone 400 points weaker costs
    // about 29 points and drops the user to kyu.
    app->current_user->elo_rating = dan->low;
    board().opponent_elo = dan->low - 400;
    // Clears the first opponent's rating, so that the one just set is what the loss is rated
    // against.
    board()._last_opponent_elo.reset();
    app->_update_elo_after_game(WHITE);
    EXPECT_EQ(app->_promotion_popup, nullptr);
}

}  // namespace
}  // namespace jorvo
