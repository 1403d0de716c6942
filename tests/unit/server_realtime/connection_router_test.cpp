// A connection's messages: game messages straight to the running game, the rest to the hub,
// and nothing for the hub ahead of game messages sent before it.

#include "realtime/connection_router.h"

#include <gtest/gtest.h>

#include <vector>

#include "realtime/peer.h"

namespace jorvo::server::realtime {
namespace {

using Json = nlohmann::json;

class QuietPeer : public Peer {
  public:
    void send_text(std::shared_ptr<const std::string>) override {}
    void close() override {}
    const std::string& address() const override { return address_; }
    void route_game(std::shared_ptr<GameInbox>) override {}

  private:
    std::string address_ = "127.0.0.1";
};

// A game that takes effect only when told to: what it took, and who waits for it.
class SlowGame : public GameInbox {
  public:
    explicit SlowGame(std::vector<std::string>& log, std::string name)
        : log_(log), name_(std::move(name)) {}
    void take(const std::string&, std::shared_ptr<Peer>, Json message) override {
        log_.push_back(name_ + ":" + message.value("type", ""));
    }
    void after_events(std::function<void()> done) override { waiting_.push_back(std::move(done)); }
    bool has_waiters() const { return !waiting_.empty(); }
    void settle() {
        auto waiting = std::move(waiting_);
        waiting_.clear();
        for (auto& done : waiting) done();
    }

  private:
    std::vector<std::string>& log_;
    std::string name_;
    std::vector<std::function<void()>> waiting_;
};

class RouterTest : public ::testing::Test {
  protected:
    RouterTest()
        : router_([this](const std::shared_ptr<Peer>&,
                         Json message) { log_.push_back("hub:" + message.value("type", "")); },
                  "alice", [](std::function<void()> work) { work(); }) {}

    void send(const std::string& type) { router_.deliver(self_, Json{{"type", type}}); }

    std::vector<std::string> log_;
    std::shared_ptr<Peer> self_ = std::make_shared<QuietPeer>();
    ConnectionRouter router_;
};

TEST_F(RouterTest, GameMessagesGoToTheRunningGameAndTheRestToTheHub) {
    send("move");  // no game: the hub refuses it
    auto game = std::make_shared<SlowGame>(log_, "game");
    router_.set_game(game);
    for (const char* type : {"move", "pass", "resign", "clock"}) send(type);
    // The game ended; what comes now still waits for what the game took.
    router_.set_game(nullptr);
    send("set_busy");
    EXPECT_EQ(log_.back(), "game:clock");
    game->settle();
    EXPECT_EQ(log_, (std::vector<std::string>{"hub:move", "game:move", "game:pass", "game:resign",
                                              "game:clock", "hub:set_busy"}));
}

TEST_F(RouterTest, WhatFollowsGameMessagesWaitsUntilTheyTookEffect) {
    auto game = std::make_shared<SlowGame>(log_, "game");
    router_.set_game(game);
    send("move");
    send("resign");
    send("record_game");            // must find the game over
    send("match_offer_broadcast");  // and everything after it waits behind it
    send("move");
    EXPECT_EQ(log_, (std::vector<std::string>{"game:move", "game:resign"}));
    ASSERT_TRUE(game->has_waiters());
    game->settle();
    // The move after the hub's messages went to the game; the next hub message waits again.
    send("set_busy");
    EXPECT_EQ(log_, (std::vector<std::string>{"game:move", "game:resign", "hub:record_game",
                                              "hub:match_offer_broadcast", "game:move"}));
    game->settle();
    EXPECT_EQ(log_.back(), "hub:set_busy");
    // Settled: the hub hears the next one at once.
    send("list_games");
    EXPECT_EQ(log_.back(), "hub:list_games");
}

TEST_F(RouterTest, ANewGameGetsNothingBeforeTheLastOneTookWhatCameFirst) {
    auto old_game = std::make_shared<SlowGame>(log_, "old");
    router_.set_game(old_game);
    send("resign");
    auto new_game = std::make_shared<SlowGame>(log_, "new");
    router_.set_game(new_game);
    send("move");
    EXPECT_EQ(log_, (std::vector<std::string>{"old:resign"}));
    old_game->settle();
    EXPECT_EQ(log_, (std::vector<std::string>{"old:resign", "new:move"}));
}

}  // namespace
}  // namespace jorvo::server::realtime
