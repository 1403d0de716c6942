// An offer goes while the user takes it: someone else took it first (the offerer is playing),
// or the offerer withdrew it. Either way the user is told rather than left waiting.

#include <QMessageBox>
#include <QTest>

#include "base/lang.h"
#include "net/cloud_messages.h"
#include "online_fixture.h"
#include "ui/board/go_board.h"
#include "ui/dialogs/match_offer_dialog.h"

namespace jorvo::online {
namespace {

namespace cloud = net::cloud;

TEST_F(OnlineTest, AcceptingAnOfferSomeoneElseTookFirstShowsTheBusyNotice) {
    const std::string me = fresh_handle("gwen");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& offerer = open_headless(fresh_handle("hugo"), 1500);
    test::TestClient& quicker = open_headless(fresh_handle("ivan"), 1500);

    Json offer = byoyomi_terms(600, 30, 5);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    offerer.send(offer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_current_offer_dialog != nullptr; }, kWaitMs));
    MatchOfferDialog& dialog = *app->_current_offer_dialog;

    // The other taker is first. Waiting for that on this thread keeps the App from handling
    // what the server says meanwhile, as when the user presses Accept at that very moment.
    ASSERT_TRUE(quicker.take(
        "match_offer", [&](const Json& m) { return m.value("from", "") == offerer.handle(); }));
    quicker.send(cloud::match_accept(offerer.handle(), "1級", 1500));
    ASSERT_TRUE(quicker.take("match_started")) << "the other taker's game did not start";
    dialog.select_key(offerer.handle());
    ASSERT_EQ(dialog.selected_key(), offerer.handle()) << "the offer was no longer listed";
    dialog._on_accept();

    QMessageBox* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (notice = message_box_titled(QString::fromUtf8("対局申請"))) != nullptr; },
        kWaitMs))
        << "no busy notice";
    EXPECT_EQ(notice->text().toStdString(), L("msg_opponent_busy"));
    EXPECT_FALSE(board().net_mode);
    EXPECT_TRUE(app->_waiting_for_accept.empty());
}

TEST_F(OnlineTest, AcceptingAnOfferWithdrawnMeanwhileSaysItIsGone) {
    const std::string me = fresh_handle("hana");
    make_account(me, 1500);
    open_app(me);
    test::TestClient& offerer = open_headless(fresh_handle("igor"), 1500);
    test::TestClient& witness = open_headless(fresh_handle("jack"), 1500);

    Json offer = byoyomi_terms(600, 30, 5);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    offerer.send(offer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return app->_current_offer_dialog != nullptr; }, kWaitMs));
    MatchOfferDialog& dialog = *app->_current_offer_dialog;

    // Withdrawn; as above, the App handles nothing of it before the user's Accept.
    offerer.send(cloud::match_cancel("user"));
    ASSERT_TRUE(witness.take("match_cancelled", [&](const Json& m) {
        return m.value("from", "") == offerer.handle();
    })) << "the offer was not withdrawn";
    dialog.select_key(offerer.handle());
    ASSERT_EQ(dialog.selected_key(), offerer.handle());
    dialog._on_accept();

    QMessageBox* notice = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (notice = message_box_titled(QString::fromUtf8("対局申請"))) != nullptr; },
        kWaitMs))
        << "no word that the offer is gone";
    EXPECT_EQ(notice->text().toStdString(), L("msg_offer_gone"));
    EXPECT_FALSE(board().net_mode);
}

}  // namespace
}  // namespace jorvo::online
