// The match dialog against a recording controller, on virtual time: offering with the chosen
// conditions, cancelling, the offer time-out, the listed offers and the three ways out.

#include "ui/dialogs/match_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <thread>

#include "base/lang.h"
#include "dialog_fixture.h"
#include "ui/dialogs/offer_table.h"
#include "ui/widgets/glossy_button.h"
#include "ui/widgets/glossy_pill_button.h"
#include "ui/widgets/teal_banner.h"

namespace jorvo::test {
namespace {

using json = nlohmann::json;

// Drives a real match dialog through its widgets and reads the outcome from a fake host that
// records offers, withdrawals, answers, joins and closings. Time moves only when a test advances
// it, and the dialog takes both its timers and its clock from that one source, so time-outs and
// refreshes can be placed to the millisecond. Each test opens the dialog first, acts on it, and
// then checks the host's records together with the dialog's own state. Settings go to a database
// in the test's own folder, which lets a second dialog in the same test find what the first one
// saved.
class MatchDialogTest : public ::testing::Test {
  protected:
    // The tests compare box and row texts such as 6目半, and these are made in the current language,
    // so it is set before a dialog exists.
    void SetUp() override { set_language("ja"); }

    // The fixture follows one dialog at a time: a second call points it at the new dialog, so the
    // earlier one should be gone by then. Timers and clock must both come from the same virtual
    // time, or an offer's age would drift from the refreshes that check it.
    MatchDialog* open(std::vector<std::filesystem::path> config_files = {}) {
        MatchDialogOptions options;
        options.scheduler = time.scheduler.scheduler();
        options.clock = [this] { return time.clock(); };
        options.config_files = std::move(config_files);
        dialog = new MatchDialog(&main, &host, std::move(options));
        return dialog;
    }

    // True means destroyed, not merely hidden. A QPointer turns null when its object is deleted,
    // and a deferred delete needs to be run by hand here because no event loop is running. Once
    // this returns true the dialog must not be used.
    bool closed() {
        run_deferred_deletes();
        return dialog.isNull();
    }

    // Needs a living dialog. The text is returned as UTF-8 for comparison with the L() texts.
    std::string status() const { return dialog->status_label->text().toStdString(); }

