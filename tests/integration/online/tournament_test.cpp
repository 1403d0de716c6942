// Tournament play from the App: a tournament made with the server's administrator command, the
// App logged in through the tournament box, the drawn game requested from the request window
// and started with the tournament's terms, and a challenge that goes away or is declined (which
// loses the round, as the server says).

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "base/lang.h"
#include "net/api_tournament.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_dialog.h"
#include "ui/dialogs/match_offer_dialog.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/rounded_entry.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

// Drives a real App through tournaments created on the shared server with its administrator
// command, while headless clients act as the opponents. The helpers depend on one another in
// order: the accounts exist first, then start_tournament creates, fills and starts the tournament,
// then open_tournament_app logs in through the box that an open tournament makes available, and
// then the tests wait for the drawn opponent. The tournament's id is shared state: it is filled
// while creating and read again when the test is torn down. The tests then follow a request or a
// challenge between App, server and opponent, and read the outcome from the App's windows as well
// as from what the clients and the server report.
class TournamentTest : public OnlineTest {
  protected:
    // The base class is torn down first, so the tournament is cancelled after that. An empty id
    // means that no tournament was created, and nothing is sent then. The command's result is
    // ignored, so a tournament that already has its champion is no special case here.
    void TearDown() override {
        OnlineTest::TearDown();
        // Only one tournament is open at a time for the login screens of later tests.
        if (!tournament_id_.empty()) shared_server->admin({"tournament", "cancel", tournament_id_});
    }

    // A running tournament of the two, drawn against each other, with its own terms.
    void start_tournament(const std::string& name, const std::string& first,
                          const std::string& second) {
        // The vector type is spelled out so that the call goes to the overload below, which holds
        // the whole procedure for any number of entrants.
        start_tournament(name, std::vector<std::string>{first, second});
    }

    // A running tournament of the entrants, drawn at random, with its own terms.
    void start_tournament(const std::string& name, const std::vector<std::string>& entrants) {
        // The tests compare offers, clocks and window texts with these numbers: 900 s of main
        // time, 3 periods of 20 s and a komi of 7.5. Change them here and the expected values in
        // the tests must change too.
        const auto made =
            shared_server->admin({"tournament", "create", name, "--main-sec", "900",
                                  "--byoyomi-sec", "20", "--byoyomi-count", "3", "--komi", "7.5"});
        ASSERT_EQ(made.exit_code, 0) << made.output;
        const auto at = made.output.find("Tournament ");
        const auto end = made.output.find(" created");
        ASSERT_NE(at, std::string::npos);
        // "Tournament " is 11 characters long, so the id starts at `at + 11` and ends where "
        // created" starts. With "Tournament 7 created", at is 0 and end is 12, so one character is
        // taken from position 11: "7".
        tournament_id_ = made.output.substr(at + 11, end - at - 11);
        // One command enters everybody: the id is followed by as many handles as there are
        // entrants.
        std::vector<std::string> enter = {"tournament", "enter", tournament_id_};
        enter.insert(enter.end(), entrants.begin(), entrants.end());
        ASSERT_EQ(shared_server->admin(enter).exit_code, 0);
        // Started last, since the draw is made among those who have been entered by then.
        ASSERT_EQ(shared_server->admin({"tournament", "start", tournament_id_}).exit_code, 0);
    }

