// The tournament windows against a recording controller: the terms they read from the
// tournament record, the round heading, requesting and withdrawing the drawn game, and the
// challenge window's accept, decline (only after "Yes") and close.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "dialog_fixture.h"
#include "language_guard.h"
#include "ui/dialogs/tournament_offer_dialog.h"
#include "ui/dialogs/tournament_request_dialog.h"
#include "ui/dialogs/tournament_terms.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo::test {
namespace {

using json = nlohmann::json;

// Covers tournament games from the record to the two windows that start them. Terms are read from
// a loosely typed JSON record, with a default for each field that cannot be read, and become the
// settings of an ordinary match offer. The request window sends that offer to the drawn opponent
// and can withdraw it; the challenge window answers the opponent's offer. Both report to a fake
// host, whose records show what was sent. Closing either window leaves the game undecided, and
// only a confirmed decline gives it up.
TEST(TournamentTermsTest, FieldsThatCannotBeReadTakeTheirDefaults) {
    jorvo::testing::LanguageGuard language;
    set_language("ja");
    const TournamentTerms bare = read_tournament_terms(json{{"name_prefix", "春"}});
    EXPECT_EQ(bare.name, "春");
    // A search that may match only at position 0 tests how the text begins. It ties the 600 to the
    // ten minutes shown to the user.
    EXPECT_EQ(
        format_time_display("byoyomi", bare.main_time, bare.byoyomi, bare.periods).rfind("10分", 0),
        0u);
    EXPECT_EQ(std::make_tuple(bare.main_time, bare.byoyomi, bare.periods, bare.komi),
              std::make_tuple(600, 30, 5, 6.5));

    // The main time is taken as seconds in spite of its key: 900 is shown as 15分. The text "20" is
    // read as the number 20, while null and "seven" give the defaults of 5 periods and 6.5 komi.
    const TournamentTerms set = read_tournament_terms(json{{"match_main_min", 900},
                                                           {"match_byoyomi_sec", "20"},
                                                           {"match_byoyomi_count", nullptr},
                                                           {"match_komi", "seven"}});
    EXPECT_EQ(
        format_time_display("byoyomi", set.main_time, set.byoyomi, set.periods).rfind("15分", 0),
        0u);
    EXPECT_EQ(std::make_tuple(set.byoyomi, set.periods, set.komi), std::make_tuple(20, 5, 6.5));
    // The record has no field for the kind of clock; the settings are byoyomi with no increment.
    const MatchSettings played = set.settings();
    EXPECT_EQ(played.time_control, "byoyomi");
    EXPECT_EQ(played.fischer_increment, 0);
    EXPECT_EQ(read_tournament_terms(std::nullopt).main_time, 600);
}

TEST(TournamentTermsTest, TheRoundHeadingFollowsTheWinsLeftAndTheStartTime) {
    jorvo::testing::LanguageGuard language;
    set_language("en");
    struct Case {
        json answer;
        std::string heading;
    };
    // The wins still needed name the round: 1 is the final, 2 the semi-final, and 3 gives the last
    // 8, which is 2 to the power of 3. Without that number the plain round is shown, and without a
    // round nothing. A start is added only when scheduled_at holds a time of day; a date alone
    // adds nothing.
    const Case cases[] = {
        {{{"wins_left", 1}, {"round", 3}}, "Final"},
        {{{"wins_left", 2}, {"round", 2}}, "Semi-final"},
        {{{"wins_left", 3}, {"round", 2}}, "Round 2 (last 8)"},
        {{{"round", 4}}, "Round 4"},
        {json::object(), ""},
        {{{"wins_left", 3}, {"round", 1}, {"scheduled_at", "2026-12-16T19:30:00"}},
         "Round 1 (last 8)\u3000starts 19:30"},
        {{{"round", 1}, {"scheduled_at", "2026-12-16"}}, "Round 1"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tournament_round_heading(c.answer), c.heading) << c.answer.dump();
    }
}

// Shared ground for both windows: one set of terms, a recording host and a main window. There is
// no virtual time here, as these tests do not wait for anything to lapse.
class TournamentDialogTest : public ::testing::Test {
  protected:
    void SetUp() override { set_language("en"); }

