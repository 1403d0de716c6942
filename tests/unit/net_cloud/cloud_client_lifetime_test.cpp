// Destroying a CloudClient in every state its worker can be in, from the owner's thread and from
// inside the client's own callbacks. Everything the client owns (its callbacks among them) must be
// gone once the worker is: a leak here is a cycle, and under AddressSanitizer an object that
// outlives its event loop shows as a use after free.
#include <gtest/gtest.h>

#include <memory>

#include "net/cloud_client.h"
#include "scripted_server.h"

namespace jorvo::net {
namespace {

using namespace cloud_test;

// Each callback holds a copy of `token`: the callbacks, and so the client's insides, are freed
// exactly when `freed()` turns true.
struct Lifetime {
    std::shared_ptr<int> token = std::make_shared<int>(0);
    std::weak_ptr<int> watch = token;
    std::atomic<int> messages{0};
    std::atomic<int> disconnects{0};
    std::atomic<int> reconnects{0};
    // Set to destroy the client from inside the named callback.
    std::function<void()> on_message_hook, on_disconnect_hook, on_reconnect_hook;

    std::unique_ptr<CloudClient> make(unsigned short port, CloudTiming timing) {
        auto client = std::make_unique<CloudClient>(
            "ws://127.0.0.1:" + std::to_string(port),
            [this, token = token](const nlohmann::json&) {
                ++messages;
                if (on_message_hook) on_message_hook();
            },
            [this, token = token] {
                ++disconnects;
                if (on_disconnect_hook) on_disconnect_hook();
            },
            [this, token = token] {
                ++reconnects;
                if (on_reconnect_hook) on_reconnect_hook();
            },
            timing);
        token.reset();
        return client;
    }
    bool freed() const { return watch.expired(); }
};

bool wait_for(const std::function<bool()>& done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(10ms);
    return done();
}

CloudTiming slow_retries() {
    CloudTiming timing;
    timing.first_retry_delay = 10min;  // a client that lost its server stays in its wait
    timing.max_retry_delay = 10min;
    return timing;
}

// Logs in, says one thing, then holds the connection until the client goes.
void logs_in_and_holds(ServerSocket& ws, const std::string&, int) {
    send_text(ws, R"({"type":"login_ok"})");
    send_text(ws, R"({"type":"hello"})");
    read_until_gone(ws);
}

// Never answers the login.
void stays_silent(ServerSocket& ws, const std::string&, int) {
    read_until_gone(ws);
}

TEST(CloudClientLifetime, DestroyedByItsOwnerInEveryState) {
    ScriptedServer holding(logs_in_and_holds);
    ScriptedServer silent(stays_silent);
    const unsigned short nobody = unused_port();

    struct Case {
        const char* name;
        unsigned short port;
        bool connect;
        std::function<bool(const Lifetime&, const CloudClient&)> ready;
    };
    const std::vector<Case> cases = {
        {"never connected", nobody, false, {}},
        {"just started", nobody, true, {}},
        {"waiting for the login answer", silent.port(), true,
         [&](const Lifetime&, const CloudClient&) { return silent.connections() >= 1; }},
        {"connected", holding.port(), true,
         [](const Lifetime& l, const CloudClient& c) { return c.connected() && l.messages > 0; }},
        {"waiting to reconnect", nobody, true,
         [](const Lifetime& l, const CloudClient&) { return l.disconnects > 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lifetime lifetime;
        auto client = lifetime.make(c.port, slow_retries());
        if (c.connect) client->connect("alice", "tok");
        if (c.ready) {
            ASSERT_TRUE(wait_for([&] { return c.ready(lifetime, *client); }));
        }
        client.reset();
        EXPECT_TRUE(lifetime.freed()) << "the client's insides outlive it";
    }
}

TEST(CloudClientLifetime, DestroyedFromInsideItsOwnCallbacks) {
    // The reconnect case logs in, is closed normally, and logs in again.
    ScriptedServer holding(logs_in_and_holds);
    ScriptedServer closing_once([](ServerSocket& ws, const std::string& target, int index) {
        if (index > 0) return logs_in_and_holds(ws, target, index);
        send_text(ws, R"({"type":"login_ok"})");
        ws.close(websocket::close_code::normal);
        read_until_gone(ws);
    });
    const unsigned short nobody = unused_port();

    enum class Hook { Message, Disconnect, Reconnect };
    struct Case {
        const char* name;
        unsigned short port;
        Hook hook;
    };
    const std::vector<Case> cases = {
        {"on a message", holding.port(), Hook::Message},
        {"on a loss", nobody, Hook::Disconnect},
        {"on a renewed login", closing_once.port(), Hook::Reconnect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Lifetime lifetime;
        std::atomic<bool> destroyed{false};
        std::unique_ptr<CloudClient> client = lifetime.make(c.port, slow_retries());
        auto destroy = [&] {
            if (destroyed) return;
            client.reset();
            destroyed = true;
        };
        switch (c.hook) {
            case Hook::Message:
                lifetime.on_message_hook = destroy;
                break;
            case Hook::Disconnect:
                lifetime.on_disconnect_hook = destroy;
                break;
            case Hook::Reconnect:
                lifetime.on_reconnect_hook = destroy;
                break;
        }
        client->connect("alice", "tok");
        ASSERT_TRUE(wait_for([&] { return destroyed.load(); }));
        EXPECT_TRUE(wait_for([&] { return lifetime.freed(); }))
            << "the worker did not free the client after it was dropped in its callback";
    }
}

}  // namespace
}  // namespace jorvo::net