    // The App logged in as `handle` with the tournament box ticked.
    void open_tournament_app(const std::string& handle) {
        // The App is built here and not earlier: its login screen looks for an open tournament, so
        // start_tournament must have run before this.
        app = std::make_unique<App>();
        app_handle = handle;
        LoginScreen& screen = *app->login_screen;
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.found_tournament.has_value(); }, kWaitMs))
            << "the login screen found no open tournament";
        screen.login_handle->set(QString::fromStdString(handle));
        // Setting the handle from code moves no keyboard focus, so the event that a user causes by
        // leaving the field is sent by hand. The wait below shows that the tournament box appears
        // after it for an entrant.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(screen.login_handle->entry(), &out);
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen.tournament_box_shown(); }, kWaitMs))
            << "no tournament box for an entrant";
        screen.tournament_box->setChecked(true);
        // Emptied before typing, so that the typed keys are the whole password whatever the field
        // held before.
        screen.login_password->set({});
        QTest::keyClicks(screen.login_password->entry(), kPassword);
        QTest::keyClick(screen.login_password->entry(), Qt::Key_Return);
        // Both conditions are needed: the game screen alone does not show that the cloud
        // connection, over which offers and draws arrive, is up.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return app->_current_frame == app->_game_frame && app->cloud_connected(); },
            kWaitMs));
        ASSERT_TRUE(app->tournament_mode_on);
    }

    // The App sees its drawn opponent, and nobody else but itself, once the server knows it plays
    // in the tournament and has named the opponent.
    void wait_until_only_opponent_online(const std::string& opponent) {
        // Reads the App's list anew on each call, because the wait below polls it while the
        // server's updates come in.
        auto others = [&] {
            std::vector<std::string> handles;
            for (const auto& user : app->_online_users) {
                if (user.handle != app_handle) handles.push_back(user.handle);
            }
            return handles;
        };
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Comparing with a list of one handle rejects an empty list as well as one with a
                // further player in it. The drawn opponent is checked in the same poll, so both
                // hold at the same moment.
                return others() == std::vector<std::string>{opponent} &&
                       app->_drawn_opponent() == opponent;
            },
            kWaitMs))
            << "the App does not see just " << opponent << " as its drawn opponent";
    }

    // Finds a question the App has opened by itself, to which the test holds no pointer. It
    // returns the first visible message box, whatever it says, or null; callers wait for a
    // non-null result before using it, and older boxes must be closed beforehand.
    static QMessageBox* visible_question() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) return box;
        }
        return nullptr;
    }

    // Empty until the create command has answered; TearDown takes a non-empty value as the sign
    // that there is a tournament to cancel.
    std::string tournament_id_;
};

