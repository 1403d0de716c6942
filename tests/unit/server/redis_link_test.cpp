// The game server's link to Redis against a real redis-server the tests start: commands and
// their replies, logins, binary-safe values, publish and subscribe in order, and a subscriber
// and a publisher that come back when Redis restarts.

#include "cluster/redis_link.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "cluster/redis_endpoint.h"
#include "redis_test_server.h"

namespace jorvo::server::cluster {
namespace {

using namespace std::chrono_literals;
using jorvo::test::RedisTestServer;
using Kind = RedisReply::Kind;

// Only a guard against a hang: the conditions waited for come within milliseconds.
constexpr auto hang_guard = 30s;

// Finds a port nobody listens on: the port is left at zero, so bind lets the system choose a free
// one, getsockname reads which it was, and closing the socket gives it up again. A connection to
// it is then refused.
unsigned short closed_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
    ::close(fd);
    return ntohs(local.sin_port);
}

// What a subscriber received, for a test thread to wait on.
struct Inbox {
    // Guards `messages` and `resubscribed`, which the link's handlers write while the test thread
    // reads them.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, std::string>> messages;
    int resubscribed = 0;

    RedisLink::MessageHandler handler() {
        return [this](const std::string& channel, const std::string& payload) {
            {
                // The inner scope releases the lock before the notification, so a woken test
                // thread does not at once block on the mutex again.
                std::lock_guard lock(mutex);
                messages.emplace_back(channel, payload);
            }
            changed.notify_all();
        };
    }
    std::function<void()> resubscribe_handler() {
        return [this] {
            {
                std::lock_guard lock(mutex);
                ++resubscribed;
            }
            changed.notify_all();
        };
    }
    // The condition runs with the mutex held, so it may read the fields directly but must not lock
    // the mutex itself. The result is false only if the condition still fails when the limit is
    // reached.
    template <typename Condition>
    bool wait_for(Condition condition, std::chrono::milliseconds limit = hang_guard) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, limit, [&] { return condition(); });
    }
};

// Every test starts with a fresh URL and `link_` connected to it. Tests that need a second
// connection open it on the same `url_`, and so share its data and channels.
class RedisLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        auto& server = RedisTestServer::shared();
        ASSERT_TRUE(server.ready()) << "no Redis server for the tests: " << server.problem();
        url_ = server.fresh_url();
        ASSERT_FALSE(url_.empty()) << server.problem();
        link_ = open(url_);
        ASSERT_TRUE(link_);
    }

    // A fatal ASSERT cannot be used in a function that returns a value, so a failure is only
    // recorded here and null is returned; callers assert on the result before using it.
    static std::unique_ptr<RedisLink> open(const std::string& url) {
        std::string error;
        auto link = RedisLink::connect(url, error);
        EXPECT_TRUE(link) << url << ": " << error;
        return link;
    }

    // An empty optional means that no reply came at all, while a refusal by Redis is a reply of
    // kind Error. Tests therefore assert on the optional before they look at the kind.
    std::optional<RedisReply> run(std::vector<std::string> args) { return link_->command(args); }

    std::string url_;
    std::unique_ptr<RedisLink> link_;
};

