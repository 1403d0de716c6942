#pragma once
// This process as one of several game servers behind one address, sharing a Redis.
//
// Each process keeps its own connections. What the others must know of it goes out on Redis:
// its online users, open offers and running games (its "state", sent when it changes and every
// second as a heartbeat), logins (a login elsewhere closes the connection here), and the
// messages of users whose game runs on another process. A game is owned by the process of the
// offer it came from: the accepting user takes part there as a guest (see remote_peer.h).
//
// A process that stops hands its games over: it writes them free in the shared
// storage and then says goodbye, and another process takes them and goes on with them (one
// started later takes those nobody took); the players come back to them as after a lost
// connection, the clocks standing meanwhile.
// One that vanishes (no heartbeat for kNodeTimeout) may only have lost Redis: the others end
// the games it ran without a result for their users ("game_aborted") and drop what it kept of
// them. Either way its users' seats in games running elsewhere are held for the grace period
// like any lost connection.

#include <chrono>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cluster/cluster_outbox.h"
#include "cluster/cluster_wire.h"
#include "cluster/redis_link.h"
#include "cluster/remote_peer.h"
#include "cluster/wire_seal.h"
#include "net/cloud_messages.h"
#include "realtime/hub_loop.h"

namespace jorvo::server::realtime {
struct RealtimeCore;
struct Member;
}  // namespace jorvo::server::realtime

namespace jorvo::server::cluster {

class ClusterNode : public std::enable_shared_from_this<ClusterNode> {
  public:
    // Connects to Redis at `url`, takes an id and a block of game numbers, and installs itself on
    // the core's hub. Before the server runs. What the processes say to each other is sealed
    // with `secret`, which all of them share (at least kMinClusterSecret characters). nullptr
    // and `error` when Redis cannot be used or the secret is too short.
    static std::shared_ptr<ClusterNode> join(realtime::RealtimeCore& core, const std::string& url,
                                             const std::string& secret, std::string& error);
    ~ClusterNode();

    // The process stops (any thread but the server's own, which keep running meanwhile): its
    // games are handed over (see above) and then the others hear it is gone. Returns once that
    // is sent, or after `limit`.
    void leave(std::chrono::milliseconds limit);

    const std::string& id() const { return id_; }

    // Whether Redis answered this process's last command (any thread, no waiting).
    bool link_up() const { return link_->reachable(); }
    // Asks Redis now (any thread but the hub's; waits for the answer, a few seconds at most).
    bool redis_answers();

    // The other processes hear of it (on the hub's strand, after this one dealt with it).
    void rating_changed(const std::string& handle, double elo);
    void logins_revoked(const std::string& handle);

    static constexpr std::chrono::milliseconds kHeartbeat{1000};
    static constexpr std::chrono::milliseconds kNodeTimeout{5000};
    static constexpr std::chrono::milliseconds kStateGathering{100};
    static constexpr int kGameNumbersPerProcess = 100000;

  private:
    ClusterNode(realtime::RealtimeCore& core, std::unique_ptr<RedisLink> link, std::string prefix,
                std::string id, const std::string& secret);

    struct NodeState {
        std::vector<net::cloud::OnlineUser> users;
        std::map<std::string, nlohmann::json> offers;  // "match_offer" by offerer
        std::vector<nlohmann::json> games;             // "game_list" entries
        std::chrono::steady_clock::time_point seen;
    };

    void install();
    void start_timers();
    void beat();
    std::string channel_all() const { return prefix_ + "all"; }
    std::string channel_of(const std::string& node) const { return prefix_ + "node:" + node; }
    void send_to_node(const std::string& node, std::string payload);
    void send_to_all(std::string payload);

    // ---- this process's side (hub's strand) ----
    void state_changed();
    void send_state();
    std::string identity_of(const realtime::Member& member) const;
    void forward(realtime::Member& member, const std::string& node, const nlohmann::json& message);
    bool forward_accept(realtime::Member& sender, const nlohmann::json& message);
    bool forward_game_message(realtime::Member& sender, const nlohmann::json& message);
    bool forward_watch(realtime::Member& sender, const nlohmann::json& message);
    void member_joined(realtime::Member& member, bool returning);
    void member_left(realtime::Member& member);
    // The member's game runs on `node`: it takes part there as a guest.
    void join_game_at(realtime::Member& member, const std::string& node);
    // Users of this process in a game `node` lists, not yet taking part, join it.
    void join_games_listed(const std::string& node);
    // The games `node` kept in the storage: taken and carried on here when it stopped (those
    // it handed over), dropped when it vanished.
    void take_games_of(const std::string& node, bool stopped);
    void send_remote_offers(realtime::Member& member);

    // ---- what the others say (hub's strand) ----
    void received(const std::string& sealed);
    void take_state(const std::string& node, const std::string& text);
    void take_message(const WirePayload& wire);
    void take_join(const WirePayload& wire);
    void take_left(const std::string& node, const std::string& handle);
    void take_frame(const std::string& handle, const std::string& frame);
    void take_route(const std::string& node, const std::string& handle, bool running);
    void node_gone(const std::string& node, bool stopped);
    void check_nodes();
    // The offers of `node` changed from `before` to what it holds now: this process's users hear.
    void offers_changed(const std::string& node,
                        const std::map<std::string, nlohmann::json>& before);
    // The process that runs the game numbered `no`, or of the player `handle`; empty if none.
    std::string owner_of_game(int no) const;
    std::string owner_of_player(const std::string& handle) const;
    std::string node_of_user(const std::string& handle) const;
    // Online over a connection of this process (not as a guest).
    bool connected_here(const std::string& handle);
    std::vector<nlohmann::json> other_games() const;

    realtime::RealtimeCore& core_;
    std::unique_ptr<RedisLink> link_;
    const std::string prefix_;
    const std::string id_;
    WireSeals seals_;
    std::unique_ptr<ClusterOutbox> outbox_;
    // Messages not opened (no seal, another secret, heard before or too old), for the log.
    std::uint64_t unsealed_ = 0;
    NodeMail mail_;
    std::map<std::string, NodeState> nodes_;
    std::set<std::string> gone_;  // processes that said goodbye or timed out
    // Guests here, by their process and handle, with what they sent before being admitted.
    struct Guest {
        std::shared_ptr<GuestPeer> peer;
        bool joining = false;  // its admission is under way
        bool admitted = false;
        std::vector<nlohmann::json> waiting;
    };
    std::map<std::pair<std::string, std::string>, Guest> guests_;
    // The guest of `home`'s user `handle`, made with its peer when there is none.
    Guest& guest_of(const std::string& home, const std::string& handle);
    // Where this process's users took part as guests, so that they leave there too.
    std::map<std::string, std::set<std::string>> visited_;
    std::unique_ptr<realtime::HubTimer> state_timer_;
    std::unique_ptr<realtime::HubTimer> heartbeat_timer_;
    bool leaving_ = false;
    // A rating change another process told of is being applied here: not told back.
    bool applying_rating_ = false;
};

}  // namespace jorvo::server::cluster
