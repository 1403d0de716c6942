// The server as the authority on time and presence, on one server shared by the tests: moves
// are charged the time measured since the turn began (to the tenth of a second), and presence
// goes out as changes after the one whole list at login.

#include <algorithm>
#include <functional>
#include <thread>

#include "net/cloud_messages.h"
#include "realtime_fixture.h"

namespace jorvo::test {
namespace {

namespace cloud = net::cloud;
using Clock = std::chrono::steady_clock;

double seconds_between(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// ---- measured time ----

using MeasuredTimeTest = SharedServerTest;

double remaining_of(const Json& relayed, const char* side) {
    const auto& member = relayed.at("clk").at(side);
    return member.at("remaining").get<double>();
}

// Black thinks for set times before each move while White answers at once. Every charge is
// bounded by what the players saw: at least the time Black waited after the relayed move that
// began its turn, at most the time from White's move (which began the turn) to White having
// Black's answer. Whole-second ticks cannot meet these bounds: a 0.4 s turn costs 0 or 1 s.
TEST_F(MeasuredTimeTest, EveryMoveCostsTheTimeMeasuredSinceTheTurnBeganToATenth) {
    auto offerer = online("tenths_a");
    auto accepter = online("tenths_b");
    const auto game_asked = Clock::now();  // before the game (and Black's first turn) began
    auto pairing = start_game(*offerer, *accepter, fischer_conditions(120, 0));
    ASSERT_TRUE(pairing.black);
    TestClient& black = *pairing.black;
    TestClient& white = *pairing.white;

    const std::vector<Point> black_stones = {{3, 3}, {15, 15}, {3, 15}, {15, 3}, {9, 9}};
    const std::vector<Point> white_stones = {{16, 16}, {2, 2}, {16, 2}, {2, 16}};
    const std::vector<std::chrono::milliseconds> thinking = {0ms, 400ms, 1300ms, 250ms, 700ms};

    double least = 0, most = 0;  // bounds of Black's total charge
    double white_total = 0, white_most = 0;
    Clock::time_point white_sent = game_asked;
    for (std::size_t turn = 0; turn < black_stones.size(); ++turn) {
        SCOPED_TRACE("Black's move " + std::to_string(turn + 1));
        const auto turn_seen = Clock::now();  // Black has the move that began its turn
        std::this_thread::sleep_for(thinking[turn]);
        const auto sent = Clock::now();
        black.send(cloud::move(black_stones[turn].x, black_stones[turn].y));
        auto relayed = white.take("move");
        ASSERT_TRUE(relayed);
        const auto arrived = Clock::now();
        most += seconds_between(white_sent, arrived);
        // The first turn began when the game started, which may be a moment before Black saw
        // it: its charge is bounded above only.
        if (turn > 0) least += seconds_between(turn_seen, sent);
        const double charged = 120 - remaining_of(*relayed, "b");
        // Times come to the tenth of a second: at most 0.05 s off the measured charge.
        if (turn > 0) {
            EXPECT_GE(charged, least - 0.051) << relayed->dump();
            EXPECT_LE(charged, most + 0.051) << relayed->dump();
        }
        EXPECT_NEAR(120 - remaining_of(*relayed, "w"), white_total, 0.051)
            << "the clock of the side not to move stands still";
        if (turn + 1 == black_stones.size()) break;

        white_sent = Clock::now();
        white.send(cloud::move(white_stones[turn].x, white_stones[turn].y));
        auto answer = black.take("move");
        ASSERT_TRUE(answer);
        white_most += seconds_between(sent, Clock::now());
        white_total = 120 - remaining_of(*answer, "w");
        EXPECT_GE(white_total, 0);
        EXPECT_LE(white_total, white_most + 0.051);
    }
    EXPECT_GE(least, 2.6) << "the test itself waited less than it meant to";
    black.disconnect();
    white.disconnect();
}

// ---- presence ----

using PresenceTest = SharedServerTest;

bool names(const std::vector<cloud::OnlineUser>& users, const std::string& handle) {
    return std::any_of(users.begin(), users.end(),
                       [&](const cloud::OnlineUser& user) { return user.handle == handle; });
}

// Reads frames until one of `type` satisfies `accept`; any "online_list" on the way fails the
// test, since a member who has the list hears only changes.
std::optional<Json> read_until(RawWsClient& raw, const std::string& type,
                               const std::function<bool(const Json&)>& accept) {
    while (auto text = raw.read()) {
        auto message = cloud::parse(*text);
        if (!message) continue;
        const auto got = cloud::message_type(*message);
        EXPECT_NE(got, "online_list") << "a whole list after login: " << *text;
        if (got == type && accept(*message)) return message;
    }
    return std::nullopt;
}

TEST_F(PresenceTest, TheNewcomerGetsTheWholeListOnceAndEveryoneElseOnlyTheChange) {
    const auto alice = account("alice");
    RawWsClient raw;
    ASSERT_TRUE(raw.open(server_->port(), "/ws/" + alice.handle + "/" + alice.token));
    ASSERT_EQ(cloud::message_type(*cloud::parse(*raw.read())), "login_ok");
    auto first = cloud::parse(*raw.read());
    ASSERT_TRUE(first);
    ASSERT_EQ(cloud::message_type(*first), "online_list");
    EXPECT_TRUE(names(cloud::read_online_list(*first), alice.handle));

    auto bob = online("bob");
    auto joined = read_until(raw, "online_change", [&](const Json& m) {
        return names(cloud::read_online_change(m).users, bob->handle());
    });
    ASSERT_TRUE(joined) << "alice never heard that bob came";
    auto bobs_list = bob->take("online_list");
    ASSERT_TRUE(bobs_list);
    EXPECT_TRUE(names(cloud::read_online_list(*bobs_list), alice.handle));
    EXPECT_TRUE(names(cloud::read_online_list(*bobs_list), bob->handle()));

    // Past the gathering that told alice, bob holds no second whole list: a message of alice's
    // that the server answers after that gathering shows it.
    raw.send_text(cloud::serialize(cloud::match_decline(bob->handle())));
    ASSERT_TRUE(bob->take("match_declined"));
    EXPECT_FALSE(bob->holds("online_list"));

    const std::string bob_handle = bob->handle();
    bob->disconnect();
    auto left = read_until(raw, "online_change", [&](const Json& m) {
        const auto gone = cloud::read_online_change(m).left;
        return std::find(gone.begin(), gone.end(), bob_handle) != gone.end();
    });
    EXPECT_TRUE(left) << "alice never heard that bob left";
}

}  // namespace
}  // namespace jorvo::test