TEST_F(RedisLinkTest, CommandsGiveEachKindOfReply) {
    auto reply = run({"SET", "name", "value"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Status);
    EXPECT_EQ(reply->text, "OK");

    reply = run({"GET", "name"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Text);
    EXPECT_EQ(reply->text, "value");

    // A key that does not exist has a kind of its own, so it cannot be mistaken for an empty
    // value.
    reply = run({"GET", "missing"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Nil);

    run({"INCRBY", "count", "5"});
    // 5 - 12 = -7, which shows that negative integers survive the reply.
    reply = run({"INCRBY", "count", "-12"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Integer);
    EXPECT_EQ(reply->integer, -7);

    reply = run({"HSET", "hash", "a", "1", "b", "2"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Integer);
    // HSET answers with the number of fields it added, here two.
    EXPECT_EQ(reply->integer, 2);
    reply = run({"HGETALL", "hash"});
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->kind, Kind::Array);
    ASSERT_EQ(reply->elements.size(), 4u);
    // HGETALL gives a flat list of field, value, field, value. Collecting it into a map makes the
    // comparison independent of the order in which Redis lists the fields.
    std::map<std::string, std::string> fields;
    for (std::size_t i = 0; i + 1 < reply->elements.size(); i += 2) {
        EXPECT_EQ(reply->elements[i].kind, Kind::Text);
        fields[reply->elements[i].text] = reply->elements[i + 1].text;
    }
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}}));

    // Refusals are replies, not lost connections, and the connection goes on.
    for (const auto& refused : std::vector<std::vector<std::string>>{
             {"INCRBY", "name", "1"}, {"HGETALL", "name"}, {"NOSUCHCOMMAND"}, {}}) {
        // In turn: adding to the text "value", reading a string as a hash, an unknown command, and
        // no command at all. The last has no first word, hence the check for empty in the
        // messages.
        reply = run(refused);
        ASSERT_TRUE(reply) << (refused.empty() ? "(empty)" : refused.front());
        EXPECT_EQ(reply->kind, Kind::Error) << (refused.empty() ? "(empty)" : refused.front());
        EXPECT_FALSE(reply->text.empty());
    }
    reply = run({"GET", "name"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->text, "value");

    // The database named in the URL is the one used: database 0 holds none of these keys.
    auto other = open(RedisTestServer::shared().url());
    ASSERT_TRUE(other);
    // EXISTS with several keys answers how many of them exist, so 0 covers all three at once.
    reply = other->command({"EXISTS", "name", "count", "hash"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->integer, 0);
}

TEST_F(RedisLinkTest, KeysAndValuesAreBinarySafe) {
    // The length is given because the key has a NUL as its second byte; without it the key would
    // be just "k".
    const std::string key("k\0\r\n ey", 7);
    // Nine characters are written out and the tenth is the literal's own closing NUL. The %b and
    // %s would be taken as directives if a value were ever used as a format string.
    std::string value("\0\r\n\xff\x01%b%s", 10);
    value += std::string(100'000, '\0');
    auto reply = run({"SET", key, value});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Status);
    reply = run({"GET", key});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->kind, Kind::Text);
    EXPECT_EQ(reply->text, value);
    reply = run({"STRLEN", key});
    ASSERT_TRUE(reply);
    // The length Redis counts itself, 10 + 100,000 bytes, shows that the value was stored whole
    // and not merely cut the same way on both trips.
    EXPECT_EQ(reply->integer, static_cast<long long>(value.size()));
}

TEST_F(RedisLinkTest, SubscriberReceivesEveryMessageInOrder) {
    auto subscriber = open(url_);
    ASSERT_TRUE(subscriber);
    Inbox inbox;
    std::string error;
    // Five letters, a NUL and a byte that is not valid UTF-8: channel names must be binary-safe as
    // well.
    const std::string binary_channel("games\0\xfe", 7);
    ASSERT_TRUE(subscriber->subscribe({"presence", binary_channel}, inbox.handler(),
                                      inbox.resubscribe_handler(), error))
        << error;
    // The link still runs commands while it is subscribed.
    const auto pong = subscriber->command({"PING"});
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->text, "PONG");

    std::vector<std::pair<std::string, std::string>> sent;
    for (int i = 0; i < 3000; ++i) {
        // Every third message goes to the binary channel, so the comparison below also checks the
        // order between two channels, not just within one.
        const auto& channel = i % 3 == 0 ? binary_channel : std::string("presence");
        std::string payload = std::to_string(i) + std::string("\0\n\r", 3) + "\xff";
        // The filling runs from 0 to 49 characters, so message boundaries fall at varying places
        // in what the subscriber reads.
        payload += std::string(static_cast<std::size_t>(i % 50), 'x');
        ASSERT_TRUE(link_->publish(channel, payload)) << i;
        sent.emplace_back(channel, payload);
        // Channels nobody subscribed to are not handed over.
        if (i % 500 == 0) {
            // These are left out of `sent`; if one were delivered, the count and the order below
            // would no longer match.
            ASSERT_TRUE(link_->publish("elsewhere", "not for this link"));
        }
    }
    // Written together, they keep their order too, after those sent one by one.
    for (int batch = 0; batch < 4; ++batch) {
        std::vector<std::pair<std::string, std::string>> together;
        for (int i = 0; i < 250; ++i) {
            together.emplace_back(
                i % 2 ? binary_channel : std::string("presence"),
                "together " + std::to_string(batch) + std::string("\0", 1) + std::to_string(i));
        }
        // publish_all returns how many messages were published, so a batch that got through only
        // in part fails here.
        ASSERT_EQ(link_->publish_all(together), together.size());
        sent.insert(sent.end(), together.begin(), together.end());
    }
    // Waiting for at least 3000 + 4 * 250 = 4000 messages ends the wait even if there are too
    // many; the exact count is asserted afterwards.
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.messages.size() >= sent.size(); }))
        << inbox.messages.size() << " of " << sent.size() << " messages arrived";
    std::lock_guard lock(inbox.mutex);
    ASSERT_EQ(inbox.messages.size(), sent.size());
    for (std::size_t i = 0; i < sent.size(); ++i) {
        ASSERT_EQ(inbox.messages[i], sent[i]) << "message " << i;
    }
    // A reconnection on the way could have lost messages or hidden a fault, so the connection must
    // have held throughout.
    EXPECT_EQ(inbox.resubscribed, 0);
}

