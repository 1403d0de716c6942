#pragma once
// A headless LAN player built from the client's Qt-free LAN classes: it hosts an offer or joins
// one, and keeps what the other side sends in an inbox that tests wait on. As host it can keep
// both clocks the way the client's host does (a "clock" every second, "timeout" at the end).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/match_settings.h"
#include "core/time_control.h"
#include "net/lan/game_server.h"
#include "net/lan/lan_join.h"
#include "net/lan/lan_messages.h"
#include "net/lan/network_game.h"

namespace jorvo::test {

using Json = nlohmann::json;
inline constexpr std::chrono::seconds kLanWait{20};

class LanPeer {
  public:
    LanPeer(std::string name, std::string rank, double elo);
    ~LanPeer();

    // Seconds between offers while hosting (set before host()).
    int broadcast_interval_ms = net::lan::LAN_BROADCAST_INTERVAL_MS;
    // Broadcasts an offer; the first joiner gets `joiner_black` and the game starts at once (the
    // "match_taken" notice goes out as the client's host sends it).
    bool host(const MatchSettings& conditions, bool joiner_black,
              const net::lan::LanEndpoints& endpoints);
    // Waits for the joiner and stops broadcasting; nothing when none came in time.
    std::optional<net::lan::MatchAccept> wait_joined();
    int port() const;
    // Joins the offer heard from `address`; the game's start, or nothing.
    std::optional<net::lan::GameStart> join(const std::string& address,
                                            const net::lan::LanOffer& offer);

    bool send(const Json& message);
    // The next message of the given type (others before it are dropped), or nothing in time.
    std::optional<Json> next(const std::string& type);
    // True once the connection ended without this side ending it.
    bool wait_lost();
    // The host's clocks: the side to move loses a second every second.
    void keep_clocks(const MatchSettings& conditions);
    // Ends the game connection as a player who leaves.
    void leave();

  private:
    void start_game(net::lan::Socket socket);
    void on_message(const Json& message);
    void moved();

    const std::string name_, rank_;
    const double elo_;
    std::unique_ptr<net::lan::GameServer> server_;
    std::unique_ptr<net::lan::NetworkGame> game_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Json> inbox_;
    std::optional<net::lan::MatchAccept> joiner_;
    bool lost_ = false;
    // Clocks, when kept.
    std::optional<GameClock> black_, white_;
    int to_move_ = 1;
    std::atomic<bool> ticking_{false};
    std::thread clock_thread_;
};

}  // namespace jorvo::test