// Covers the path where the App asks. The rival is a headless client that is already online, so it
// can receive the request and accept it, and the terms are checked three times: in the window, in
// the offer the rival gets and on the started board.
TEST_F(TournamentTest, TheRequestedDrawnGameStartsWithTheTournamentsTerms) {
    const std::string me = fresh_handle("tmia");
    const std::string rival = fresh_handle("tnoah");
    make_account(me, 1500);
    test::TestClient& peer = open_headless(rival, 1600);
    ASSERT_NO_FATAL_FAILURE(start_tournament("夏の", me, rival));
    peer.send(cloud::set_tournament());
    ASSERT_NO_FATAL_FAILURE(open_tournament_app(me));
    ASSERT_NO_FATAL_FAILURE(wait_until_only_opponent_online(rival));

    // The match button opens the request window in place of the match dialog.
    QTest::mouseClick(board().btn_game, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->_tournament_request_dialog != nullptr; }, kWaitMs));
    EXPECT_EQ(app->_current_match_dialog, nullptr);
    TournamentRequestDialog& window = *app->_tournament_request_dialog;
    EXPECT_EQ(window.player_value->text().toStdString(), rival);
    EXPECT_TRUE(window.title_label->text().contains(QString::fromUtf8("夏の")));
    // The expected texts come from the same formatting functions the App has, so the test pins the
    // numbers and not the wording.
    EXPECT_EQ(window.time_value->text().toStdString(), format_time_display("byoyomi", 900, 20, 3));
    EXPECT_EQ(window.komi_value->text().toStdString(), format_komi_display(7.5));
    // The round comes from the server, on a worker.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.heading_label->text().isEmpty(); }, kWaitMs))
        << "no round heading";
    // With two entrants the first round is already the final.
    EXPECT_EQ(window.heading_label->text().toStdString(), L("tour_final"));

    // Closed, the window decides nothing; the match button opens a new one.
    QTest::mouseClick(window.close_button, Qt::LeftButton);
    EXPECT_TRUE(window.closed());
    QTest::mouseClick(board().btn_game, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The pointer may still name the closed window, so being set is not enough; the window
            // must also be open.
            return app->_tournament_request_dialog && !app->_tournament_request_dialog->closed();
        },
        kWaitMs))
        << "no new request window";
    // A new reference is needed, because `window` belongs to the dialog that was closed.
    TournamentRequestDialog& again = *app->_tournament_request_dialog;

    QTest::mouseClick(again.request_button, Qt::LeftButton);
    EXPECT_EQ(again.status_label->text().toStdString(), L("tour_waiting"));
    const auto offer =
        await(peer, "match_offer", [&](const Json& m) { return m.value("from", "") == me; });
    ASSERT_TRUE(offer) << "the opponent never heard the request";
    // The fallback of 0 differs from the expected values, so a term missing from the offer fails
    // the check instead of passing unnoticed.
    EXPECT_EQ(offer->value("main_time", 0), 900);
    EXPECT_EQ(offer->value("byo_time", 0), 20);
    EXPECT_EQ(offer->value("byo_periods", 0), 3);
    EXPECT_EQ(offer->value("komi", 0.0), 7.5);

    peer.send(cloud::match_accept(me, "1級", 1600));
    ASSERT_TRUE(await(peer, "match_started"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs))
        << "the game did not start on the App's board";
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return app->_tournament_request_dialog == nullptr; }, kWaitMs))
        << "the request window stays open during the game";
    ASSERT_TRUE(board().timer_black && board().timer_white);
    const ClockState black = clock_state(*board().timer_black);
    // The clock may already be running when it is read, so up to 5 of the 900 seconds may be gone.
    EXPECT_GE(black.remaining, 895);
    EXPECT_LE(black.remaining, 900);
    EXPECT_EQ(board()._komi, 7.5);
    EXPECT_EQ(board()._time_control, "byoyomi");
    EXPECT_EQ(app->_cloud_match_settings.byo_time, 20);
    EXPECT_EQ(app->_cloud_match_settings.byo_periods, 3);
    peer.send(cloud::resign());
}

// Covers the path where the App is asked. The same offer is sent twice: the first is withdrawn by
// its sender, the second is declined by the user, first answering "No" to the confirmation and
// then "Yes".
TEST_F(TournamentTest, AChallengeThatGoesClosesItsWindowAndADeclineLosesTheRound) {
    const std::string me = fresh_handle("tolga");
    const std::string rival = fresh_handle("tpia");
    make_account(me, 1500);
    test::TestClient& peer = open_headless(rival, 1600);
    ASSERT_NO_FATAL_FAILURE(start_tournament("秋の", me, rival));
    peer.send(cloud::set_tournament());
    ASSERT_NO_FATAL_FAILURE(open_tournament_app(me));
    ASSERT_NO_FATAL_FAILURE(wait_until_only_opponent_online(rival));

    // byoyomi_terms supplies the time and komi; the type, rank and rating added here turn them
    // into an offer the server can pass on.
    Json offer = byoyomi_terms(900, 20, 3, 7.5);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1600;
    peer.send(offer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_tournament_offer_dialog != nullptr; }, kWaitMs))
        << "the challenge opened no tournament window";
    EXPECT_EQ(app->_current_offer_dialog, nullptr) << "no offers dialog in tournament mode";
    EXPECT_EQ(app->_tournament_offer_dialog->challenger(), rival);

    // Withdrawn, the challenge takes its window along and the user is told.
    peer.send(cloud::match_cancel("user"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_tournament_offer_dialog == nullptr; }, kWaitMs))
        << "the window of a withdrawn challenge stays open";
    EXPECT_NE(message_box_titled(QString::fromStdString(L("msg_taken_title"))), nullptr);
    // The notice must be gone before the decline below: visible_question returns the first visible
    // message box and could take this one for the confirmation.
    close_message_boxes();

    peer.send(offer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_tournament_offer_dialog != nullptr; }, kWaitMs));
    TournamentOfferDialog& window = *app->_tournament_offer_dialog;
    // "No" keeps everything as it was.
    QTest::mouseClick(window.decline_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible_question() != nullptr; }, kWaitMs));
    EXPECT_EQ(visible_question()->text().toStdString(), L("tour_decline_confirm"));
    QTest::mouseClick(visible_question()->button(QMessageBox::No), Qt::LeftButton);
    EXPECT_FALSE(window.closed());
    // A missing field reads as false here, so the check passes on a clear statement that the user
    // is still in the tournament.
    EXPECT_TRUE(net::api_tournament_participant(shared_server->base_url(), me)
                    .body.value("participant", false));

    QTest::mouseClick(window.decline_button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return visible_question() != nullptr; }, kWaitMs));
    QTest::mouseClick(visible_question()->button(QMessageBox::Yes), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return app->_tournament_offer_dialog == nullptr; }, kWaitMs));
    EXPECT_TRUE(await(peer, "match_declined")) << "the challenger was not told";
    bool out = false;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            const auto answer = net::api_tournament_participant(shared_server->base_url(), me);
            // The fallback is true this time: an answer without the field, or one that is no
            // object, counts as "not out yet" and is asked for again rather than taken as the lost
            // round.
            out = answer.body.is_object() && !answer.body.value("participant", true);
            // Spaces out the requests to the server while it has not recorded the loss.
            if (!out) QTest::qWait(100);
            return out;
        },
        kWaitMs))
        << "the server did not record the declined round as lost";
    // The App also keeps the decline on its own side, under the challenger's handle.
    EXPECT_TRUE(app->is_offer_declined(rival));
}