    // The 900 seconds and 7.5 komi differ from the defaults of 600 and 6.5, so terms that were not
    // read would show up. The byoyomi fields are left out and take their defaults. Each call
    // builds a new value, which a window may take over.
    static TournamentSetup setup() {
        // No server: the round is not asked for.
        return {json{{"name_prefix", "Spring"}, {"match_main_min", 900}, {"match_komi", 7.5}}, "",
                ""};
    }

    // The open question box of the decline, answered.
    static void answer_question(QMessageBox::StandardButton answer) {
        QMessageBox* box = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* b = qobject_cast<QMessageBox*>(w); b && b->isVisible()) box = b;
        }
        ASSERT_NE(box, nullptr) << "no question was asked";
        QTest::mouseClick(box->button(answer), Qt::LeftButton);
    }

    jorvo::testing::LanguageGuard language_;
    jorvo::testing::TempDir dir;
    FakeMatchHost host{dir.path()};
    QWidget main;
};

TEST_F(TournamentDialogTest, WithoutAnOpponentNothingCanBeRequested) {
    auto* dialog = new TournamentRequestDialog(&main, &host, setup(), std::nullopt);
    EXPECT_FALSE(dialog->request_button->isEnabled());
    EXPECT_EQ(dialog->status_label->text(), "Your opponent is not logged in yet.");
    EXPECT_EQ(dialog->player_value->text(), "-");
    // Called directly because a disabled button ignores clicks: the handler itself must also
    // refuse when there is no opponent.
    dialog->_on_request();
    EXPECT_TRUE(host.hosted.empty());
    QTest::mouseClick(dialog->close_button, Qt::LeftButton);
    EXPECT_EQ(host.match_closed, std::vector<QWidget*>{dialog});
}

TEST_F(TournamentDialogTest, RequestingOffersTheTournamentsTermsAndWithdrawingTakesItBack) {
    QPointer<TournamentRequestDialog> dialog =
        new TournamentRequestDialog(&main, &host, setup(), DrawnOpponent{"rival", "2段"});
    EXPECT_EQ(dialog->windowTitle(), "Jorvo Tournament Title Match [Spring]");
    EXPECT_EQ(dialog->player_value->text(), "rival");
    EXPECT_EQ(dialog->rank_value->text(), "2段");
    EXPECT_FALSE(dialog->withdraw_button->isEnabled());

    QTest::mouseClick(dialog->request_button, Qt::LeftButton);
    ASSERT_EQ(host.hosted.size(), 1u);
    // The expected value comes from the same reader that the window relies on, so the next line
    // checks the main time against a plain number too.
    EXPECT_EQ(host.hosted[0], read_tournament_terms(setup().tournament).settings());
    EXPECT_EQ(host.hosted[0].main_time, 900);
    EXPECT_TRUE(dialog->is_hosting());
    EXPECT_FALSE(dialog->request_button->isEnabled());
    // The button is disabled by now, so the direct call shows that the handler itself refuses a
    // second request.
    dialog->_on_request();
    EXPECT_EQ(host.hosted.size(), 1u) << "one request at a time";

    QTest::mouseClick(dialog->withdraw_button, Qt::LeftButton);
    EXPECT_EQ(host.stops, std::vector<std::string>{"user"});
    EXPECT_EQ(dialog->status_label->text(), "Match request cancelled.");
    EXPECT_TRUE(dialog->request_button->isEnabled());

    QTest::mouseClick(dialog->request_button, Qt::LeftButton);
    dialog->close();
    // The one stop is from the earlier withdrawal. The ordinary match dialog withdraws its offer
    // on closing; here the request has to outlive the window.
    EXPECT_EQ(host.stops.size(), 1u) << "closing leaves the request standing";
    EXPECT_EQ(host.match_closed.size(), 1u);
    run_deferred_deletes();
    EXPECT_TRUE(dialog.isNull());

    // The last argument says that a request already stands. The new window then starts in the
    // hosting state, with withdrawing possible, without making another offer.
    auto* again =
        new TournamentRequestDialog(&main, &host, setup(), DrawnOpponent{"rival", ""}, true);
    EXPECT_TRUE(again->is_hosting()) << "a new window shows the standing request";
    EXPECT_TRUE(again->withdraw_button->isEnabled());
    again->_close();
}

