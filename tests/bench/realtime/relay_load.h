#pragma once
// The game server under load: every account logged in over its own WebSocket, pairs of them
// matched through offers, and each pair's game played move by move through the server's relay.
// One lane per game: the side to move plays a legal stone and the lane completes when the
// relayed move reaches the opponent.
//
// The clients may be spread over several server processes that act as one service: each
// game's offerer connects to one process and its accepter to the next, the processes taking
// turns at offering, and of every two watchers one is on the process of the offerer of the game
// it watches and the other elsewhere.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench_accounts.h"
#include "client_fleet.h"
#include "lane_driver.h"

namespace jorvo::bench {

class RelayLoad {
  public:
    RelayLoad(boost::asio::io_context& io, std::vector<unsigned short> ports,
              std::vector<BenchAccount> accounts, int games);
    ~RelayLoad();

    // Opens every connection and waits for every "login_ok".
    bool log_in_all(double limit_s, std::string& error);
    // Pairs the first 2 × games accounts by offer and acceptance; the number of games started.
    int pair_games(double limit_s);
    // The accounts left over watch the started games, one game each, in turn; the number of
    // watchers that joined.
    int watch_games(double limit_s);
    // Send by the mover to arrival at a watcher, for the measured part of the last phase;
    // cleared by taking them.
    std::vector<double> take_watch_latencies();

    LaneDriver& driver() { return *driver_; }
    ClientFleet& fleet() { return fleet_; }
    // Relayed moves that were not the move sent, and games the server ended during the run.
    std::size_t wrong_relays() const { return wrong_relays_; }
    std::size_t games_ended() const { return games_ended_; }
    // Joins a watcher was refused and sent again.
    std::size_t watch_refusals() const { return watch_refusals_; }

  private:
    struct Player;
    struct Game;

    void on_frame(std::size_t client, std::string_view text, BenchClock::time_point at);
    bool play_next(std::size_t game);
    unsigned short port_of(std::size_t client) const;

    boost::asio::io_context& io_;
    std::vector<unsigned short> ports_;
    std::vector<BenchAccount> accounts_;
    ClientFleet fleet_;
    std::vector<Player> players_;
    std::vector<Game> games_;
    std::vector<Lane> lanes_;
    std::unique_ptr<LaneDriver> driver_;
    std::size_t logged_in_ = 0;
    std::vector<double> watch_latencies_us_;
    std::map<std::string, int> number_of_game_;  // by its black player's handle
    std::size_t watchers_joined_ = 0;
    std::size_t game_lists_ = 0;
    std::size_t watch_refusals_ = 0;
    bool joining_watchers_ = false;  // refused joins are sent again only meanwhile
    std::size_t wrong_relays_ = 0;
    std::size_t games_ended_ = 0;
};

}  // namespace jorvo::bench
