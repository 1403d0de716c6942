// Host, joiner and listeners over loopback sockets: the offer heard by every listener on the
// port, a host that takes exactly one proper joiner whatever else connects first, and game
// connections that report a loss once and only when the owner did not end them.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

#include "net/lan/datagram_listener.h"
#include "net/lan/game_server.h"
#include "net/lan/lan_frame.h"
#include "net/lan/lan_join.h"
#include "net/lan/network_game.h"

namespace jorvo::net::lan {
namespace {

// Things that happen on other threads, waited for without sleeping.
template <typename T>
class Inbox {
  public:
    // Called from the threads of listeners, hosts and connections, while the test's own thread
    // takes.
    void put(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        // The lock is already released here, so a woken taker does not at once block on the mutex
        // again.
        ready_.notify_all();
    }
    // Gives the oldest item, or nothing once the wait is over. The ten second default makes an
    // event that never comes a failed check instead of a hanging test.
    std::optional<T> take(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first wait and after each wakeup, so an item put
        // earlier is not missed and a spurious wakeup returns nothing false.
        if (!ready_.wait_for(lock, wait, [&] { return !items_.empty(); })) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

  private:
    // Guards items_; every access, size() included, takes it.
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

// A UDP port nobody uses at the moment.
int free_udp_port() {
    // Port 0 lets the system choose a free port, and getsockname then tells which one. The answer
    // is in network byte order, hence the ntohs.
    Socket probe = open_udp_listener(0);
    sockaddr_in local{};
    socklen_t size = sizeof local;
    ::getsockname(probe.fd(), reinterpret_cast<sockaddr*>(&local), &size);
    return ntohs(local.sin_port);
}

// The broadcast address belongs to the loopback network, so offers stay on this machine, and a
// fresh port for each call keeps tests from hearing one another.
LanEndpoints loopback_endpoints() {
    LanEndpoints endpoints;
    endpoints.broadcast_address = "127.255.255.255";
    endpoints.offer_port = free_udp_port();
    endpoints.taken_port = endpoints.offer_port + 1;
    return endpoints;
}

// What the host's callback received, kept for the test's thread. The shared pointer owns the
// socket, so the connection stays open while the item waits in the inbox or is read as a const
// value.
struct Joined {
    std::shared_ptr<Socket> connection;
    std::string address;
    MatchAccept accept;
};

const MatchSettings kConditions{300, 20, 3, 6.5, "byoyomi", 0};

TEST(LanHostTest, EveryListenerOnThePortHearsTheOfferAndSkipsJunk) {
    const LanEndpoints endpoints = loopback_endpoints();
    Inbox<Datagram> first, second;
    // The callback runs on the listener's thread and refers to an inbox. The inboxes are declared
    // before the listeners and so are destroyed after them.
    DatagramListener a(endpoints.offer_port, [&](const Datagram& d) { first.put(d); });
    DatagramListener b(endpoints.offer_port, [&](const Datagram& d) { second.put(d); });
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    // Sent once both listeners are up and before the host exists, so the junk is heard ahead of
    // the first offer.
    ASSERT_TRUE(send_datagram(endpoints.broadcast_address, endpoints.offer_port, "{not json"));

    // Nobody joins in this test, so the callback for a joiner does nothing.
    GameServer host(
        "山田", "2段", 1700, kConditions, [](Socket, const std::string&, const MatchAccept&) {},
        endpoints);
    ASSERT_TRUE(host.start());
    for (Inbox<Datagram>* inbox : {&first, &second}) {
        std::optional<LanOffer> offer;
        // The junk comes first; it is passed on and refused by the reader, and the listener goes
        // on.
        while (!offer) {
            const std::optional<Datagram> heard = inbox->take();
            ASSERT_TRUE(heard) << "no offer heard";
            EXPECT_EQ(heard->from, "127.0.0.1");
            offer = read_match_offer(heard->text);
        }
        EXPECT_EQ(offer->name, "山田");
        EXPECT_EQ(offer->conditions, kConditions);
        // The offer must carry the port the host really listens on, since a joiner has no other
        // way here to learn it.
        EXPECT_EQ(offer->port, host.port());
    }
    host.stop();
    EXPECT_FALSE(host.running());
    a.stop();
    EXPECT_FALSE(a.running());
}

TEST(LanHostTest, TheHostTakesOneProperJoinerWhateverConnectsFirst) {
    const LanEndpoints endpoints = loopback_endpoints();
    Inbox<Joined> joined;
    GameServer host(
        "山田", "2段", 1700, kConditions,
        [&](Socket connection, const std::string& address, const MatchAccept& accept) {
            // The socket is moved out of the callback's argument, which would otherwise end with
            // the call and take the connection with it.
            joined.put({std::make_shared<Socket>(std::move(connection)), address, accept});
        },
        endpoints);
    // Set before start() and kept short, so that the silent peer is let go after 300 ms.
    host.first_read_timeout_ms = 300;
    ASSERT_TRUE(host.start());
    std::string error;

    // A silent peer and one whose first frame is not "match_accept" are dropped.
    Socket silent = connect_tcp("127.0.0.1", host.port(), 5000, error);
    ASSERT_TRUE(silent.valid()) << error;
    Socket rude = connect_tcp("127.0.0.1", host.port(), 5000, error);
    ASSERT_TRUE(rude.valid()) << error;
    // A well-formed frame of the wrong type: it is the type that must be refused, not the
    // encoding.
    ASSERT_TRUE(net_send(rude.fd(), {{"type", "move"}, {"x", 1}, {"y", 1}}));
    // Limits the wait, so a host that never lets the peer go cannot hang the test.
    set_receive_timeout(rude.fd(), 10000);
    EXPECT_FALSE(net_recv(rude.fd())) << "the host answered a wrong first frame";
    set_receive_timeout(silent.fd(), 10000);
    EXPECT_FALSE(net_recv(silent.fd())) << "a silent peer was not let go";

    // The proper joiner, answered by the callback's owner.
    std::optional<JoinResult> result;
    // join_lan_game waits for the host's answer, and that answer is sent by this thread only after
    // the callback has delivered the connection. Called directly it would wait for itself.
    std::thread joiner(
        [&] { result = join_lan_game("127.0.0.1", host.port(), match_accept("佐藤", "1級", 0)); });
    const std::optional<Joined> arrival = joined.take();
    ASSERT_TRUE(arrival) << "the joiner never reached the host";
    EXPECT_EQ(arrival->accept.name, "佐藤");
    EXPECT_EQ(arrival->address, "127.0.0.1");
    // The first argument false gives the joiner white, which is checked below as joiner_black
    // being false.
    ASSERT_TRUE(net_send(arrival->connection->fd(), game_start(false, kConditions)));
    // The result is written on the other thread, so it may be read only after the join.
    joiner.join();
    ASSERT_TRUE(result && result->start && result->error.empty());
    EXPECT_FALSE(result->start->joiner_black);
    EXPECT_EQ(result->start->conditions, kConditions);

    // A second joiner now gets no game.
    const JoinResult late =
        join_lan_game("127.0.0.1", host.port(), match_accept("鈴木", "?", 0), 500);
    // Whether the connection is refused or left unanswered for 500 ms does not matter; either way
    // there is no start.
    EXPECT_FALSE(late.start);
    host.stop();
    // The proper joiner was already taken out, so an empty inbox means the callback was not called
    // a second time. Checking after stop() leaves no later arrival out.
    EXPECT_EQ(joined.size(), 0u);
}

TEST(LanHostTest, JoiningWhereNobodyListensIsAnErrorAWrongAnswerIsSilent) {
    // Goes in as 0 and comes back as the port chosen, which the joiner uses below.
    int port = 0;
    Socket listener = open_tcp_listener(port);
    ASSERT_TRUE(listener.valid());
    std::thread host([&] {
        // Plays a host for one connection: it reads the joiner's request, then answers with a
        // valid frame that is not a game start.
        Socket peer(::accept(listener.fd(), nullptr, nullptr));
        (void)net_recv(peer.fd());
        net_send(peer.fd(), {{"type", "game_over"}});
    });
    const JoinResult wrong = join_lan_game("127.0.0.1", port, match_accept("a", "?", 0), 5000);
    host.join();
    EXPECT_FALSE(wrong.start);
    // An empty error tells this case apart from a failed connection, which must carry a text.
    EXPECT_TRUE(wrong.error.empty());
    EXPECT_FALSE(wrong.connection.valid());

    // Assigning an empty socket closes the old one.
    listener = Socket();  // nothing listens on the port any more
    const JoinResult refused = join_lan_game("127.0.0.1", port, match_accept("a", "?", 0), 5000);
    EXPECT_FALSE(refused.start);
    EXPECT_FALSE(refused.error.empty());
}

TEST(LanHostTest, AGameConnectionReportsALossOnceAndNotWhenStoppedByItsOwner) {
    // Two connected ends without any port; each game below takes ownership of one, so the test
    // does not close them itself.
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Inbox<Json> host_messages, joiner_messages;
    Inbox<int> host_lost, joiner_lost;
    NetworkGame host(
        Socket{ends[0]}, [&](const Json& m) { host_messages.put(m); }, [&] { host_lost.put(1); });
    // Held by pointer so that this side can be destroyed while the host still exists.
    auto joiner = std::make_unique<NetworkGame>(
        Socket{ends[1]}, [&](const Json& m) { joiner_messages.put(m); },
        [&] { joiner_lost.put(1); });
    host.start();
    joiner->start();

    ASSERT_TRUE(host.send({{"type", "move"}, {"x", 3}, {"y", 3}}));
    ASSERT_TRUE(joiner->send({{"type", "pass"}}));
    EXPECT_EQ(joiner_messages.take(), (Json{{"type", "move"}, {"x", 3}, {"y", 3}}));
    EXPECT_EQ(host_messages.take(), (Json{{"type", "pass"}}));

    // The joiner's owner ends the game: the joiner reports nothing, the host a loss, once.
    joiner->stop();
    EXPECT_TRUE(host_lost.take()) << "the host never heard of the loss";
    // Read as soon as the loss is heard, so running() must already be false when the callback is
    // called.
    EXPECT_FALSE(host.running());
    EXPECT_FALSE(host.send({{"type", "pass"}}));
    joiner.reset();
    host.stop();
    // The one expected loss was taken above; anything left would be a second report, for instance
    // one made by stop().
    EXPECT_EQ(host_lost.size(), 0u);
    EXPECT_EQ(joiner_lost.size(), 0u);
}

TEST(LanHostTest, AFailedSendEndsTheConnectionAndTheLossIsReported) {
    int ends[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
    Inbox<int> lost;
    NetworkGame game(
        Socket{ends[0]}, [](const Json&) {}, [&] { lost.put(1); });
    game.start();
    // The peer can no longer take anything.
    ::shutdown(ends[1], SHUT_RD);
    ::close(ends[1]);
    bool sent = true;
    // Stops at the first send that fails and allows three tries, so the test does not depend on
    // the very first one noticing the closed peer.
    for (int i = 0; i < 3 && sent; ++i) sent = game.send({{"type", "pass"}});
    EXPECT_FALSE(sent);
    // The owner only tried to send and did not call stop(), so this end counts as a loss and is
    // reported.
    EXPECT_TRUE(lost.take());
    game.stop();
    EXPECT_EQ(lost.size(), 0u);
}

}  // namespace
}  // namespace jorvo::net::lan