TEST_F(RedisLinkTest, SubscriberComesBackWhenRedisRestarts) {
    auto subscriber = open(url_);
    ASSERT_TRUE(subscriber);
    Inbox inbox;
    std::string error;
    ASSERT_TRUE(
        subscriber->subscribe({"events"}, inbox.handler(), inbox.resubscribe_handler(), error))
        << error;
    ASSERT_TRUE(link_->publish("events", "before"));
    // Once "before" has arrived the subscription is known to work, so what follows is down to the
    // restart.
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.messages.size() == 1; }));

    auto& server = RedisTestServer::shared();
    ASSERT_TRUE(server.stop());
    // With the server down, commands and publishing report failure by their result.
    EXPECT_FALSE(link_->command({"GET", "anything"}));
    EXPECT_FALSE(link_->publish("events", "while away"));

    ASSERT_TRUE(server.start_again()) << server.problem();
    // Redis keeps no messages for absent subscribers, so "after" may be published only once the
    // subscription is back; sent earlier, it could be lost.
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.resubscribed == 1; }))
        << "the subscriber did not subscribe again";
    // A link whose idle connection broke meanwhile finds out before sending: its first command
    // after the restart succeeds.
    const auto pong = subscriber->command({"PING"});
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->text, "PONG");

    ASSERT_TRUE(link_->publish("events", "after"));
    // Two messages in total: "while away" was never published and must not turn up later.
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.messages.size() == 2; }));
    std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.messages.back(), (std::pair<std::string, std::string>{"events", "after"}));
    EXPECT_EQ(inbox.resubscribed, 1);
}

