// The offers list both dialogs keep: keys, renewal, LAN replacement, refusals, staleness and
// the row texts, including offers with missing or wrongly typed fields.

#include "ui/dialogs/offer_book.h"

#include <gtest/gtest.h>

#include "base/lang.h"
#include "core/match_settings.h"
#include "core/ratings.h"

namespace jorvo {
namespace {

using json = nlohmann::json;

// Tests the offers list without any window, on a clock the tests set by hand. Offers come in from
// the server, from the LAN or from another list, and each call answers whether the list took the
// offer in; a mere renewal answers false. The sender's name is the key, and the book stamps each
// new offer with its source address and the time it was heard, from which staleness is later
// worked out. The last test leaves the book aside and checks the texts made from a single offer.
struct ManualClock {
    double now = 5000;
    // The returned function refers to this object and reads the time at each call, so setting now
    // takes effect at once. The clock must outlive the book, which is why the tests declare it
    // first.
    OfferBook::Clock fn() {
        return [this] { return now; };
    }
};

TEST(OfferBook, ServerOffersAreRenewedNotReplacedAndNeverTheUsersOwn) {
    ManualClock clock;
    OfferBook book("me", clock.fn());
    EXPECT_TRUE(book.add_cloud_offer({{"name", "alice"}, {"main_time", 600}}));
    EXPECT_TRUE(book.add_cloud_offer({{"rank", "2級"}}));  // no name: listed as "?"
    EXPECT_FALSE(book.add_cloud_offer({{"name", "me"}, {"main_time", 300}}));
    clock.now = 5030;
    // False although the entry has changed: alice keeps her place and her 600 seconds, and only
    // her time moves on to 5030.
    EXPECT_FALSE(book.add_cloud_offer({{"name", "alice"}, {"main_time", 1200}}));

    EXPECT_EQ(book.keys(), (std::vector<std::string>{"alice", "?"}));
    const json alice = *book.find("alice");
    EXPECT_EQ(alice["main_time"], 600) << "a repeated offer only renews its time";
    EXPECT_EQ(alice["_time"], 5030);
    EXPECT_TRUE(alice["_addr"].is_null());
    EXPECT_FALSE(is_lan_offer(alice));
}

TEST(OfferBook, LanOffersAreRenewedOnlyFromTheirOwnAddressAndRefusedSendersStayOut) {
    ManualClock clock;
    OfferBook book("me", clock.fn());
    EXPECT_TRUE(book.add_lan_offer({{"name", "bob"}, {"komi", 5.5}}, "192.168.1.20"));
    EXPECT_TRUE(book.add_cloud_offer({{"name", "carol"}}));
    clock.now = 5004;
    EXPECT_TRUE(book.add_lan_offer({{"name", "bob"}, {"komi", 7.5}}, "192.168.1.20"));
    EXPECT_EQ(book.keys(), (std::vector<std::string>{"bob", "carol"})) << "order kept";
    const json bob = *book.find("bob");
    EXPECT_EQ(bob["komi"], 7.5);
    EXPECT_EQ(bob["_addr"], "192.168.1.20");
    EXPECT_EQ(bob["_time"], 5004);

    // Another machine using a name that is listed is not heard: neither a LAN offer's nor a
    // server offer's, and nor are its notices that the offer is gone.
    EXPECT_FALSE(book.add_lan_offer({{"name", "bob"}, {"komi", 0.5}}, "192.168.1.66"));
    EXPECT_FALSE(book.add_lan_offer({{"name", "carol"}}, "192.168.1.66"));
    EXPECT_EQ(book.find("bob")->at("_addr"), "192.168.1.20");
    EXPECT_TRUE(book.find("carol")->at("_addr").is_null());
    EXPECT_FALSE(book.remove_lan_offer("bob", "192.168.1.66"));
    EXPECT_FALSE(book.remove_lan_offer("carol", "192.168.1.66"));
    EXPECT_EQ(book.size(), 2u);
    // The server's offer under a LAN offer's name is the one listed from then on.
    EXPECT_TRUE(book.add_cloud_offer({{"name", "bob"}}));
    EXPECT_TRUE(book.find("bob")->at("_addr").is_null());
    EXPECT_TRUE(book.add_lan_offer({{"name", "erin"}}, "192.168.1.30"));
    EXPECT_TRUE(book.remove_lan_offer("erin", "192.168.1.30"));
    EXPECT_FALSE(book.contains("erin"));

    EXPECT_FALSE(book.add_lan_offer({{"name", "me"}}, "192.168.1.2"));
    book.refuse("bob");
    EXPECT_FALSE(book.contains("bob"));
    EXPECT_FALSE(book.add_lan_offer({{"name", "bob"}}, "192.168.1.21"));
    EXPECT_FALSE(book.adopt({{"name", "bob"}, {"_addr", nullptr}, {"_time", 1}}));

    // Adopted entries keep where and when they were heard; a known key is not overwritten.
    EXPECT_TRUE(book.adopt({{"name", "dave"}, {"_addr", "10.0.0.7"}, {"_time", 4990}}));
    EXPECT_FALSE(book.adopt({{"name", "carol"}, {"_addr", "10.0.0.8"}, {"_time", 1}}));
    EXPECT_EQ(book.find("dave")->at("_time"), 4990);
    EXPECT_TRUE(book.find("carol")->at("_addr").is_null());
}

TEST(OfferBook, StaleOffersGoByTheLifeOfTheirSource) {
    ManualClock clock;
    OfferBook book("me", clock.fn());
    book.add_lan_offer({{"name", "lan_old"}}, "10.0.0.1");
    book.add_cloud_offer({{"name", "server_old"}});
    clock.now += 8;
    book.add_lan_offer({{"name", "lan_new"}}, "10.0.0.2");
    // At exactly the life an offer still counts as heard.
    EXPECT_EQ(book.prune_stale(clock.now, 180, 8), 0);
    // The lives are 180 seconds for server offers and 8 for LAN offers. At 5008.5 lan_old is 8.5
    // seconds old and goes, lan_new is half a second old, and server_old at 8.5 is far from its
    // limit.
    EXPECT_EQ(book.prune_stale(clock.now + 0.5, 180, 8), 1);
    EXPECT_EQ(book.keys(), (std::vector<std::string>{"server_old", "lan_new"}));
    // At 5180.5 server_old is 180.5 seconds old and lan_new 172.5, each past its own limit, so
    // both go in one call.
    EXPECT_EQ(book.prune_stale(clock.now + 172.5, 180, 8), 2);
    EXPECT_TRUE(book.empty());
}

TEST(OfferBook, RowTexts) {
    set_language("ja");
    struct Case {
        const char* what;
        json offer;
        OfferRow row;
    };
    // Missing time fields count as 600 seconds of main time and five periods of 30 seconds, and a
    // missing komi as 7.5. The expected text comes from the same formatter as the row, so this
    // test pins the values and not the wording.
    const std::string defaults_time = format_time_display("byoyomi", 600, 30, 5, 0);
    // A rating wins over the rank sent with the offer, but a rating of 0 counts as none, so the
    // second case shows 5級. Without either the rank is a question mark.
    const Case cases[] = {
        {"rank from the rating",
         {{"name", "a"}, {"rank", "5級"}, {"elo", 1850}, {"komi", 6.5}},
         {"a", elo_to_display_rank(1850, "ja"), defaults_time, "6目半"}},
        {"the account's rank without a rating",
         {{"name", "b"}, {"rank", "5級"}, {"elo", 0}},
         {"b", "5級", defaults_time, "7目半"}},
        {"neither", {{"name", "c"}}, {"c", "?", defaults_time, "7目半"}},
        {"Fischer terms",
         {{"name", "d"},
          {"time_control", "fischer"},
          {"main_time", 300},
          {"fischer_increment", 10},
          {"komi", 5.5}},
         {"d", "?", format_time_display("fischer", 300, 30, 5, 10), "5目半"}},
        {"fields of the wrong type count as missing",
         {{"name", 12},
          {"elo", "strong"},
          {"main_time", "long"},
          {"komi", nullptr},
          {"time_control", 3}},
         {"?", "?", defaults_time, "7目半"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(offer_row(c.offer), c.row) << c.what;
    }
    // If both ranks had the same text, the first case would pass even with the rating ignored.
    ASSERT_NE(elo_to_display_rank(1850, "ja"), "5級") << "the first case must tell the two apart";
}

}  // namespace
}  // namespace jorvo
