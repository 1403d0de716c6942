#include "cluster/cluster_node.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "base/json_nesting.h"
#include "logs/server_log.h"
#include "realtime/realtime_core.h"
#include "realtime/watch_messages.h"
#include "realtime/watcher_form.h"

namespace jorvo::server::cluster {

namespace cloud = jorvo::net::cloud;
using Json = nlohmann::json;
using realtime::Member;

namespace {

auto& log() {
    static auto channel = server_channel("server.cluster");
    return channel;
}

// Sent by node_gone in the name of a process that vanished, to its players and watchers connected
// here.
Json aborted_notice() {
    return {{"type", "game_aborted"}, {"reason", "server_stopping"}};
}

// A missing key or a value that is not a string gives an empty string, so callers test for
// emptiness instead of catching exceptions.
std::string text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// What a running game deals with on its own strand (see ConnectionRouter).
bool is_relayed_game_message(const std::string& type) {
    return type == "move" || type == "pass" || type == "resign" || type == "clock";
}

// Gives 0 when the key is missing or the value is not stored as an integer: 12 is read as 12, but
// "12" and 12.0 both become 0.
int number_field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_number_integer() ? found->get<int>() : 0;
}

}  // namespace

std::shared_ptr<ClusterNode> ClusterNode::join(realtime::RealtimeCore& core, const std::string& url,
                                               const std::string& secret, std::string& error) {
    if (secret.size() < kMinClusterSecret) {
        error = "the processes of a service share a secret of at least " +
                std::to_string(kMinClusterSecret) +
                " characters (cluster_secret in server_config.json)";
        return nullptr;
    }
    const auto endpoint = parse_redis_url(url, error);
    if (!endpoint) return nullptr;
    auto link = RedisLink::connect(url, error);
    if (!link) return nullptr;
    // Processes sharing a Redis database form one service; pub/sub channels are not kept apart
    // by database, so the database number is part of every channel's name.
    const auto prefix = "jorvo:" + std::to_string(endpoint->database) + ":";
    auto sequence = link->command({"INCR", prefix + "process_sequence"});
    if (!sequence || sequence->kind != RedisReply::Kind::Integer) {
        error = "Redis gave no process number";
        return nullptr;
    }
    const long long n = sequence->integer;
    std::shared_ptr<ClusterNode> node(
        new ClusterNode(core, std::move(link), prefix, "p" + std::to_string(n), secret));
    // Game numbers stay unique across the service: each start of a process takes a block.
    core.rooms.set_first_number(static_cast<int>((n % 20000) * kGameNumbersPerProcess + 1),
                                kGameNumbersPerProcess);
    // The games it keeps in the shared storage are its own until it hands them over.
    core.rooms.keeper().set_owner(node->id_);
    node->install();
    std::weak_ptr<ClusterNode> weak = node;
    auto* loop = &core.loop;
    // Read on the server's own threads, each message goes on to the hub's strand at once when
    // the strand is free: no hand-over between threads on the way.
    node->link_->deliver_on(core.loop.io_context());
    const bool subscribed = node->link_->subscribe(
        {node->channel_all(), node->channel_of(node->id_)},
        [weak, loop](const std::string&, const std::string& payload) {
            loop->dispatch([weak, payload] {
                if (auto self = weak.lock()) self->received(payload);
            });
        },
        [weak, loop] {
            loop->post([weak] {
                if (auto self = weak.lock()) {
                    self->send_to_all(encode_wire(WireKind::Hello, self->id_, {}));
                    self->state_changed();
                }
            });
        },
        error);
    if (!subscribed) return nullptr;
    node->send_to_all(encode_wire(WireKind::Hello, node->id_, {}));
    loop->post([weak] {
        if (auto self = weak.lock()) self->start_timers();
    });
    log()->info("Joined the service as process {}", node->id_);
    return node;
}

ClusterNode::ClusterNode(realtime::RealtimeCore& core, std::unique_ptr<RedisLink> link,
                         std::string prefix, std::string id, const std::string& secret)
    : core_(core),
      link_(std::move(link)),
      prefix_(std::move(prefix)),
      id_(std::move(id)),
      seals_(secret) {
    outbox_ = std::make_unique<ClusterOutbox>(*link_, seals_);
    mail_.self = id_;
    mail_.send = [this](const std::string& node, std::string payload) {
        send_to_node(node, std::move(payload));
    };
    state_timer_ = std::make_unique<realtime::HubTimer>(core_.loop);
    heartbeat_timer_ = std::make_unique<realtime::HubTimer>(core_.loop);
}