TEST_F(TournamentDialogTest, DecliningAsksFirstAndOnlyYesLosesTheGame) {
    QPointer<TournamentOfferDialog> dialog =
        new TournamentOfferDialog(&main, &host, setup(), server_offer("rival"));
    EXPECT_EQ(dialog->windowTitle(), "Spring Title Match - Challenge");
    // The challenge is not given out as a listed offer, although the window was opened for one.
    EXPECT_TRUE(dialog->get_offers().empty());

    QTest::mouseClick(dialog->decline_button, Qt::LeftButton);
    // After "No" the window must be as before: still open, with nothing sent and nobody declined,
    // so that the second click can ask again.
    ASSERT_NO_FATAL_FAILURE(answer_question(QMessageBox::No));
    EXPECT_FALSE(dialog->closed());
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.declined.empty());

    QTest::mouseClick(dialog->decline_button, Qt::LeftButton);
    ASSERT_NO_FATAL_FAILURE(answer_question(QMessageBox::Yes));
    EXPECT_TRUE(dialog->closed());
    ASSERT_EQ(host.sent.size(), 1u);
    // The server is told with a message of its own that names no opponent. The ordinary refusal by
    // name is recorded as well.
    EXPECT_EQ(host.sent[0], (json{{"type", "tournament_decline"}}));
    EXPECT_EQ(host.declined, std::vector<std::string>{"rival"});
    ASSERT_EQ(host.offer_closed.size(), 1u);
    // A decline reports the same reason as a plain close, so the reason alone does not tell the
    // host that the game was given up.
    EXPECT_EQ(host.offer_closed[0].reason, "close");
}

TEST_F(TournamentDialogTest, AcceptingStartsFromTheOffersTermsAndClosingDecidesNothing) {
    auto* first =
        new TournamentOfferDialog(&main, &host, setup(), server_offer("rival", 1500, 900));
    // The close button asks no question and sends no answer, so the challenge stays open and the
    // same offer can be shown in a second window.
    QTest::mouseClick(first->close_button, Qt::LeftButton);
    EXPECT_TRUE(host.sent.empty());
    EXPECT_TRUE(host.declined.empty());
    ASSERT_EQ(host.offer_closed.size(), 1u);
    EXPECT_EQ(host.offer_closed[0].reason, "close");

    auto* second =
        new TournamentOfferDialog(&main, &host, setup(), server_offer("rival", 1500, 900));
    QTest::mouseClick(second->accept_button, Qt::LeftButton);
    EXPECT_TRUE(second->closed());
    EXPECT_EQ(host.board_prepared, 1);
    ASSERT_EQ(host.game_params.size(), 1u);
    EXPECT_EQ(host.game_params[0].value("main_time", 0), 900);
    ASSERT_EQ(host.sent.size(), 1u);
    // The target is the opponent, but rank and rating are the user's own: 1850, not the rival's
    // 1500.
    EXPECT_EQ(
        host.sent[0],
        (json{{"type", "match_accept"}, {"target", "rival"}, {"rank", "3段"}, {"elo", 1850}}));
    ASSERT_EQ(host.offer_closed.size(), 2u);
    // The first entry is from the window closed earlier; accepting adds one more, with its own
    // reason.
    EXPECT_EQ(host.offer_closed[1].reason, "accept");
}

}  // namespace
}  // namespace jorvo::test
