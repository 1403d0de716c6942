// Two machines on one Ethernet segment (two network namespaces), with the documented ports and
// the limited broadcast address. A host in one broadcasts its offer, a joiner in the other hears
// it and the taken notice, joins over TCP and plays to a resignation, then to a time-out. Where
// namespaces cannot be made the test fails and says so.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "lan_peer.h"
#include "net/lan/datagram_listener.h"
#include "two_machines.h"

namespace jorvo::test {
namespace {

namespace lan = net::lan;

constexpr const char* kHostAddress = TwoMachines::kHostAddress;

// Runs `work` on a thread that lives in the named namespace: every socket it opens is there.
void in_namespace(const std::string& name, const std::function<void()>& work) {
    const std::string failure = TwoMachines::run_in(name, work);
    ASSERT_TRUE(failure.empty()) << failure;
}

class LanTwoHostsTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        machines = std::make_unique<TwoMachines>();
        host_ns = machines->host();
        joiner_ns = machines->joiner();
    }
    static void TearDownTestSuite() { machines.reset(); }
    void SetUp() override {
        ASSERT_TRUE(machines->ready())
            << "Two network namespaces joined by a veth pair could not be made "
               "(this test needs root and the ip command of iproute2)";
    }

    // The joiner's listeners on the offer and taken ports, opened in its namespace.
    void listen_as_joiner() {
        in_namespace(joiner_ns, [&] {
            offers = std::make_unique<lan::DatagramListener>(
                lan::LanEndpoints{}.offer_port, [&](const lan::Datagram& d) {
                    std::lock_guard lock(mutex);
                    if (auto offer = lan::read_match_offer(d.text)) heard_offer = {*offer, d.from};
                    changed.notify_all();
                });
            taken = std::make_unique<lan::DatagramListener>(
                lan::LanEndpoints{}.taken_port, [&](const lan::Datagram& d) {
                    std::lock_guard lock(mutex);
                    if (auto notice = lan::read_match_taken(d.text)) heard_taken = *notice;
                    changed.notify_all();
                });
            ASSERT_TRUE(offers->start() && taken->start());
        });
    }
    template <typename Pred>
    bool wait_for(Pred pred) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kLanWait, pred);
    }

    // A hosted game joined across the link; the peers play it out in the test.
    void start_game(LanPeer& host, LanPeer& joiner, const MatchSettings& conditions) {
        in_namespace(host_ns, [&] { ASSERT_TRUE(host.host(conditions, false, {})); });
        ASSERT_TRUE(wait_for([&] { return heard_offer.has_value(); })) << "no offer heard";
        const auto [offer, from] = heard();
        EXPECT_EQ(from, kHostAddress);
        EXPECT_EQ(offer.name, "山田");
        EXPECT_EQ(offer.port, host.port());
        std::optional<lan::GameStart> start;
        in_namespace(joiner_ns, [&] { start = joiner.join(from, offer); });
        ASSERT_TRUE(start) << "the host did not start the game";
        EXPECT_FALSE(start->joiner_black);
        EXPECT_EQ(start->conditions, conditions);
        const std::optional<lan::MatchAccept> accepted = host.wait_joined();
        ASSERT_TRUE(accepted);
        EXPECT_EQ(accepted->name, "佐藤");
        // The notice that takes the offer off every list crossed the link too.
        ASSERT_TRUE(wait_for([&] { return heard_taken.has_value(); })) << "no taken notice";
        std::lock_guard lock(mutex);
        EXPECT_EQ(heard_taken->host_name, "山田");
        EXPECT_EQ(heard_taken->accepter_name, "佐藤");
    }

    std::pair<lan::LanOffer, std::string> heard() {
        std::lock_guard lock(mutex);
        return *heard_offer;
    }

    static inline std::unique_ptr<TwoMachines> machines;
    static inline std::string host_ns, joiner_ns;
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::pair<lan::LanOffer, std::string>> heard_offer;
    std::optional<lan::MatchTaken> heard_taken;
    std::unique_ptr<lan::DatagramListener> offers, taken;
};

TEST_F(LanTwoHostsTest, AGameOfferedOnOneMachineIsJoinedFromTheOtherAndResigned) {
    listen_as_joiner();
    LanPeer host("山田", "2段", 1700), joiner("佐藤", "1級", 1400);
    start_game(host, joiner, MatchSettings{});

    // The host is Black: moves cross both ways, then White resigns and leaves.
    ASSERT_TRUE(host.send({{"type", "move"}, {"x", 3}, {"y", 3}}));
    const std::optional<Json> move = joiner.next("move");
    ASSERT_TRUE(move);
    EXPECT_EQ((*move)["x"], 3);
    ASSERT_TRUE(joiner.send({{"type", "move"}, {"x", 15}, {"y", 15}}));
    EXPECT_TRUE(host.next("move"));
    ASSERT_TRUE(joiner.send({{"type", "resign"}}));
    joiner.leave();
    EXPECT_TRUE(host.next("resign"));
    EXPECT_TRUE(host.wait_lost()) << "the host never noticed the joiner leave";
}

TEST_F(LanTwoHostsTest, TheHostsClocksEndAGameOnTime) {
    listen_as_joiner();
    LanPeer host("山田", "2段", 1700), joiner("佐藤", "1級", 1400);
    const MatchSettings blitz{2, 0, 0, 6.5, "fischer", 0};
    start_game(host, joiner, blitz);
    host.keep_clocks(blitz);

    // Black (the host) never moves: the joiner hears the clocks, then Black's time-out.
    const std::optional<Json> clock = joiner.next("clock");
    ASSERT_TRUE(clock) << "no clock from the host";
    EXPECT_TRUE(lan::read_peer_message(*clock, lan::PeerRole::Host)) << clock->dump();
    const std::optional<Json> timeout = joiner.next("timeout");
    ASSERT_TRUE(timeout) << "no time-out from the host";
    EXPECT_EQ((*timeout)["player"], "black");
    EXPECT_EQ((*timeout)["clk"]["b"]["remaining"], 0);
}

}  // namespace
}  // namespace jorvo::test