ClusterNode::~ClusterNode() {
    outbox_.reset();  // sends what is queued
}

void ClusterNode::send_to_node(const std::string& node, std::string payload) {
    outbox_->publish(channel_of(node), std::move(payload));
}

void ClusterNode::send_to_all(std::string payload) {
    outbox_->publish(channel_all(), std::move(payload));
}

void ClusterNode::install() {
    auto& hub = core_.hub;
    hub.add_presence_source([this] {
        std::vector<cloud::OnlineUser> users;
        std::set<std::string> seen;
        for (const auto& [node, state] : nodes_) {
            for (const auto& user : state.users) {
                if (seen.insert(user.handle).second) users.push_back(user);
            }
        }
        return users;
    });
    hub.set_remote_sender(
        [this](const std::string& handle, const std::shared_ptr<const std::string>& frame) {
            const auto node = node_of_user(handle);
            if (node.empty()) return false;
            send_to_node(node, encode_wire(WireKind::Frame, id_, {handle, *frame}));
            return true;
        });
    // A game here rated a guest: its own process shows the new rank.
    hub.on_rating_changed([this](Member& member) {
        if (member.guest && !applying_rating_) rating_changed(member.handle, member.elo);
    });
    hub.add_first_handler("match_accept", [this](Member& sender, const Json& message) {
        return forward_accept(sender, message);
    });
    for (const char* type : {"move", "pass", "resign", "clock", "game_end", "record_game"}) {
        hub.add_first_handler(type, [this](Member& sender, const Json& message) {
            return forward_game_message(sender, message);
        });
    }
    for (const char* type : {"spectate_join", "spectate_leave"}) {
        hub.add_first_handler(type, [this](Member& sender, const Json& message) {
            return forward_watch(sender, message);
        });
    }
    hub.on_member_joined(
        [this](Member& member, bool returning) { member_joined(member, returning); });
    hub.on_member_left([this](Member& member) { member_left(member); });
    core_.offers.on_change([this] { state_changed(); });
    core_.rooms.on_game_started([this](realtime::GameRoom& room) {
        // A game here: this process's players no longer play elsewhere.
        for (const auto* seat : {&room.black(), &room.white()}) {
            if (auto* member = core_.hub.member(seat->handle); member && !member->guest) {
                member->game_node.clear();
                member->game_elsewhere = false;
                member->game_pending_until = {};
            }
        }
        state_changed();
    });
    core_.rooms.on_game_ended([this](realtime::GameRoom& room) {
        // Its players may take offers again, those of other processes too.
        for (const auto* seat : {&room.black(), &room.white()}) {
            if (auto* member = core_.hub.member(seat->handle); member && !member->guest) {
                send_remote_offers(*member);
            }
        }
        state_changed();
    });
    core_.other_games = [this] { return other_games(); };
}

void ClusterNode::start_timers() {
    send_state();
    beat();
}

// Each beat arms the next one, so the chain ends by itself once leaving_ is set. Sending our state
// and looking for silent processes share this one timer.
void ClusterNode::beat() {
    if (leaving_) return;
    heartbeat_timer_->start(kHeartbeat, [this] {
        send_state();
        check_nodes();
        beat();
    });
}

// ---- this process's side ----

void ClusterNode::state_changed() {
    // A pending timer already covers this change, because the state is built when it fires.
    // Changes at 0, 30 and 90 ms go out as one state at 100 ms.
    if (leaving_ || state_timer_->pending()) return;
    state_timer_->start(kStateGathering, [this] { send_state(); });
}

void ClusterNode::send_state() {
    if (leaving_) return;
    Json users = Json::array();
    for (auto* member : core_.hub.members()) {
        // Guests are reported by their home process, and a member without a peer has no connection
        // at the moment, so neither counts as online here.
        if (member->guest || !member->peer) continue;
        users.push_back(Json::array({member->handle, member->is_bot, member->rank}));
    }
    Json games = Json::array();
    for (auto* room : core_.rooms.running()) {
        if (room->finished()) continue;
        // Held just while this room's entry is built, and released before the next room is looked
        // at.
        auto lock = room->lock();
        games.push_back(realtime::game_list_entry(*room, realtime::FormRates{}));
    }
    Json offers = Json::object();
    for (auto& [handle, message] : core_.offers.open_offers()) offers[handle] = std::move(message);
    const Json state{
        {"users", std::move(users)}, {"offers", std::move(offers)}, {"games", std::move(games)}};
    // The whole state travels as one text field, and a receiver replaces what it knew with it. A
    // lost state is therefore made good by the next heartbeat.
    send_to_all(encode_wire(WireKind::State, id_, {state.dump()}));
}