    // The order of these members matters. The host is built from the folder's path, so the folder
    // comes first; members are destroyed in reverse, so the main window goes before the time
    // source and the host that a dialog under it may still use.
    testing::TempDir dir;
    FakeMatchHost host{dir.path()};
    VirtualTime time;
    QWidget main;
    QPointer<MatchDialog> dialog;
};

TEST_F(MatchDialogTest, OffersTheChosenByoyomiConditionsAndRemembersThem) {
    open();
    dialog->main_time_box->setCurrentText("15分");
    dialog->byo_time_box->setCurrentText("40秒");
    dialog->byo_periods_box->setCurrentText("3回");
    dialog->komi_box->setCurrentText("6目半");
    dialog->winrate_box->setChecked(false);
    dialog->host_button->invoke();
    dialog->host_button->invoke();  // a second press while offering does nothing

    ASSERT_EQ(host.hosted.size(), 1u);
    // The texts arrive as numbers: 15分 is 900 seconds, 40秒 is 40, 3回 is 3 and 6目半 is 6.5. The last
    // field is the Fischer increment, 0 under byoyomi.
    EXPECT_EQ(host.hosted[0], (MatchSettings{900, 40, 3, 6.5, "byoyomi", 0}));
    EXPECT_EQ(host.show_winrate, false);
    EXPECT_TRUE(dialog->is_hosting());
    EXPECT_EQ(status(), L("match_hosting"));
    EXPECT_FALSE(dialog->host_button->isEnabled());
    EXPECT_TRUE(dialog->cancel_button->isEnabled());

    // The next dialog of this user starts from these conditions.
    dialog->clear_hosting();
    dialog->_on_close();
    ASSERT_TRUE(closed());
    open();
    // This dialog was given no choices of its own, so the texts and the cleared winrate box must
    // come from the settings that the first dialog saved.
    EXPECT_EQ(dialog->chosen_conditions(),
              (MatchConditionTexts{"15分", "40秒", "3回", "6目半", false}));
}

TEST_F(MatchDialogTest, FischerOffersTheServersTermsWhateverTheByoyomiBoxesShow) {
    open();
    dialog->byo_time_box->setCurrentText("60秒");
    dialog->main_time_box->setCurrentText("Fischer");
    EXPECT_FALSE(dialog->byo_time_box->isEnabled());
    EXPECT_FALSE(dialog->byo_periods_box->isEnabled());
    dialog->komi_box->setCurrentText("5目半");
    dialog->host_button->invoke();
    ASSERT_EQ(host.hosted.size(), 1u);
    // 420 and 7 are the Fischer terms. The 60秒 still showing in the disabled box is sent as 0, and
    // komi is the one condition here that comes from its box.
    EXPECT_EQ(host.hosted[0], (MatchSettings{420, 0, 0, 5.5, "fischer", 7}));

    dialog->_on_cancel();
    dialog->main_time_box->setCurrentText("5分");
    EXPECT_TRUE(dialog->byo_time_box->isEnabled());
    EXPECT_TRUE(dialog->byo_periods_box->isEnabled());
}

TEST_F(MatchDialogTest, StartsFromTheAdministratorsDefaults) {
    testing::write_whole_file(dir.path() / "igo_config.json",
                              R"({"default_main_time_min": 20, "default_byoyomi_sec": 40,
                                  "default_byoyomi_count": 3, "default_komi": 6.5})");
    // The first path does not exist and must be passed over, not end the search.
    open({dir.path() / "missing.json", dir.path() / "igo_config.json"});
    EXPECT_EQ(dialog->chosen_conditions(), (MatchConditionTexts{"20分", "40秒", "3回", "6目半"}));
}

TEST_F(MatchDialogTest, AnUnansweredOfferLapsesAtTheServersTimeOut) {
    open();
    dialog->host_button->invoke();
    // One millisecond short of the time-out the offer must still stand, and the next millisecond
    // must end it. Together the two steps pin the exact moment.
    time.advance(kOfferTimeoutMs - 1);
    EXPECT_TRUE(host.stops.empty());
    time.advance(1);
    EXPECT_EQ(host.stops, (std::vector<std::string>{"timeout"}));
    EXPECT_FALSE(dialog->is_hosting());
    EXPECT_EQ(status(), L("match_no_opponent"));
    EXPECT_TRUE(dialog->host_button->isEnabled());
    EXPECT_FALSE(dialog->cancel_button->isEnabled());

    dialog->host_button->invoke();
    // The count includes the lapsed offer, so 2 means that a second one really reached the host.
    EXPECT_EQ(host.hosted.size(), 2u) << "the host button works again";
}

TEST_F(MatchDialogTest, CancelWithdrawsTheOfferAndStopsItsTimer) {
    open();
    dialog->host_button->invoke();
    dialog->_on_cancel();
    EXPECT_EQ(host.stops, (std::vector<std::string>{"user"}));
    EXPECT_EQ(status(), L("match_cancelled"));
    EXPECT_TRUE(dialog->host_button->isEnabled());
    // Twice the time-out is long enough for a timer left running by the cancel to add a second
    // entry to the stops.
    time.advance(kOfferTimeoutMs * 2);
    EXPECT_EQ(host.stops.size(), 1u) << "no time-out after a cancel";

    dialog->_on_cancel();  // not offering: nothing to withdraw, same status
    EXPECT_EQ(host.stops.size(), 1u);
    EXPECT_EQ(status(), L("match_cancelled"));
}

TEST_F(MatchDialogTest, ListsOffersRenewsThemAndDropsStaleOnes) {
    // The dialog takes over offers already listed elsewhere when it is built. They are set before
    // open() and cleared after it to show that the dialog holds its own list by then.
    host.offer_dialog_offers = {server_offer("from_offers_dialog")};
    open();
    host.offer_dialog_offers.clear();  // that dialog closes when this one opens
    dialog->add_cloud_offer(server_offer("alice"));
    // The user's own name is not listed, so three calls add two rows.
    dialog->add_cloud_offer(server_offer("me"));
    dialog->add_cloud_offer(server_offer("bob"));
    EXPECT_EQ(dialog->table->keys(),
              (std::vector<std::string>{"from_offers_dialog", "alice", "bob"}));
    EXPECT_EQ(dialog->table->item(1, 0)->text(), "alice");
    EXPECT_EQ(dialog->table->item(1, 3)->text(), QString::fromUtf8("6目半"));
    EXPECT_EQ(dialog->selected_key(), "from_offers_dialog") << "the first row is chosen";
    EXPECT_TRUE(dialog->accept_button->isVisible());
    EXPECT_TRUE(dialog->decline_button->isVisible());

    // Kept offers come in at the next refresh unless declined, offline or already listed.
    host.online = std::set<std::string>{"carol", "alice", "dave"};
    host.declined_set.insert("dave");
    const double now = time.clock();
    // Of the four kept offers only carol gets in: dave was declined, erin is not online and alice
    // is already listed. Alice's entry carries a LAN address so that the check below can tell
    // whether it replaced her server offer.
    host.pending = {
        {{"name", "carol"}, {"_addr", nullptr}, {"_time", now}},
        {{"name", "dave"}, {"_addr", nullptr}, {"_time", now}},
        {{"name", "erin"}, {"_addr", nullptr}, {"_time", now}},
        {{"name", "alice"}, {"_addr", "10.0.0.9"}, {"_time", now}},
    };
    time.advance(MatchDialog::REFRESH_MS);
    EXPECT_EQ(dialog->table->keys(),
              (std::vector<std::string>{"from_offers_dialog", "alice", "bob", "carol"}));
    // The refresh empties the kept list, including the three offers it turned away.
    EXPECT_TRUE(host.pending.empty());
    EXPECT_FALSE(is_lan_offer(dialog->get_offers().at(1))) << "the listed alice stays";

    // Only alice is heard again; the others lapse at the offer time-out.
    time.advance(30'000);
    dialog->add_cloud_offer(server_offer("alice"));
    // Bob and carol were last heard at the start, so by now their age is the time-out plus two
    // refresh periods. Alice was heard again later and is 30 seconds less one refresh period short
    // of the time-out. The extra refresh period gives the dialog a tick after the older offers
    // have run out.
    time.advance(kOfferTimeoutMs - 30'000 + MatchDialog::REFRESH_MS);
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"alice"}));
    time.advance(30'000);
    EXPECT_TRUE(dialog->table->keys().empty());
    EXPECT_FALSE(dialog->accept_button->isVisible());
    // With no rows left there is nothing to choose, and the accept button is hidden along with the
    // choice.
    EXPECT_EQ(dialog->selected_key(), std::nullopt);
}

TEST_F(MatchDialogTest, AcceptingAServerOfferAnswersThroughTheServerAndCloses) {
    open();
    dialog->add_cloud_offer(server_offer("alice"));
    dialog->add_cloud_offer(server_offer("bob", 2100, 1200));
    // A click on bob's row chooses him.
    const QRect cell = dialog->table->visualItemRect(dialog->table->item(1, 1));
    QTest::mouseClick(dialog->table->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(dialog->selected_key(), "bob");
    EXPECT_EQ(dialog->table->chosen_key(), "bob");

    dialog->accept_button->invoke();
    ASSERT_EQ(host.game_params.size(), 1u);
    // The game starts from bob's terms, while the answer to the server carries the user's own rank
    // and rating: 1850, not bob's 2100.
    EXPECT_EQ(host.game_params[0]["main_time"], 1200);
    EXPECT_EQ(host.sent,
              (std::vector<json>{
                  {{"type", "match_accept"}, {"target", "bob"}, {"rank", "3段"}, {"elo", 1850}}}));
    EXPECT_TRUE(host.declined.empty());
    EXPECT_TRUE(host.stops.empty()) << "nothing was offered, nothing is withdrawn";
    EXPECT_EQ(host.match_closed.size(), 1u);
    EXPECT_TRUE(closed());
}

TEST_F(MatchDialogTest, AcceptingALanOfferJoinsItAndClosesOnlyWhenJoined) {
    open();
    dialog->add_lan_offer({{"name", "lan_player"}, {"port", 19940}}, "192.168.0.12");
    // The LAN offer is looked for after one refresh period; the server offers in the other tests
    // are read straight after they are added.
    time.advance(MatchDialog::REFRESH_MS);
    ASSERT_EQ(dialog->table->keys(), (std::vector<std::string>{"lan_player"}));
    dialog->accept_button->invoke();
    ASSERT_EQ(host.joins.size(), 1u);
    EXPECT_EQ(host.joins[0].address, "192.168.0.12");
    EXPECT_TRUE(host.sent.empty());
    EXPECT_FALSE(dialog->listening());
    EXPECT_FALSE(closed());
    // The host reports the finished join through this callback. The dialog closes from the event
    // queue, so events have to be processed before it can be gone. Until then it stays open,
    // although it has already stopped listening.
    host.join_done();
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed());
}

TEST_F(MatchDialogTest, DeclineRefusesTheChosenOfferOnly) {
    open();
    dialog->add_cloud_offer(server_offer("alice"));
    dialog->add_cloud_offer(server_offer("bob"));
    // No row was clicked, so the choice is the first one, alice. After the refusal it moves to
    // bob, who is neither declined nor dropped.
    dialog->decline_button->invoke();
    EXPECT_EQ(host.declined, (std::vector<std::string>{"alice"}));
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(dialog->selected_key(), "bob");
    EXPECT_FALSE(closed());
}

TEST_F(MatchDialogTest, ClosingKeepsListedOffersUndeclinedAndWithdrawsTheOwnOffer) {
    open();
    dialog->add_cloud_offer(server_offer("alice"));
    dialog->add_cloud_offer(server_offer("bob"));
    // A width other than the default shows that the saved widths are read from the table at
    // closing. The other three columns keep 120, 80 and 70.
    dialog->table->setColumnWidth(2, 222);
    dialog->host_button->invoke();
    dialog->close();  // the close box

    EXPECT_TRUE(host.declined.empty());
    ASSERT_EQ(host.kept.size(), 2u);
    EXPECT_EQ(host.kept[0]["name"], "alice");
    EXPECT_EQ(host.stops, (std::vector<std::string>{"user"}));
    EXPECT_EQ(host.match_closed.size(), 1u);
    EXPECT_TRUE(closed());
    time.advance(kOfferTimeoutMs * 2);
    EXPECT_EQ(host.stops.size(), 1u) << "timers die with the dialog";

    // The settings are kept under the window's name joined with the user's name, so the record
    // must be opened with "me" at its end.
    WindowSettings saved(dir.path() / "ui_settings.db", "match_dialog_me");
    EXPECT_EQ(saved.load("column_widths"), (json{120, 80, 222, 70}));
    EXPECT_TRUE(saved.load("geometry").is_string());
}

TEST_F(MatchDialogTest, AnOpponentFoundOnANetworkThreadClosesWithoutWithdrawing) {
    open();
    dialog->host_button->invoke();
    ASSERT_TRUE(host.opponent_found);
    std::thread network(host.opponent_found);
    // The join makes sure the callback has finished before anything is checked. If the dialog
    // closed on the network thread, the next check would already find it gone.
    network.join();
    EXPECT_FALSE(closed()) << "the dialog closes on the UI thread";
    QCoreApplication::processEvents();
    EXPECT_TRUE(closed());
    // Closing while an offer stands normally withdraws it with "user"; once an opponent is found,
    // the offer must be left alone.
    EXPECT_TRUE(host.stops.empty());
    EXPECT_EQ(host.match_closed.size(), 1u);
}

TEST_F(MatchDialogTest, TheBannerNamesTheUserAndFollowsTheWidth) {
    open();
    ASSERT_NE(dialog->banner, nullptr);
    EXPECT_EQ(dialog->banner->options().text, QString::fromUtf8("\u3000me（3段）"));
    // The resize reaches the banner through the event queue, so the new width is read after the
    // events have run. 600 leaves room for margins within the 700 pixels.
    dialog->resize(700, dialog->height());
    QCoreApplication::processEvents();
    EXPECT_GT(dialog->banner->options().width, 600);
}

}  // namespace
}  // namespace jorvo::test