// Plays a tournament of four from the first offer to the title. Two rounds are needed, so the
// App's second opponent depends on a game between two headless clients, which the test must play
// out as well.
TEST_F(TournamentTest, OnlyTheDrawnOpponentChallengesAndTheModeLastsUntilTheTitle) {
    const std::string me = fresh_handle("tyuki");
    make_account(me, 1500);
    std::vector<test::TestClient*> entrants;
    for (const char* stem : {"tken", "tmai", "tsora"}) {
        entrants.push_back(&open_headless(fresh_handle(stem), 1500));
    }
    // Neither of these two is entered: one makes an offer the App must not show, the other proves
    // that the offer was sent round.
    test::TestClient& stranger = open_headless(fresh_handle("tstranger"), 1500);
    test::TestClient& watcher = open_headless(fresh_handle("twatcher"), 1500);
    ASSERT_NO_FATAL_FAILURE(start_tournament(
        "冬の", {me, entrants[0]->handle(), entrants[1]->handle(), entrants[2]->handle()}));
    for (auto* entrant : entrants) entrant->send(cloud::set_tournament());
    ASSERT_NO_FATAL_FAILURE(open_tournament_app(me));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->_drawn_opponent().empty(); }, kWaitMs))
        << "the server never named the App's drawn opponent";
    test::TestClient* rival = nullptr;
    std::vector<test::TestClient*> other_pair;
    // Both branches yield a reference to a pointer, which is then assigned. The drawn opponent
    // goes into `rival`; another entrant is appended to other_pair, and the assignment writes the
    // same pointer again. Of three entrants, one becomes the rival and two remain as the other
    // semi-final.
    for (auto* entrant : entrants) {
        (entrant->handle() == app->_drawn_opponent() ? rival : other_pair.emplace_back(entrant)) =
            entrant;
    }
    ASSERT_TRUE(rival);
    ASSERT_NO_FATAL_FAILURE(wait_until_only_opponent_online(rival->handle()));

    // A stranger's offer opens nothing: the server keeps it from the App, and one that came
    // anyway would be left alone.
    Json offer = byoyomi_terms(900, 20, 3, 7.5);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    stranger.send(offer);
    // Waiting for the watcher shows that the server has handled the offer, so a quiet App is not
    // just a matter of timing.
    ASSERT_TRUE(await(watcher, "match_offer", [&](const Json& m) {
        return m.value("from", "") == stranger.handle();
    })) << "the stranger's offer went nowhere";
    MatchSettings terms;
    terms.main_time = 900;
    terms.byo_time = 20;
    terms.byo_periods = 3;
    terms.komi = 7.5;
    // Hands the App the same offer directly, past the server, to test the App's own check of who
    // is asking.
    app->_handle_cloud_message(cloud::match_offer({stranger.handle(), "1級", 1500, terms}));

    // The drawn opponent's request opens the challenge window, and nothing else opened.
    rival->send(offer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_tournament_offer_dialog != nullptr; }, kWaitMs))
        << "the drawn opponent's request opened no challenge window";
    // Had the stranger's offer opened a window, its handle would stand here instead.
    EXPECT_EQ(app->_tournament_offer_dialog->challenger(), rival->handle());
    EXPECT_EQ(app->_current_offer_dialog, nullptr);
    EXPECT_EQ(app->_current_match_dialog, nullptr);

    // Round 1: accepted and won (the opponent resigns). The mode stays, and the App hears that
    // it is through to the final, whose opponent is not known yet.
    QTest::mouseClick(app->_tournament_offer_dialog->accept_button, Qt::LeftButton);
    ASSERT_TRUE(await(*rival, "match_accepted"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs));
    rival->send(cloud::resign());
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().game.game_over; }, kWaitMs));
    // Of four entrants two are left after one round, so round 2 is the final and one win remains.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return app->_tournament_status && app->_tournament_status->round == 2; }, kWaitMs))
        << "the App never heard it is through";
    EXPECT_EQ(app->_tournament_status->wins_left, 1);
    // The other semi-final has not been played, so there is nobody to name yet.
    EXPECT_TRUE(app->_drawn_opponent().empty());
    EXPECT_TRUE(app->tournament_mode_on) << "a finished game ended tournament mode";
    // Leaves time for boxes that follow the end of the game, so that they are closed here and do
    // not cover the next steps.
    QTest::qWait(500);
    close_message_boxes();
    QTest::mouseClick(board().btn_reset, Qt::LeftButton);
    EXPECT_TRUE(app->tournament_mode_on) << "Reset ended tournament mode";
    EXPECT_NE(app->root->windowTitle().toStdString().find("冬のトーナメント"), std::string::npos)
        << app->root->windowTitle().toStdString();

    // The other semi-final ends: the App's final opponent is drawn and appears in its window.
    test::TestClient& loser = *other_pair[0];
    test::TestClient& finalist = *other_pair[1];
    loser.send(offer);
    // The finalist must have heard the offer before it accepts it.
    ASSERT_TRUE(await(finalist, "match_offer",
                      [&](const Json& m) { return m.value("from", "") == loser.handle(); }));
    finalist.send(cloud::match_accept(loser.handle(), "1級", 1500));
    ASSERT_TRUE(await(loser, "match_accepted"));
    loser.send(cloud::resign());
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->_drawn_opponent() == finalist.handle(); }, kWaitMs))
        << "the final's opponent was never drawn for the App";
    QTest::mouseClick(board().btn_game, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->_tournament_request_dialog != nullptr; }, kWaitMs));
    TournamentRequestDialog& window = *app->_tournament_request_dialog;
    EXPECT_EQ(window.player_value->text().toStdString(), finalist.handle());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.heading_label->text().toStdString() == L("tour_final"); }, kWaitMs));

    // The final, counted: the App walls off a corner in which the opponent's stone cannot live,
    // and takes the title whichever colour it has.
    QTest::mouseClick(window.request_button, Qt::LeftButton);
    ASSERT_TRUE(
        await(finalist, "match_offer", [&](const Json& m) { return m.value("from", "") == me; }));
    finalist.send(cloud::match_accept(me, "1級", 1500));
    ASSERT_TRUE(await(finalist, "match_started"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return board().net_mode && board().my_color; }, kWaitMs));
    // The first list is the App's, the second the finalist's. The App's nine stones run along x =
    // 4 and y = 4 and close off the 16 points with both coordinates from 0 to 3. The finalist's
    // stone at (1, 1) lies inside; its other eight stand along the edge y = 18 and enclose
    // nothing.
    ASSERT_NO_FATAL_FAILURE(play_stones(
        finalist, {{0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}, {4, 1}, {4, 0}},
        {{1, 1}, {10, 18}, {11, 18}, {12, 18}, {13, 18}, {14, 18}, {15, 18}, {16, 18}, {17, 18}}));
    // Who passes first depends on the colours, so the side to move is asked for in each round.
    // Both branches wait until the pass has arrived on the other side; otherwise the second round
    // could still see the old turn.
    for (int pass = 0; pass < 2; ++pass) {
        if (app_to_move()) {
            QTest::mouseClick(board().btn_pass, Qt::LeftButton);
            ASSERT_TRUE(await(finalist, "pass"));
        } else {
            const std::size_t before = board().game.move_history.size();
            finalist.send(cloud::pass());
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return board().game.move_history.size() == before + 1; }, kWaitMs));
        }
    }
    // Nobody resigns here, so the title depends on the count that follows the two passes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !app->tournament_mode_on; }, kWaitMs))
        << "the title did not end tournament mode";
    EXPECT_NE(message_box_titled(QString::fromStdString(L("tour_title"))), nullptr);
    EXPECT_NE(shared_server->admin({"tournament", "list"}).output.find("champion " + me),
              std::string::npos);
}