// What another process needs to admit this user as a guest. The keys must match those read in
// take_join, where a missing one silently falls back to a default.
std::string ClusterNode::identity_of(const Member& member) const {
    return Json{{"handle", member.handle},      {"id", member.user_id},
                {"bot", member.is_bot},         {"elo", member.elo},
                {"rank", member.rank},          {"language", member.language},
                {"digest", member.token_digest}}
        .dump();
}

// The identity goes with each message, not just the first, so the receiver can admit the user
// whenever it has no guest for them. The node is noted in visited_ so that member_left can tell it
// when the user goes.
void ClusterNode::forward(Member& member, const std::string& node, const Json& message) {
    visited_[member.handle].insert(node);
    send_to_node(node,
                 encode_wire(WireKind::Message, id_,
                             {member.handle, identity_of(member), cloud::serialize(message)}));
}

bool ClusterNode::forward_accept(Member& sender, const Json& message) {
    if (sender.guest) return false;
    const auto target = text_field(message, "target");
    if (target.empty() || connected_here(target) || core_.rooms.in_game(sender) ||
        !core_.offers.may_take(sender, target)) {
        return false;
    }
    for (const auto& [node, state] : nodes_) {
        if (state.offers.count(target) == 0) continue;
        // Its game runs there; what the player sends for it from now on goes there too, and
        // until that process answers the player starts no other game.
        sender.game_node = node;
        sender.game_pending_until = std::chrono::steady_clock::now() + kNodeTimeout;
        core_.offers.withdraw(sender.handle, "took an offer");
        forward(sender, node, message);
        return true;
    }
    return false;
}

// A game running here comes before a remembered game_node, so a player's moves reach the local
// room even if an older game was elsewhere.
bool ClusterNode::forward_game_message(Member& sender, const Json& message) {
    if (sender.guest || sender.game_node.empty() || core_.rooms.playing(sender.handle)) {
        return false;
    }
    // A Reset after the game outside it means nothing to the game's process; the record of
    // that game is the game's process's to keep.
    if (cloud::message_type(message) == "game_end" && !sender.game_elsewhere) return false;
    forward(sender, sender.game_node, message);
    return true;
}

bool ClusterNode::forward_watch(Member& sender, const Json& message) {
    if (sender.guest) return false;
    const auto type = cloud::message_type(message);
    // Tells the process watched so far that the user stops, then forgets it. Does nothing when no
    // game elsewhere is being watched.
    const auto leave_there = [&] {
        if (sender.watch_node.empty()) return;
        forward(sender, sender.watch_node, cloud::spectate_leave());
        sender.watch_node.clear();
    };
    if (type == "spectate_leave") {
        if (sender.watch_node.empty()) return false;
        leave_there();
        return true;
    }
    const int no = number_field(message, "no");
    // A room here wins over the other processes' lists. An empty owner means the game is here or
    // unknown: watching elsewhere ends and the local handler answers.
    const auto owner = core_.rooms.room(no) ? std::string() : owner_of_game(no);
    if (owner.empty()) {
        leave_there();
        return false;
    }
    // Going from a game on p2 to one on p3 sends the leave to p2 first. Going to another game on
    // p2 sends just the new join, as the user stays with the same process.
    if (sender.watch_node != owner) leave_there();
    sender.watch_node = owner;
    forward(sender, owner, message);
    return true;
}

void ClusterNode::member_joined(Member& member, bool) {
    if (member.guest) {
        auto* peer = dynamic_cast<GuestPeer*>(member.peer.get());
        if (!peer) return;
        auto found = guests_.find({peer->home(), member.handle});
        if (found == guests_.end() || found->second.peer.get() != peer) return;
        auto& guest = found->second;
        guest.joining = false;
        guest.admitted = true;
        auto waiting = std::move(guest.waiting);
        guest.waiting.clear();
        auto keep = guest.peer;
        for (auto& message : waiting) core_.hub.connection_message(keep, std::move(message));
        return;
    }
    send_to_all(encode_wire(WireKind::Login, id_, {member.handle, member.token_digest}));
    state_changed();
    // The user's game may run on another process: it goes on there.
    const auto owner = owner_of_player(member.handle);
    if (!owner.empty()) join_game_at(member, owner);
    send_remote_offers(member);
}

