// The incoming offers dialog against a recording controller, on virtual time: the offers it
// lists and how long, accepting either kind, declining, and closing (which declines).

#include "ui/dialogs/match_offer_dialog.h"

#include <gtest/gtest.h>

#include <QPointer>

#include "dialog_fixture.h"
#include "ui/dialogs/offer_table.h"
#include "ui/widgets/glossy_pill_button.h"

namespace jorvo::test {
namespace {

using json = nlohmann::json;

// Each test builds a dialog with open(), moves time by hand through `time`, and then checks what
// `host` recorded. No real time passes, so offer lifetimes of minutes can be stepped over at once.
class MatchOfferDialogTest : public ::testing::Test {
  protected:
    // Scheduler and clock come from the same VirtualTime, so one advance() both fires the dialog's
    // timers and ages its offers. The clock lambda holds `this`, so the fixture has to outlive the
    // dialog's use of it.
    MatchOfferDialog* open(const json& first, std::optional<std::string> addr, bool server_mode) {
        MatchOfferDialogOptions options;
        options.scheduler = time.scheduler.scheduler();
        options.clock = [this] { return time.clock(); };
        dialog = new MatchOfferDialog(&main, &host, first, addr, server_mode, std::move(options));
        return dialog;
    }

    // A dialog that has closed still exists until its deferred delete runs, so those are run
    // first; the QPointer then reads null. Once this returns true, `dialog` must not be
    // dereferenced until open() is called again.
    bool closed() {
        run_deferred_deletes();
        return dialog.isNull();
    }

    // Comparing the whole list also catches a close that is reported twice.
    std::vector<std::string> close_reasons() const {
        std::vector<std::string> out;
        for (const auto& c : host.offer_closed) out.push_back(c.reason);
        return out;
    }

    // Declaration order matters: `host` is built from dir.path(), and `main` is destroyed before
    // `time` and `host`. The QPointer only observes the dialog and never deletes it.
    testing::TempDir dir;
    FakeMatchHost host{dir.path()};
    VirtualTime time;
    QWidget main;
    QPointer<MatchOfferDialog> dialog;
};

TEST_F(MatchOfferDialogTest, ServerOffersLiveForTheOfferTimeOutThenTheDialogCloses) {
    open(server_offer("alice"), std::nullopt, true);
    EXPECT_EQ(host.last_focused, dialog.data());
    // "me" is the user's own handle, so this offer must not show up in the keys below.
    dialog->add_cloud_offer(server_offer("me"));
    time.advance(20'000);
    dialog->add_cloud_offer(server_offer("bob"));
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"alice", "bob"}));
    EXPECT_EQ(dialog->selected_key(), "alice");

    // Alice was heard at 0 and bob at 20,000 ms. This moves the clock to one refresh past alice's
    // time-out, when bob is still 20,000 ms younger; the extra REFRESH_MS leaves room for a
    // refresh to notice the lapse.
    time.advance(kOfferTimeoutMs - 20'000 + MatchOfferDialog::REFRESH_MS);
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"bob"}));
    EXPECT_EQ(dialog->selected_key(), "bob") << "the choice moves to a listed offer";
    time.advance(20'000);
    EXPECT_TRUE(closed()) << "nothing left";
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"close"}));
    EXPECT_TRUE(host.declined.empty()) << "lapsed offers are not declined";
}

TEST_F(MatchOfferDialogTest, OpenedForALanOfferItClosesSoonAfterTheBroadcastsStop) {
    open({{"name", "lan_host"}, {"port", 19940}}, "192.168.0.30", false);
    time.advance(4'000);
    dialog->add_lan_offer({{"name", "lan_host"}, {"port", 19940}}, "192.168.0.30");
    // The clock is now at 12 s, but the offer was renewed at 4 s and counts as 8 s old. Two more
    // seconds make it 10 s old, which is past its life.
    time.advance(8'000);
    EXPECT_FALSE(closed()) << "heard again four seconds in";
    time.advance(2'000);
    EXPECT_TRUE(closed());
}

TEST_F(MatchOfferDialogTest, AcceptingAServerOfferAnswersThroughTheServer) {
    // Opened for a LAN offer with server mode off, so the way of answering must follow the chosen
    // offer and not how the dialog was opened.
    open({{"name", "lan_host"}}, "192.168.0.30", false);
    dialog->add_cloud_offer(server_offer("alice", 2100));
    dialog->select_key("alice");
    dialog->accept_button->invoke();

    EXPECT_EQ(host.board_prepared, 1);
    ASSERT_EQ(host.game_params.size(), 1u);
    EXPECT_EQ(host.game_params[0]["elo"], 2100);
    // The offer's 2100 goes into the game's parameters above, while the reply carries 1850, a
    // rating that is not the offer's. Comparing the whole list shows that exactly one message was
    // sent.
    EXPECT_EQ(
        host.sent,
        (std::vector<json>{
            {{"type", "match_accept"}, {"target", "alice"}, {"rank", "3段"}, {"elo", 1850}}}));
    EXPECT_TRUE(host.joins.empty());
    EXPECT_TRUE(host.declined.empty()) << "accepting declines nobody";
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"accept"}));
    EXPECT_TRUE(closed());
    WindowSettings saved(dir.path() / "ui_settings.db", "offer_dialog_me");
    // The time column was widened to show the offer's whole time text; the others are kept.
    const json widths = saved.load("column_widths");
    ASSERT_EQ(widths.size(), 4u);
    EXPECT_EQ(widths[0], 120);
    EXPECT_EQ(widths[1], 80);
    EXPECT_GT(widths[2].get<int>(), 120);
    EXPECT_EQ(widths[3], 70);
}