// Read on the I/O threads of a context the link is given, the messages still arrive in order
// (one read at a time, though two threads run the context), and the subscription comes back
// after Redis restarts.
TEST_F(RedisLinkTest, SubscriberReadOnIoThreadsKeepsOrderAndComesBackWhenRedisRestarts) {
    boost::asio::io_context io;
    // Without the guard, run() would return as soon as the context had no work, and both threads
    // would end before the link was given to it.
    auto work = boost::asio::make_work_guard(io);
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&io] { io.run(); });
    // Cleans up on every way out, including a failed ASSERT: destroying a std::thread that has not
    // been joined ends the program. It is declared after the context and the threads, so it is
    // destroyed before them.
    struct Stop {
        boost::asio::io_context& io;
        std::vector<std::thread>& threads;
        ~Stop() {
            // The work guard is still held, so run() returns only because of this stop; joining
            // first would wait for ever.
            io.stop();
            for (auto& thread : threads) thread.join();
        }
    } stop{io, threads};

    auto subscriber = open(url_);
    ASSERT_TRUE(subscriber);
    // This comes before subscribe, so that the context's threads read the subscription from its
    // first message on.
    subscriber->deliver_on(io);
    Inbox inbox;
    // Either of the context's threads may run the handler, so the set has its own lock. It is
    // released before the inbox takes its lock, and the two are never held together.
    std::mutex readers_mutex;
    std::set<std::thread::id> readers;
    auto into_inbox = inbox.handler();
    const auto handler = [&](const std::string& channel, const std::string& payload) {
        {
            std::lock_guard lock(readers_mutex);
            readers.insert(std::this_thread::get_id());
        }
        into_inbox(channel, payload);
    };
    std::string error;
    ASSERT_TRUE(subscriber->subscribe({"events"}, handler, inbox.resubscribe_handler(), error))
        << error;
    std::vector<std::pair<std::string, std::string>> sent;
    for (int batch = 0; batch < 8; ++batch) {
        std::vector<std::pair<std::string, std::string>> together;
        for (int i = 0; i < 250; ++i) {
            // Lengths grow by one with each message of a batch, up to 249 characters of filling,
            // and the batch and message numbers make every payload unique.
            together.emplace_back("events", std::to_string(batch) + std::string("\0", 1) +
                                                std::to_string(i) +
                                                std::string(static_cast<std::size_t>(i), 'y'));
        }
        ASSERT_EQ(link_->publish_all(together), together.size());
        sent.insert(sent.end(), together.begin(), together.end());
    }
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.messages.size() >= sent.size(); }))
        << inbox.messages.size() << " of " << sent.size() << " messages arrived";
    {
        // The lock ends with this block, because the handlers need the mutex to record the
        // resubscription after the restart.
        std::lock_guard lock(inbox.mutex);
        ASSERT_EQ(inbox.messages.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            ASSERT_EQ(inbox.messages[i], sent[i]) << "message " << i;
        }
    }

    auto& server = RedisTestServer::shared();
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(server.start_again()) << server.problem();
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.resubscribed == 1; }))
        << "the subscriber did not subscribe again";
    ASSERT_TRUE(link_->publish("events", "after"));
    ASSERT_TRUE(inbox.wait_for([&] {
        // The size is checked first: 8 * 250 messages from before the restart and exactly one
        // after it.
        return inbox.messages.size() == sent.size() + 1 && inbox.messages.back().second == "after";
    }));
    {
        std::lock_guard lock(readers_mutex);
        // One thread may have done all the reading, which is allowed; what counts is that no
        // thread from outside the context did.
        for (const auto& reader : readers) {
            EXPECT_TRUE(reader == threads[0].get_id() || reader == threads[1].get_id())
                << "a message was handed over by a thread other than the context's";
        }
    }
    // Stopping the link while its subscription is read on the I/O threads neither hangs nor
    // reads further.
    subscriber.reset();
    // Publishing succeeds even though nobody is subscribed any more; it depends on reaching Redis,
    // not on there being a receiver.
    ASSERT_TRUE(link_->publish("events", "after the end"));
    // There is no event to wait for when a message should not come, so a late one gets a short
    // while to show itself.
    std::this_thread::sleep_for(100ms);
    std::lock_guard lock(inbox.mutex);
    EXPECT_EQ(inbox.messages.back().second, "after");
}