void ClusterNode::join_game_at(Member& member, const std::string& node) {
    member.game_node = node;
    member.game_pending_until = std::chrono::steady_clock::now() + kNodeTimeout;
    visited_[member.handle].insert(node);
    send_to_node(node, encode_wire(WireKind::Join, id_, {member.handle, identity_of(member)}));
}

void ClusterNode::join_games_listed(const std::string& node) {
    const auto now = std::chrono::steady_clock::now();
    for (const auto& game : nodes_[node].games) {
        for (const char* side : {"black", "white"}) {
            auto* member = core_.hub.member(text_field(game, side));
            if (!member || member->guest || !member->peer || member->game_elsewhere ||
                now < member->game_pending_until || core_.rooms.playing(member->handle)) {
                continue;
            }
            // Logged in here before that process said it runs the game (it took the game over
            // from one that stopped): the player goes on with it there.
            join_game_at(*member, node);
        }
    }
}

void ClusterNode::send_remote_offers(Member& member) {
    for (const auto& [node, state] : nodes_) {
        for (const auto& [handle, offer] : state.offers) {
            if (!connected_here(handle) && core_.offers.may_hear_offer(member, offer)) {
                core_.hub.send(member, offer);
            }
        }
    }
}

bool ClusterNode::redis_answers() {
    const auto reply = link_->command({"PING"});
    return reply && reply->kind == RedisReply::Kind::Status;
}

void ClusterNode::rating_changed(const std::string& handle, double elo) {
    // The number travels as text with six decimals, so 1523.25 is sent as 1523.250000 and read
    // back with stod.
    send_to_all(encode_wire(WireKind::Rating, id_, {handle, std::to_string(elo)}));
}

void ClusterNode::logins_revoked(const std::string& handle) {
    send_to_all(encode_wire(WireKind::Revoked, id_, {handle}));
}

void ClusterNode::member_left(Member& member) {
    if (member.guest) {
        if (auto* peer = dynamic_cast<GuestPeer*>(member.peer.get())) {
            auto found = guests_.find({peer->home(), member.handle});
            // Erased only if the entry still belongs to this peer, so the end of an old guest does
            // not remove the one that took its place.
            if (found != guests_.end() && found->second.peer.get() == peer) guests_.erase(found);
        }
        return;
    }
    // Each process that got a message or join from this user hears that they left, and can then
    // close the guest it keeps for them.
    if (auto found = visited_.find(member.handle); found != visited_.end()) {
        for (const auto& node : found->second) {
            send_to_node(node, encode_wire(WireKind::Left, id_, {member.handle}));
        }
        visited_.erase(found);
    }
    state_changed();
}

// ---- what the others say ----

void ClusterNode::received(const std::string& sealed) {
    const auto opened = seals_.open(sealed);
    auto wire = opened ? decode_wire(opened->payload) : std::nullopt;
    if (wire && wire->sender == id_) return;  // its own, back on the channel of all
    if (!wire || !seals_.fresh(wire->sender, *opened)) {
        // Logged now and then: a flood of them must not flood the log as well.
        const auto count = ++unsealed_;
        if ((count & (count - 1)) == 0) {
            log()->warn(
                "{} message(s) on Redis not taken: not sealed with the service's secret, "
                "heard before or too old",
                unsealed_);
        }
        return;
    }
    if (leaving_) return;
    const auto& from = wire->sender;
    if (gone_.count(from) && wire->kind != WireKind::Hello && wire->kind != WireKind::State) {
        return;
    }
    switch (wire->kind) {
        case WireKind::State:
            return take_state(from, wire->fields[0]);
        case WireKind::Hello:
            gone_.erase(from);
            return send_state();
        case WireKind::Bye:
            return node_gone(from, true);
        case WireKind::Login:
            return core_.hub.replaced_elsewhere(wire->fields[0], wire->fields[1]);
        case WireKind::Message:
            return take_message(*wire);
        case WireKind::Join:
            return take_join(*wire);
        case WireKind::Left:
            return take_left(from, wire->fields[0]);
        case WireKind::Frame:
            return take_frame(wire->fields[0], wire->fields[1]);
        case WireKind::Close:
            if (auto* member = core_.hub.member(wire->fields[0]);
                member && !member->guest && member->peer) {
                member->peer->close();
            }
            return;
        case WireKind::Route:
            return take_route(from, wire->fields[0], wire->fields[1] == "1");
        case WireKind::Rating:
            try {
                const double elo = std::stod(wire->fields[1]);
                applying_rating_ = true;
                core_.hub.rating_changed(wire->fields[0], elo);
                applying_rating_ = false;
            } catch (const std::exception&) {
                applying_rating_ = false;
            }
            return;
        case WireKind::Revoked:
            return core_.hub.logins_revoked(wire->fields[0]);
    }
}

