// Games run on strands of their own, and a player's messages still take effect in the order
// they were sent: what follows game messages finds them done.

#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;

using MessageOrderTest = SharedServerTest;

TEST_F(MessageOrderTest, AnOfferRightAfterAMoveAndAResignationFindsTheGameOver) {
    auto first = online("order_a");
    auto second = online("order_b");
    auto onlooker = online("order_c");
    auto pairing = start_game(*first, *second, byoyomi_conditions(600, 30, 5));
    ASSERT_TRUE(pairing.black);
    TestClient& black = *pairing.black;

    // Back to back, without waiting for anything: a move, the resignation and a new offer. The
    // game deals with the first two on its own strand; the offer must come after them, or it
    // is refused as an offer made while playing.
    black.send(cloud::move(3, 3));
    black.send(cloud::resign());
    Json offer = byoyomi_conditions(300, 30, 3);
    offer["type"] = "match_offer_broadcast";
    offer["rank"] = "1級";
    offer["elo"] = 1500;
    black.send(offer);

    auto relayed = pairing.white->take("move");
    ASSERT_TRUE(relayed);
    EXPECT_EQ(relayed->value("x", -1), 3);
    EXPECT_TRUE(pairing.white->take("resign"));
    EXPECT_TRUE(onlooker->take("match_offer", [&](const Json& m) {
        return m.value("from", "") == black.handle();
    })) << "the offer was taken as one made during the game";
    for (auto* client : {first.get(), second.get(), onlooker.get()}) client->disconnect();
}

}  // namespace
}  // namespace jorvo::test