// The publisher writes from the calling thread: small and large messages (larger than the
// socket takes at once, so that its thread writes the rest) arrive whole and in order, and it
// publishes again after Redis restarts.
TEST_F(RedisLinkTest, PublisherWritesInOrderAndComesBackWhenRedisRestarts) {
    auto subscriber = open(url_);
    ASSERT_TRUE(subscriber);
    Inbox inbox;
    std::string error;
    ASSERT_TRUE(
        subscriber->subscribe({"events"}, inbox.handler(), inbox.resubscribe_handler(), error))
        << error;
    // The publisher comes from the fixture's link, while the messages are received over the
    // separate subscriber link.
    auto publisher = link_->make_publisher();
    std::vector<std::string> sent;
    for (int i = 0; i < 2000; ++i) {
        std::string payload = std::to_string(i) + std::string("\0\r\n", 3);
        // Messages 7, 407, 807, 1207 and 1607 get three million extra characters each, of a
        // different letter ('h', 'r', 'b', 'l', 'v'), so bytes mixed between them would be
        // noticed.
        if (i % 400 == 7) payload += std::string(3'000'000, static_cast<char>('a' + i % 26));
        publisher->publish("events", payload);
        // The payload is moved into the list only after publish has used it, since moving leaves
        // the string without its content.
        sent.push_back(std::move(payload));
    }
    // Publishing gives no result here, so flush is where the test learns that Redis answered every
    // message within the limit.
    EXPECT_TRUE(publisher->flush(hang_guard)) << "Redis did not answer every message";
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.messages.size() >= sent.size(); }))
        << inbox.messages.size() << " of " << sent.size() << " messages arrived";
    {
        std::lock_guard lock(inbox.mutex);
        ASSERT_EQ(inbox.messages.size(), sent.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            ASSERT_EQ(inbox.messages[i].second, sent[i]) << "message " << i;
        }
    }

    auto& server = RedisTestServer::shared();
    ASSERT_TRUE(server.stop());
    publisher->publish("events", "while away");
    // What cannot reach Redis is dropped rather than kept waiting for ever.
    EXPECT_TRUE(publisher->flush(hang_guard));
    ASSERT_TRUE(server.start_again()) << server.problem();
    // The subscriber has to be back first, as otherwise messages that the publisher does deliver
    // would reach nobody.
    ASSERT_TRUE(inbox.wait_for([&] { return inbox.resubscribed == 1; }))
        << "the subscriber did not subscribe again";
    // Sent until one arrives: the publisher may first have to find its connection lost.
    const auto deadline = std::chrono::steady_clock::now() + hang_guard;
    bool arrived = false;
    while (!arrived && std::chrono::steady_clock::now() < deadline) {
        publisher->publish("events", "after");
        // The result is ignored because an attempt on a lost connection may come to nothing;
        // arrival at the inbox is what decides, and the loop tries again until the deadline.
        publisher->flush(1s);
        arrived = inbox.wait_for(
            [&] { return !inbox.messages.empty() && inbox.messages.back().second == "after"; },
            200ms);
    }
    EXPECT_TRUE(arrived) << "nothing published after the restart arrived";
    EXPECT_TRUE(link_->reachable());
}

TEST_F(RedisLinkTest, PasswordLogsIn) {
    // The password holds a slash and an at sign, both of which have a meaning in a URL, so the
    // working logins below write them as %2F and %40.
    ASSERT_TRUE(run({"CONFIG", "SET", "requirepass", "s3cret/@x"}));
    // The link that logged in before the password was set stays logged in, and clears it for
    // the tests after this one even when this one fails.
    struct ClearPassword {
        RedisLink& link;
        // The destructor also runs when a failed ASSERT leaves the test early, which a plain
        // command at the end would not.
        ~ClearPassword() { link.command({"CONFIG", "SET", "requirepass", ""}); }
    } clear_password{*link_};
    const auto port = std::to_string(RedisTestServer::shared().port());
    struct Case {
        std::string credentials;
        bool works;
    };
    // The right password works with no user name and with "default". The unescaped form, a wrong
    // password and no login at all must each fail to connect.
    for (const auto& [credentials, works] : std::vector<Case>{{":s3cret%2F%40x@", true},
                                                              {"default:s3cret%2F%40x@", true},
                                                              {"s3cret/@x@", false},
                                                              {":wrong-one@", false},
                                                              {"", false}}) {
        std::string error;
        auto link =
            RedisLink::connect("redis://" + credentials + "127.0.0.1:" + port + "/3", error);
        EXPECT_EQ(link != nullptr, works) << credentials << ": " << error;
        if (link) {
            const auto reply = link->command({"PING"});
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->text, "PONG");
        } else {
            // An error message may end up in a log, so it must not repeat the password. Searching
            // for "s3cret" finds the escaped and the plain spelling alike, as both begin with it.
            EXPECT_EQ(error.find("s3cret"), std::string::npos) << error;
            EXPECT_EQ(error.find("wrong-one"), std::string::npos) << error;
        }
    }
}