void ClusterNode::take_state(const std::string& node, const std::string& text) {
    auto read = parse_bounded_object(text);
    if (!read) {
        log()->warn("Process {} sent a state that does not read", node);
        return;
    }
    const Json state = std::move(*read);
    gone_.erase(node);
    auto& known = nodes_[node];
    const auto before_offers = std::move(known.offers);
    const auto before_users = std::move(known.users);
    known.users.clear();
    known.offers.clear();
    known.games.clear();
    known.seen = std::chrono::steady_clock::now();
    if (auto users = state.find("users"); users != state.end() && users->is_array()) {
        for (const auto& user : *users) {
            if (!user.is_array() || user.size() != 3 || !user[0].is_string()) continue;
            known.users.push_back(
                {user[0].get<std::string>(), user[1].is_boolean() && user[1].get<bool>(),
                 user[2].is_string() ? user[2].get<std::string>() : std::string()});
        }
    }
    if (auto offers = state.find("offers"); offers != state.end() && offers->is_object()) {
        for (auto& [handle, offer] : offers->items()) known.offers[handle] = offer;
    }
    if (auto games = state.find("games"); games != state.end() && games->is_array()) {
        for (const auto& game : *games) known.games.push_back(game);
    }
    const bool users_changed =
        before_users.size() != known.users.size() ||
        !std::equal(before_users.begin(), before_users.end(), known.users.begin(),
                    [](const auto& a, const auto& b) {
                        return a.handle == b.handle && a.rank == b.rank && a.is_bot == b.is_bot;
                    });
    if (users_changed) core_.hub.broadcast_presence();
    offers_changed(node, before_offers);
    join_games_listed(node);
}

void ClusterNode::offers_changed(const std::string& node,
                                 const std::map<std::string, Json>& before) {
    const auto& now = nodes_[node].offers;
    auto& hub = core_.hub;
    for (const auto& [handle, offer] : now) {
        auto old = before.find(handle);
        if (old != before.end() && old->second == offer) continue;
        hub.broadcast(offer, [&, &offer = offer](const Member& member) {
            return core_.offers.may_hear_offer(member, offer);
        });
    }
    for (const auto& [handle, offer] : before) {
        if (now.count(handle)) continue;
        // Taken: its user now plays someone.
        std::string opponent;
        for (const auto& game : nodes_[node].games) {
            if (text_field(game, "black") == handle) opponent = text_field(game, "white");
            if (text_field(game, "white") == handle) opponent = text_field(game, "black");
        }
        if (opponent.empty()) {
            hub.broadcast(cloud::match_cancelled(handle),
                          [&](const Member& member) { return member.handle != handle; });
        } else {
            hub.broadcast(cloud::match_taken({"accepted", handle, opponent}),
                          [&](const Member& member) {
                              return member.handle != handle && member.handle != opponent;
                          });
        }
    }
}

ClusterNode::Guest& ClusterNode::guest_of(const std::string& home, const std::string& handle) {
    auto& guest = guests_[{home, handle}];
    if (!guest.peer) guest.peer = std::make_shared<GuestPeer>(mail_, home, handle);
    return guest;
}

void ClusterNode::take_message(const WirePayload& wire) {
    const auto& handle = wire.fields[0];
    auto message = cloud::parse(wire.fields[2]);
    if (!message) return;
    auto& guest = guest_of(wire.sender, handle);
    auto* member = core_.hub.member(handle);
    if (guest.admitted && member && member->peer == guest.peer) {
        // A move in a game running here goes straight to the game, as one read from a
        // connection of this process does, unless earlier messages still wait (they go first).
        // The hub then lets the guest's next other message wait for it, as it does for moves
        // it hands on itself.
        auto* room = member->held.empty() && is_relayed_game_message(cloud::message_type(*message))
                         ? core_.rooms.room_of(handle)
                         : nullptr;
        if (room) {
            member->game_events_pending = true;
            room->take(handle, guest.peer, std::move(*message));
            return;
        }
        core_.hub.connection_message(guest.peer, std::move(*message));
        return;
    }
    guest.admitted = false;
    guest.waiting.push_back(std::move(*message));
    if (!guest.joining) take_join(wire);
}

