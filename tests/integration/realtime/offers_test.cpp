// Offers: who hears them, how they end, and how an acceptance pairs two players.

#include "core/ratings.h"
#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

auto from(const std::string& handle) {
    return [handle](const Json& m) { return m.value("from", "") == handle; };
}

Json offer_of(const Json& conditions) {
    Json offer = conditions;
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "3段";
    offer["elo"] = 1900;
    return offer;
}

using OfferTest = RealtimeTest;

TEST_F(OfferTest, AnOfferReachesTheOthersWithItsTermsAndACancelWithdrawsIt) {
    auto alice = online("alice", 1500);
    auto bob = online("bob");
    auto carol = online("carol");
    alice->send(offer_of(fischer_conditions(300, 10, 5.5)));
    for (auto* other : {bob.get(), carol.get()}) {
        auto offer = other->take("match_offer", from("alice"));
        ASSERT_TRUE(offer) << other->handle();
        auto read = net::cloud::read_match_offer(*offer);
        // The rank and rating the server holds, not the ones the offer claims.
        EXPECT_EQ(read.rank, elo_to_display_rank(1500, "ja"));
        EXPECT_EQ(read.elo, 1500);
        EXPECT_EQ(read.conditions, MatchSettings::from_dict(fischer_conditions(300, 10, 5.5)));
    }
    // A newcomer hears the open offer too.
    auto dave = online("dave");
    EXPECT_TRUE(dave->take("match_offer", from("alice")));

    alice->send(net::cloud::match_cancel("user"));
    for (auto* other : {bob.get(), carol.get(), dave.get()}) {
        EXPECT_TRUE(other->take("match_cancelled", from("alice"))) << other->handle();
    }
    // Accepting the withdrawn offer starts nothing: the accepter is told it is gone.
    bob->send(net::cloud::match_accept("alice", "1級", 1500));
    EXPECT_TRUE(bob->take("match_cancelled", from("alice")));
    EXPECT_FALSE(alice->holds("match_accepted"));
}

class LapsingOfferTest : public RealtimeTest {
  protected:
    Json public_settings() const override { return {{"offer_timeout_sec", 1}}; }
};

TEST_F(LapsingOfferTest, AnOfferNobodyTakesLapsesAfterTheServersTimeOut) {
    auto alice = online("alice");
    auto bob = online("bob");
    alice->send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(bob->take("match_offer", from("alice")));
    EXPECT_TRUE(bob->take("match_cancelled", from("alice")));
    // Gone for good: a late acceptance is answered as for any withdrawn offer.
    bob->send(net::cloud::match_accept("alice", "1級", 1500));
    EXPECT_TRUE(bob->take("match_cancelled", from("alice")));
    EXPECT_FALSE(alice->holds("match_accepted"));
}

TEST_F(OfferTest, AcceptancePairsTheTwoAndTellsTheOthersItIsTaken) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    carol->send(offer_of(byoyomi_conditions(600, 30, 5)));  // carol offers too
    ASSERT_TRUE(bob->take("match_offer", from("carol")));

    auto pairing = start_game(*alice, *bob, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black && pairing.white);
    auto taken = carol->take("match_taken");
    ASSERT_TRUE(taken);
    auto read = net::cloud::read_match_taken(*taken);
    EXPECT_EQ(read.offerer, "alice");
    EXPECT_EQ(read.accepter, "bob");
    EXPECT_NE(read.reason, "playing");

    // The players no longer hear offers; carol's offer to one already playing is refused with
    // "playing".
    carol->send(net::cloud::match_accept("alice", "1級", 1500));
    auto busy = carol->take("match_taken");
    ASSERT_TRUE(busy);
    EXPECT_EQ(net::cloud::read_match_taken(*busy).reason, "playing");
}

TEST_F(OfferTest, ADeclinedOfferIsNotSentAgainToTheDecliner) {
    auto alice = online("alice");
    auto bob = online("bob");
    auto carol = online("carol");
    alice->send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(bob->take("match_offer", from("alice")));
    ASSERT_TRUE(carol->take("match_offer", from("alice")));
    bob->send(net::cloud::match_decline("alice"));
    ASSERT_TRUE(alice->take("match_declined", from("bob")));

    // Offered again (as after a reconnection): carol hears it, bob does not.
    alice->send(offer_of(byoyomi_conditions(600, 30, 5)));
    ASSERT_TRUE(carol->take("match_offer", from("alice")));
    // Ordering through the server: carol's decline reaches alice after the re-offer went out,
    // and bob's inbox is complete up to it once bob hears of something sent after it.
    carol->send(net::cloud::match_decline("bob"));
    ASSERT_TRUE(bob->take("match_declined", from("carol")));
    EXPECT_FALSE(bob->holds("match_offer"));
}

TEST_F(OfferTest, OffersWithImpossibleTermsAreRefused) {
    auto alice = online("alice");
    auto bob = online("bob");
    const std::vector<Json> bad = {
        byoyomi_conditions(-5, 30, 5),
        byoyomi_conditions(600, 30, 100000),
        fischer_conditions(0, 10),
        [] {
            Json offer = byoyomi_conditions(600, 30, 5);
            offer["komi"] = 1e9;
            return offer;
        }(),
        // Text that would be relayed to everyone online.
        [] {
            Json offer = byoyomi_conditions(600, 30, 5);
            offer["time_control"] = std::string(60000, 'x');
            return offer;
        }(),
        [] {
            Json offer = byoyomi_conditions(600, 30, 5);
            offer["time_control"] = "sudden death";
            return offer;
        }(),
    };
    for (const auto& conditions : bad) alice->send(offer_of(conditions));
    // Something sent after them arrives, the offers never did.
    alice->send(net::cloud::match_decline("bob"));
    ASSERT_TRUE(bob->take("match_declined", from("alice")));
    EXPECT_FALSE(bob->holds("match_offer"));
}

}  // namespace
}  // namespace jorvo::test