TEST_F(MatchOfferDialogTest, AcceptingALanOfferJoinsItOverTheLan) {
    open(server_offer("alice"), std::nullopt, true);
    dialog->add_lan_offer({{"name", "lan_host"}, {"port", 19940}}, "192.168.0.30");
    time.advance(MatchOfferDialog::REFRESH_MS);
    dialog->select_key("lan_host");
    dialog->accept_button->invoke();
    ASSERT_EQ(host.joins.size(), 1u);
    EXPECT_EQ(host.joins[0].address, "192.168.0.30");
    EXPECT_EQ(host.joins[0].offer["port"], 19940);
    // A LAN offer is answered by joining its address, so no match_accept may reach the server.
    EXPECT_TRUE(host.sent.empty());
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"accept"}));
}

TEST_F(MatchOfferDialogTest, ClosingDeclinesEveryListedOffer) {
    open(server_offer("alice"), std::nullopt, true);
    dialog->add_cloud_offer(server_offer("bob"));
    dialog->add_cloud_offer(server_offer("carol"));
    dialog->close();  // the close box
    EXPECT_EQ(host.declined, (std::vector<std::string>{"alice", "bob", "carol"}));
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"close"}));
    EXPECT_TRUE(closed());
}

TEST_F(MatchOfferDialogTest, DecliningTheOnlyOfferCloses) {
    open(server_offer("alice"), std::nullopt, true);
    dialog->add_cloud_offer(server_offer("bob"));
    // Declining acts on the chosen offer only, here alice as the first one listed. The choice then
    // passes to bob, which is why the second press needs no select_key().
    dialog->decline_button->invoke();
    EXPECT_EQ(host.declined, (std::vector<std::string>{"alice"}));
    EXPECT_FALSE(closed());
    dialog->add_cloud_offer(server_offer("alice"));
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"bob"}))
        << "a declined sender is not listed again";
    dialog->decline_button->invoke();
    EXPECT_EQ(host.declined, (std::vector<std::string>{"alice", "bob"}));
    EXPECT_TRUE(closed());
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"close"}));
}

TEST_F(MatchOfferDialogTest, OffersHandedOnOrCleanedUpAreNotDeclined) {
    open(server_offer("alice"), std::nullopt, true);
    dialog->add_cloud_offer(server_offer("bob"));
    // The offers are held by value here, so they can still be read after the dialog is gone.
    const std::vector<json> taken = dialog->take_offers_and_close();
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[1]["name"], "bob");
    EXPECT_TRUE(host.declined.empty());
    EXPECT_EQ(close_reasons(), (std::vector<std::string>{"close"}));
    EXPECT_TRUE(closed());

    // Drops the first dialog's "close" entry, so that the check for emptiness below speaks only of
    // the second dialog.
    host.offer_closed.clear();
    open(server_offer("carol"), std::nullopt, true);
    dialog->_cleanup();
    EXPECT_TRUE(dialog->closed());
    // Twice the time-out is long enough for carol's offer to lapse, which in a running dialog
    // would close it and report to the host.
    time.advance(kOfferTimeoutMs * 2);
    EXPECT_TRUE(host.offer_closed.empty()) << "no call back after a clean-up";
    EXPECT_TRUE(host.declined.empty());
    // The clean-up marks the dialog closed but leaves the object alive, so the test deletes it
    // itself.
    delete dialog.data();
}

TEST_F(MatchOfferDialogTest, RemovingAnOfferTheServerCancelledRefreshesAtOnce) {
    open(server_offer("alice"), std::nullopt, true);
    dialog->add_cloud_offer(server_offer("bob"));
    // No time is advanced in this test, so the list has to change within the call and not at the
    // next refresh.
    dialog->remove_offer_by_name("alice");
    EXPECT_EQ(dialog->table->keys(), (std::vector<std::string>{"bob"}));
    dialog->remove_offer_by_name("bob");
    EXPECT_TRUE(closed());
    EXPECT_TRUE(host.declined.empty());
}

TEST_F(MatchOfferDialogTest, TheWindowIsWideEnoughForItsButtons) {
    // The size from the screen can be narrower than the three buttons.
    open(server_offer("alice"), std::nullopt, true);
    // Pending layout events must be handled before the buttons' geometry is read.
    QCoreApplication::processEvents();
    const QRect accept = dialog->accept_button->geometry();
    const QRect decline = dialog->decline_button->geometry();
    const QRect close = dialog->close_button->geometry();
    EXPECT_LT(accept.right(), decline.left());
    EXPECT_LT(decline.right(), close.left());
    EXPECT_LE(close.right(), dialog->width());
    EXPECT_GE(dialog->height(), 420);
}

}  // namespace
}  // namespace jorvo::test