void ClusterNode::take_join(const WirePayload& wire) {
    realtime::LoginIdentity login;
    try {
        const auto read = parse_bounded_object(wire.fields[1]);
        if (!read) throw std::runtime_error("not an object");
        const auto& identity = *read;
        login.user.handle_name = wire.fields[0];
        login.user.id = identity.value("id", std::int64_t{0});
        login.user.is_bot = identity.value("bot", false);
        login.user.elo = identity.value("elo", 0.0);
        login.user.rank = identity.value("rank", std::string());
        login.user.language = identity.value("language", std::string("ja"));
        login.token_digest = identity.value("digest", std::string());
        login.guest = true;
    } catch (const std::exception&) {
        log()->warn("Process {} sent a user that does not read", wire.sender);
        return;
    }
    auto& guest = guest_of(wire.sender, wire.fields[0]);
    guest.joining = true;
    core_.hub.connection_authenticated(guest.peer, std::move(login));
}

void ClusterNode::take_left(const std::string& node, const std::string& handle) {
    auto found = guests_.find({node, handle});
    if (found == guests_.end()) return;
    auto peer = found->second.peer;
    // Removed before the hub hears of it, so member_left finds no entry and has nothing to erase.
    // The copied peer keeps the object alive for the call.
    guests_.erase(found);
    core_.hub.connection_closed(peer);
}

void ClusterNode::take_frame(const std::string& handle, const std::string& frame) {
    auto* member = core_.hub.member(handle);
    // Frames are for a real connection of this process. A guest's peer would post the frame onward
    // again.
    if (!member || member->guest || !member->peer) return;
    member->peer->send_text(std::make_shared<const std::string>(frame));
}

void ClusterNode::take_route(const std::string& node, const std::string& handle, bool running) {
    auto* member = core_.hub.member(handle);
    if (!member || member->guest || !member->peer) return;
    if (running) {
        member->game_node = node;
        member->game_elsewhere = true;
        member->game_pending_until = {};
        member->peer->route_game(
            std::make_shared<ForwardingInbox>(mail_, node, identity_of(*member)));
        // Offers are for those who can take them.
        return;
    }
    if (member->game_node != node) return;
    member->game_pending_until = {};
    member->game_elsewhere = false;
    member->peer->route_game(nullptr);
    core_.offers.send_open_offers(*member);
    send_remote_offers(*member);
}