// Covers a request that nobody answers: the peer hears it but stays silent until the server's time
// for offers runs out.
TEST_F(TournamentTest, ARequestTheServerDroppedCanBeMadeAgain) {
    const std::string me = fresh_handle("tren");
    const std::string rival = fresh_handle("tkai");
    make_account(me, 1500);
    test::TestClient& peer = open_headless(rival, 1500);
    ASSERT_NO_FATAL_FAILURE(start_tournament("雪の", me, rival));
    peer.send(cloud::set_tournament());
    ASSERT_NO_FATAL_FAILURE(open_tournament_app(me));
    ASSERT_NO_FATAL_FAILURE(wait_until_only_opponent_online(rival));
    // Shortened to one second once the App is logged in, so that the first request lapses within
    // the test's waiting time.
    ASSERT_EQ(shared_server->admin({"set-setting", "offer_timeout_sec", "1"}).exit_code, 0);

    QTest::mouseClick(board().btn_game, Qt::LeftButton);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return app->_tournament_request_dialog != nullptr; }, kWaitMs));
    TournamentRequestDialog& window = *app->_tournament_request_dialog;
    QTest::mouseClick(window.request_button, Qt::LeftButton);
    ASSERT_TRUE(await(peer, "match_offer"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return window.status_label->text().toStdString() == L("tour_request_lapsed"); },
        kWaitMs))
        << "the window still says " << window.status_label->text().toStdString();
    // The setting belongs to the shared server, so it is raised again before the second request,
    // which would otherwise lapse after a second too.
    shared_server->admin({"set-setting", "offer_timeout_sec", "180"});
    // The lapse must undo the whole waiting state: the App no longer counts as hosting, asking is
    // possible again and there is nothing left to withdraw.
    EXPECT_FALSE(app->_is_hosting);
    EXPECT_TRUE(window.request_button->isEnabled());
    EXPECT_FALSE(window.withdraw_button->isEnabled());

    // Asked again, it reaches the opponent again.
    peer.clear();
    QTest::mouseClick(window.request_button, Qt::LeftButton);
    EXPECT_EQ(window.status_label->text().toStdString(), L("tour_waiting"));
    // The client was cleared before the click so that this wait is met by the second request and
    // not by the first one.
    EXPECT_TRUE(await(peer, "match_offer"));
}

}  // namespace
}  // namespace jorvo::online