TEST(RedisLinkConnect, MalformedUrlsAndClosedPortsAreErrors) {
    // The last two URLs are well formed and use this port, so they fail on connecting, whereas the
    // others have to be rejected for what they say.
    const auto port = std::to_string(closed_port());
    // Among the malformed ones, 70000 is above the highest port, 65535, "/1/2" is not a single
    // database number, and "%zz" is not a hexadecimal escape.
    for (const auto& url : std::vector<std::string>{
             "",
             "http://127.0.0.1:6379",
             "redis://",
             "redis://:6379",
             "redis://127.0.0.1:",
             "redis://127.0.0.1:port",
             "redis://127.0.0.1:70000",
             "redis://127.0.0.1:6379/db",
             "redis://127.0.0.1:6379/1/2",
             "redis://[::1:6379",
             "redis://nocolon@127.0.0.1:6379",
             "redis://:bad%zzpercent@127.0.0.1:6379",
             "redis://:pw@127.0.0.1:" + port,
             "redis://127.0.0.1:" + port,
         }) {
        std::string error;
        EXPECT_FALSE(RedisLink::connect(url, error)) << url;
        EXPECT_FALSE(error.empty()) << url;
        // The error for the closed port may name the address but not the login that stood before
        // it.
        EXPECT_EQ(error.find(":pw@"), std::string::npos) << error;
    }
}

TEST(RedisLinkConnect, UrlsNameHostPortDatabaseAndLogin) {
    struct Case {
        std::string url;
        std::string host;
        int port;
        int database;
        std::string user;
        std::string password;
        // The form meant for messages: it leaves out the login, adds the default port, and names
        // the database only when it is not 0.
        std::string shown;
    };
    // Port 6379 and database 0 are the defaults. In "bob:a@b@h:1" the last at sign ends the login,
    // so the password is "a@b"; in the TLS case the question mark before the at sign belongs to
    // the password and does not start the options.
    for (const auto& c : std::vector<Case>{
             {"redis://cache", "cache", 6379, 0, "", "", "redis://cache:6379"},
             {"redis://10.0.0.2:7000/4", "10.0.0.2", 7000, 4, "", "", "redis://10.0.0.2:7000/4"},
             {"redis://h:1/", "h", 1, 0, "", "", "redis://h:1"},
             {"redis://[::1]:6380/2", "::1", 6380, 2, "", "", "redis://[::1]:6380/2"},
             {"redis://:p%40ss@h:1", "h", 1, 0, "", "p@ss", "redis://h:1"},
             {"redis://bob:a@b@h:1/15", "h", 1, 15, "bob", "a@b", "redis://h:1/15"},
             {"rediss://:p?w@h:6380/2?ca=/etc/redis/ca.pem", "h", 6380, 2, "", "p?w",
              "rediss://h:6380/2"},
         }) {
        std::string error;
        const auto endpoint = parse_redis_url(c.url, error);
        ASSERT_TRUE(endpoint) << c.url << ": " << error;
        EXPECT_EQ(endpoint->host, c.host) << c.url;
        EXPECT_EQ(endpoint->port, c.port) << c.url;
        EXPECT_EQ(endpoint->database, c.database) << c.url;
        EXPECT_EQ(endpoint->user, c.user) << c.url;
        EXPECT_EQ(endpoint->password, c.password) << c.url;
        EXPECT_EQ(endpoint->shown(), c.shown) << c.url;
        EXPECT_EQ(endpoint->tls, c.url.rfind("rediss://", 0) == 0) << c.url;
    }
    std::string error;
    // The options are percent-decoded like the login, and may follow the host directly, with no
    // port or database between.
    EXPECT_EQ(parse_redis_url("rediss://h?ca=%2Fca.pem", error)->ca_file, "/ca.pem");
    // Refused are a CA file without TLS, an option that is not known, and a CA option with no
    // path.
    for (const char* url : {"redis://h:1?ca=/ca.pem", "rediss://h:1?cert=/x", "rediss://h?ca="}) {
        EXPECT_FALSE(parse_redis_url(url, error)) << url;
    }
}

}  // namespace
}  // namespace jorvo::server::cluster