void ClusterNode::node_gone(const std::string& node, bool stopped) {
    if (!gone_.insert(node).second && !nodes_.count(node)) return;
    log()->info("Process {} {}", node, stopped ? "stopped" : "stopped answering");
    std::map<std::string, Json> before;
    if (auto found = nodes_.find(node); found != nodes_.end()) {
        before = std::move(found->second.offers);
        found->second.offers.clear();
        offers_changed(node, before);
        nodes_.erase(found);
    }
    core_.hub.broadcast_presence();
    for (auto* member : core_.hub.members()) {
        if (member->guest) continue;
        if (member->game_node == node) member->game_pending_until = {};
        if (member->game_elsewhere && member->game_node == node) {
            // A process that stops ends its games itself; one that vanished could not.
            if (!stopped) core_.hub.send(*member, aborted_notice());
            member->game_elsewhere = false;
            if (member->peer) member->peer->route_game(nullptr);
        }
        if (member->watch_node == node) {
            if (!stopped) core_.hub.send(*member, aborted_notice());
            member->watch_node.clear();
        }
        if (auto visited = visited_.find(member->handle); visited != visited_.end()) {
            visited->second.erase(node);
        }
    }
    // A process that said goodbye closed its connections: its users come back through another
    // one, and their seats here are held as for any lost connection. One that vanished may only
    // have lost Redis and have told its users their games here were over: those games end
    // without a result, as it told them.
    if (!stopped) {
        for (const auto& [key, guest] : guests_) {
            if (key.first != node) continue;
            auto* room = core_.rooms.room_of(key.second);
            const auto* member = core_.hub.member(key.second);
            if (room && member && member->peer == guest.peer) {
                room->run([](realtime::GameRoom& r) { r.abort_without_result(); });
            }
        }
    }
    std::vector<std::shared_ptr<GuestPeer>> left;
    for (auto it = guests_.begin(); it != guests_.end();) {
        if (it->first.first == node) {
            left.push_back(it->second.peer);
            it = guests_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto& peer : left) core_.hub.connection_closed(peer);
    take_games_of(node, stopped);
}

void ClusterNode::take_games_of(const std::string& node, bool stopped) {
    auto& services = core_.hub.services();
    std::weak_ptr<ClusterNode> weak = weak_from_this();
    auto* loop = &core_.loop;
    if (!stopped) {
        // Its games were told ended without a result; what it kept of them is dropped.
        services.run_blocking(
            [storage = &services.storage, node] { storage->forget_running_games_of(node); });
        return;
    }
    // A process that stopped handed its games over before it said goodbye: this one goes on
    // with those no other process takes first.
    services.run_blocking([storage = &services.storage, owner = id_, weak, loop, node] {
        const auto taken = storage->take_running_games(owner, std::string());
        if (taken.failed || !taken.value || taken.value->empty()) return;
        log()->info("{} game(s) handed over by process {} go on here", taken.value->size(), node);
        loop->post([weak, games = *taken.value] {
            if (auto self = weak.lock(); self && !self->leaving_) self->core_.rooms.carry_on(games);
        });
    });
}

void ClusterNode::check_nodes() {
    const auto now = std::chrono::steady_clock::now();
    std::vector<std::string> silent;
    for (const auto& [node, state] : nodes_) {
        // The names are collected first, since node_gone erases from the map this loop walks over.
        if (now - state.seen > kNodeTimeout) silent.push_back(node);
    }
    for (const auto& node : silent) node_gone(node, false);
}

bool ClusterNode::connected_here(const std::string& handle) {
    const auto* member = core_.hub.member(handle);
    return member && !member->guest;
}

std::string ClusterNode::owner_of_game(int no) const {
    for (const auto& [node, state] : nodes_) {
        for (const auto& game : state.games) {
            if (number_field(game, "no") == no) return node;
        }
    }
    return {};
}

std::string ClusterNode::owner_of_player(const std::string& handle) const {
    for (const auto& [node, state] : nodes_) {
        for (const auto& game : state.games) {
            if (text_field(game, "black") == handle || text_field(game, "white") == handle) {
                return node;
            }
        }
    }
    return {};
}

std::string ClusterNode::node_of_user(const std::string& handle) const {
    for (const auto& [node, state] : nodes_) {
        for (const auto& user : state.users) {
            if (user.handle == handle) return node;
        }
    }
    return {};
}

std::vector<Json> ClusterNode::other_games() const {
    std::vector<Json> all;
    for (const auto& [node, state] : nodes_) {
        all.insert(all.end(), state.games.begin(), state.games.end());
    }
    return all;
}

void ClusterNode::leave(std::chrono::milliseconds limit) {
    auto ended = std::make_shared<std::promise<void>>();
    auto done = ended->get_future();
    std::weak_ptr<ClusterNode> weak = weak_from_this();
    core_.loop.post([weak, ended] {
        auto self = weak.lock();
        if (!self) return ended->set_value();
        self->leaving_ = true;
        self->core_.rooms.hand_over_all([ended] { ended->set_value(); });
    });
    const auto deadline = std::chrono::steady_clock::now() + limit;
    const auto until_deadline = [&deadline] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
    };
    if (done.wait_until(deadline) != std::future_status::ready ||
        !core_.rooms.keeper().wait_until_written(until_deadline())) {
        log()->warn("Stopping: the games were not all handed over in time");
    }
    // The others hear the goodbye once the games are in the storage for them to take.
    auto said = std::make_shared<std::promise<void>>();
    auto bye = said->get_future();
    core_.loop.post([weak, said] {
        if (auto self = weak.lock()) {
            self->send_to_all(encode_wire(WireKind::Bye, self->id_, {}));
        }
        said->set_value();
    });
    bye.wait_until(deadline);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    outbox_->flush(static_cast<int>(std::max<long long>(left.count(), 200)));
    log()->info("Left the service");
}

}  // namespace jorvo::server::cluster
