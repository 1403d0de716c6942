/*
 * Keeps the connected members and passes their messages to the handlers that the server's features
 * register. Connections report logins, messages and closings, which are moved to the hub's loop,
 * so the member maps need no lock. A login goes through join() and admit(), and a message through
 * dispatch(), the gate in deliver() and then handle(), with a queue per member for what must wait.
 * Changes in who is online are gathered on a timer and sent as differences from what each client
 * was last told.
 */
#include "realtime/hub.h"

#include <cmath>
#include <exception>
#include <set>

#include "core/ratings.h"
#include "logs/server_log.h"
#include "metrics/server_instruments.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

// When the set is full it is emptied before the new digest goes in, so the 33rd one leaves a set
// of just that one. Older logins are then no longer recognized as replaced.
constexpr std::size_t kMaxSupersededPerHandle = 32;
// Bounds last_digest_ in leave() in the same way: at the limit the whole map is cleared and
// filling starts again.
constexpr std::size_t kMaxRememberedDigests = 20000;
// Messages that may wait behind a member's game; the flood limit keeps far fewer waiting.
constexpr std::size_t kMaxHeldMessages = 256;

// Every type a client may send. One that no feature of this server takes is ignored without
// holding it against the sender; any other type is refused.
bool is_client_message_type(const std::string& type) {
    // Looked at only after the handlers have declined a message, so a type that has a handler
    // works without being listed here; the list decides between ignoring and a strike.
    static const std::set<std::string> types = {"set_ai_preference",
                                                "set_bot_conditions",
                                                "client_capability",
                                                "set_tournament",
                                                "match_offer_broadcast",
                                                "match_cancel",
                                                "match_accept",
                                                "match_decline",
                                                "tournament_decline",
                                                "move",
                                                "pass",
                                                "resign",
                                                "clock",
                                                "game_end",
                                                "game_abort",
                                                "reset_state",
                                                "set_busy",
                                                "set_status",
                                                "list_games",
                                                "spectate_join",
                                                "spectate_leave",
                                                "record_game",
                                                "bot_ready",
                                                "bot_move",
                                                "bot_pass"};
    return types.count(type) != 0;
}

// Log lines quote what peers send only in part.
std::string clipped(const std::string& text, std::size_t limit = 64) {
    // The limit counts bytes: a text of 100 bytes becomes its first 64 and an ellipsis, while one
    // of exactly 64 stays whole.
    return text.size() <= limit ? text : text.substr(0, limit) + "…";
}

std::string shown_rank(double elo, const std::string& stored_rank) {
    // The rating is rounded to the nearest whole number first, so 1999.6 is shown as 2000 would
    // be. A rating of zero or below counts as none, and the stored rank is used.
    if (elo > 0) return elo_to_display_rank(static_cast<int>(std::lround(elo)), "ja");
    return stored_rank;
}

std::shared_ptr<const std::string> frame_of(const Json& message) {
    // The text is shared and constant, so one serialization can serve every connection that gets
    // the same message.
    return std::make_shared<const std::string>(cloud::serialize(message));
}

Json login_refusal(const std::string& reason) {
    return {{"type", "login_failed"}, {"reason", reason}};
}

}  // namespace

Hub::Hub(HubLoop& loop, RealtimeServices services)
    : loop_(loop), services_(std::move(services)), presence_timer_(loop) {}

void Hub::connection_authenticated(std::shared_ptr<Peer> peer, LoginIdentity identity) {
    // Posted and not run in place, so the login is handled on the hub's loop in its turn. The
    // lambda is mutable so that the identity can be moved on.
    loop_.post([this, peer = std::move(peer), identity = std::move(identity)]() mutable {
        join(peer, std::move(identity));
    });
}

void Hub::connection_message(std::shared_ptr<Peer> peer, Json message) {
    // Called by the connection's read handler, which holds nothing: when the hub is free the
    // message is dealt with on this thread at once.
    loop_.dispatch(
        [this, peer = std::move(peer), message = std::move(message)] { dispatch(peer, message); });
}

void Hub::connection_closed(std::shared_ptr<Peer> peer) {
    loop_.post([this, peer = std::move(peer)] { leave(peer); });
}

void Hub::set_message_gate(MessageGate gate) {
    message_gate_ = std::move(gate);
}

void Hub::set_login_gate(LoginGate gate) {
    login_gate_ = std::move(gate);
}

void Hub::add_handler(const std::string& type, MessageHandler handler) {
    // The order of registration matters: handle() asks the handlers of a type one after another
    // until one returns true.
    handlers_[type].push_back(std::move(handler));
}

void Hub::add_first_handler(const std::string& type, MessageHandler handler) {
    auto& list = handlers_[type];
    // Put before those already registered, so this handler can take a message away from them. Of
    // several added this way, the last one added is asked first.
    list.insert(list.begin(), std::move(handler));
}

void Hub::on_member_greeted(Greeting greeting) {
    greetings_.push_back(std::move(greeting));
}

void Hub::on_member_joined(JoinListener listener) {
    join_listeners_.push_back(std::move(listener));
}

void Hub::on_member_left(LeaveListener listener) {
    leave_listeners_.push_back(std::move(listener));
}

void Hub::set_remote_sender(RemoteSender sender) {
    remote_sender_ = std::move(sender);
}

void Hub::on_rating_changed(RatingListener listener) {
    rating_listeners_.push_back(std::move(listener));
}

void Hub::add_presence_source(PresenceSource source) {
    presence_sources_.push_back(std::move(source));
}

void Hub::set_presence_filter(PresenceFilter filter) {
    presence_filter_ = std::move(filter);
}

// The pointer is good until the member leaves. Code that runs later should keep the handle and
// look it up again.
Member* Hub::member(const std::string& handle) {
    auto found = members_.find(handle);
    return found == members_.end() ? nullptr : found->second.get();
}

std::vector<Member*> Hub::members() {
    std::vector<Member*> all;
    all.reserve(members_.size());
    for (auto& [handle, member] : members_) all.push_back(member.get());
    return all;
}

void Hub::send(Member& member, const Json& message) {
    if (member.peer) member.peer->send_text(frame_of(message));
}

bool Hub::send_to(const std::string& handle, const Json& message) {
    auto* target = member(handle);
    // For a handle without a member here the result is the remote sender's answer, or false if
    // none is set. For a member here it is true, which does not confirm that the message arrived.
    if (!target) return remote_sender_ && remote_sender_(handle, frame_of(message));
    send(*target, message);
    return true;
}

void Hub::send_to_each(const std::set<std::string>& handles,
                       const std::shared_ptr<const std::string>& frame) {
    // Handles without a member here are passed over; the remote sender is not asked.
    for (const auto& handle : handles) {
        if (auto* target = member(handle); target && target->peer) target->peer->send_text(frame);
    }
}

void Hub::broadcast(const Json& message, const std::function<bool(const Member&)>& to) {
    std::shared_ptr<const std::string> frame;
    for (auto& [handle, member] : members_) {
        // A guest hears broadcasts from the process it is connected to.
        if (!member->peer || member->guest || (to && !to(*member))) continue;
        // Made for the first member who gets it, so a broadcast that reaches nobody costs no
        // serialization.
        if (!frame) frame = frame_of(message);
        member->peer->send_text(frame);
    }
}

std::vector<cloud::OnlineUser> Hub::online_users(const Member* viewer) const {
    std::vector<cloud::OnlineUser> users;
    auto visible = [&](const std::string& handle) {
        // Without a viewer or a filter everyone is visible, and a viewer always sees itself,
        // whatever the filter says.
        return !viewer || !presence_filter_ || handle == viewer->handle ||
               presence_filter_(*viewer, handle);
    };
    for (const auto& [handle, member] : members_) {
        if (visible(handle)) users.push_back({handle, member->is_bot, member->rank});
    }
    for (const auto& source : presence_sources_) {
        for (auto& user : source()) {
            // A user who is a member here has been listed above already and is not repeated from
            // another source.
            if (members_.count(user.handle) == 0 && visible(user.handle)) {
                users.push_back(std::move(user));
            }
        }
    }
    return users;
}

void Hub::broadcast_presence() {
    // A timer that is already running covers this change too, since the list is read only when it
    // fires. Ten logins within one period make one sending.
    if (presence_timer_.pending()) return;
    presence_timer_.start(kPresenceGathering, [this] { send_presence_now(); });
}

bool Hub::sees_filtered_list(const Member& member) const {
    return presence_filter_ && member.tournament;
}

// Sends each client the difference from what it knows. Say everyone was told A and B, then C logs
// in and gets A, B and C, then A leaves. B is sent that A went and C came, measured against
// told_everyone_; C is sent only that A went, measured against its own entry in told_at_login_.
void Hub::send_presence_now() {
    auto now = presence_view(online_users());
    std::shared_ptr<const std::string> shared;
    bool shared_made = false;
    for (auto& [handle, member] : members_) {
        if (!member->peer || member->guest) continue;
        // A tournament player's list holds the drawn opponent at most: it goes whole.
        if (sees_filtered_list(*member)) {
            send(*member, cloud::online_list(online_users(member.get())));
            continue;
        }
        if (auto told = told_at_login_.find(handle); told != told_at_login_.end()) {
            auto change = presence_change(told->second, now);
            if (!change.empty()) send(*member, cloud::online_change(change));
            continue;
        }
        // The common difference is worked out once, for the first member who needs it. If it is
        // empty, `shared` stays null and the flag keeps it from being worked out again.
        if (!shared_made) {
            shared_made = true;
            auto change = presence_change(told_everyone_, now);
            if (!change.empty()) shared = frame_of(cloud::online_change(change));
        }
        if (shared) member->peer->send_text(shared);
    }
    // Replaced only after the loop, which still compares with the old list. From here on all
    // clients know the same list, so the separate entries made at login are dropped.
    told_everyone_ = std::move(now);
    told_at_login_.clear();
}

void Hub::logins_revoked(const std::string& handle) {
    auto* revoked = member(handle);
    if (!revoked || !revoked->peer) return;
    log()->info("Closing the connection of {}: its logins were revoked", handle);
    // The member is not removed here; that happens in leave(), once the connection reports that it
    // has closed.
    revoked->peer->close();
}

void Hub::rating_changed(const std::string& handle, double elo) {
    auto* changed = member(handle);
    // A value that is not finite is dropped before it can be stored or rounded to a rank.
    if (!changed || !std::isfinite(elo)) return;
    changed->elo = elo;
    const auto rank = shown_rank(elo, changed->rank);
    // The online list carries ranks but no ratings, so only a new rank is worth sending out. The
    // listeners below hear of the new rating in either case.
    if (rank != changed->rank) {
        changed->rank = rank;
        broadcast_presence();
    }
    for (auto& listener : rating_listeners_) listener(*changed);
}

void Hub::supersede(const std::string& handle, const std::string& digest) {
    // An empty digest identifies no login and must not be stored, or every login with an empty
    // digest would be refused.
    if (digest.empty()) return;
    auto& older = superseded_[handle];
    if (older.size() >= kMaxSupersededPerHandle) older.clear();
    older.insert(digest);
}

// Closes this process's connection of an account that has logged in elsewhere, and marks its login
// as replaced so that its retries are refused in admit(). If both logins have the same digest
// nothing is marked, because that would shut out the newer one too.
void Hub::replaced_elsewhere(const std::string& handle, const std::string& digest) {
    auto* replaced = member(handle);
    if (!replaced) {
        // Its connection here may have closed just before.
        auto last = last_digest_.find(handle);
        if (last != last_digest_.end() && last->second != digest) supersede(handle, last->second);
        return;
    }
    if (replaced->guest || !replaced->peer) return;
    log()->info("{} logged in on another process; the connection here is closed", handle);
    if (replaced->token_digest != digest) supersede(handle, replaced->token_digest);
    replaced->peer->close();
}

void Hub::refuse(Member& member, const std::string& what) {
    ++member.strikes;
    log()->warn("Refused from {} ({}): {}", member.handle,
                member.peer ? member.peer->address() : std::string("-"), what);
    // Tested for equality, so the connection is closed once and refusals that still arrive before
    // it is gone do not close it again. admit() sets the count back to zero.
    if (member.strikes == kStrikesBeforeClosing && member.peer) {
        log()->warn("Closing the connection of {}: too many refused messages", member.handle);
        member.peer->close();
    }
}

void Hub::join(const std::shared_ptr<Peer>& peer, LoginIdentity identity) {
    const std::string handle = identity.user.handle_name;
    if (login_gate_) {
        waiting_logins_.insert(peer.get());
        // The identity is copied into the function, because the gate may decline and the original
        // is then used for the direct call below.
        auto go_on = [this, peer, identity]() mutable {
            // A connection that closed meanwhile never joins.
            if (waiting_logins_.erase(peer.get()) != 0) admit(peer, std::move(identity));
        };
        // True means the gate has taken over and will call go_on. Otherwise the entry is removed
        // again and the login goes ahead at once.
        if (login_gate_(handle, go_on)) return;
        waiting_logins_.erase(peer.get());
    }
    admit(peer, std::move(identity));
}

void Hub::admit(const std::shared_ptr<Peer>& peer, LoginIdentity identity) {
    const std::string handle = identity.user.handle_name;
    // Checked before members_ is touched, so a refused login neither creates an empty entry nor
    // disturbs the connection that replaced it.
    if (auto old = superseded_.find(handle);
        old != superseded_.end() && old->second.count(identity.token_digest)) {
        // An older client of an account that has since logged in elsewhere: refusing its login
        // ends its retries instead of letting two clients take the account from each other.
        log()->info("WebSocket login of {} from {} refused: replaced by a newer login", handle,
                    peer->address());
        peer->send_text(frame_of(login_refusal("replaced")));
        peer->close();
        return;
    }
    bool returning = false;
    // Creates an empty slot for a new handle, so the gauge below already counts the newcomer. A
    // slot that holds a member means the account is connecting again, and the same Member object
    // is kept.
    auto& slot = members_[handle];
    metrics::instruments().members_online.set(static_cast<std::int64_t>(members_.size()));
    if (slot) {
        returning = true;
        if (slot->peer && slot->peer != peer) {
            // With the same digest it is the same client back after a cut, and marking it would
            // refuse its own next login. Only a different login makes the old one replaced.
            if (slot->token_digest != identity.token_digest) {
                supersede(handle, slot->token_digest);
            }
            log()->info("{} connected again from {}; the previous connection is closed", handle,
                        peer->address());
            slot->peer->close();
        }
        // The old connection loses its member here. When its closing is reported later, leave()
        // finds none and does not remove the member who now uses the new connection.
        if (slot->peer) by_peer_.erase(slot->peer.get());
    } else {
        slot = std::make_unique<Member>();
        slot->handle = handle;
    }
    Member& member = *slot;
    member.user_id = identity.user.id;
    member.is_bot = identity.user.is_bot;
    member.elo = identity.user.elo;
    member.rank = shown_rank(identity.user.elo, identity.user.rank);
    member.language = identity.user.language;
    member.peer = peer;
    by_peer_[peer.get()] = &member;
    member.token_digest = identity.token_digest;
    member.strikes = 0;
    member.guest = identity.guest;
    // What the replaced connection sent and was still waiting goes with it.
    member.held.clear();
    if (member.guest) {
        // Its own process said "login_ok" and keeps its online list; here it only takes part
        // in a game or watches one.
        log()->info("{} takes part here from {}", handle, peer->address());
        for (auto& greeting : greetings_) greeting(member);
        for (auto& listener : join_listeners_) listener(member, returning);
        return;
    }
    // A full login starts without any game or watching on another process. A guest returned above,
    // so these fields are left as they were for it.
    member.game_node.clear();
    member.game_elsewhere = false;
    member.game_pending_until = {};
    member.watch_node.clear();
    log()->info("{} logged in over WebSocket from {}", handle, peer->address());
    // The client gets its messages in a fixed order: the confirmation, whatever the greetings
    // send, such as a running game, and then the online list. The join listeners come last.
    send(member, cloud::login_ok());
    for (auto& greeting : greetings_) greeting(member);
    // The newcomer sees who is online at once; the others hear of it with the next gathering.
    auto users = online_users(&member);
    // Remembers the same list that is sent below, so that the next gathering sends this client
    // only what changed after it. A filtered client gets whole lists and needs no entry.
    if (!sees_filtered_list(member)) told_at_login_[handle] = presence_view(users);
    send(member, cloud::online_list(users));
    broadcast_presence();
    for (auto& listener : join_listeners_) listener(member, returning);
}

Member* Hub::member_of(const std::shared_ptr<Peer>& peer) {
    // A replaced connection has no member any more.
    auto found = by_peer_.find(peer.get());
    return found == by_peer_.end() ? nullptr : found->second;
}

// Handles the message now or puts it at the end of the member's queue. Even a message that would
// pass the gate is queued while others wait, so a later one never overtakes an earlier one.
void Hub::dispatch(const std::shared_ptr<Peer>& peer, const Json& message) {
    Member* sender = member_of(peer);
    if (!sender) return;
    // Behind a message that waits, the member's next messages wait too: their order holds.
    if (!sender->held.empty()) return hold(*sender, message);
    if (!deliver(peer, *sender, message)) hold(*sender, message);
}

void Hub::hold(Member& sender, const Json& message) {
    if (sender.held.size() >= kMaxHeldMessages) {
        // The message is dropped and costs a strike, so a client that keeps sending is closed in
        // the end.
        return refuse(sender, "too many messages while its game catches up");
    }
    sender.held.push_back(message);
}

// Works through the queue when the gate lets go. If "record_game" and "move" wait and another
// "record_game" follows, the first two are handled; the move may make the third wait again, and it
// goes back to the front until the next call.
void Hub::release(const std::shared_ptr<Peer>& peer) {
    Member* member = member_of(peer);
    if (!member) return;
    while (!member->held.empty()) {
        Json next = std::move(member->held.front());
        member->held.pop_front();
        if (!deliver(peer, *member, next)) {
            member->held.push_front(std::move(next));
            return;
        }
    }
}

// False means the message was not handled and the caller has to keep it, since the wait has been
// started and release() will look for it in the queue.
bool Hub::deliver(const std::shared_ptr<Peer>& peer, Member& sender, const Json& message) {
    const std::string type = cloud::message_type(message);
    if (type == "ping") {
        send(sender, cloud::pong());
        return true;
    }
    if (message_gate_.must_wait && message_gate_.must_wait(sender, type)) {
        // The function keeps the connection and not the member, who may have left or moved to a
        // new connection by then; release() looks it up again and does nothing if it is gone.
        message_gate_.wait(sender, [this, peer] { release(peer); });
        return false;
    }
    handle(sender, message, type);
    return true;
}

void Hub::handle(Member& sender, const Json& message, const std::string& type) {
    auto found = handlers_.find(type);
    if (found != handlers_.end()) {
        for (auto& handler : found->second) {
            try {
                if (handler(sender, message)) return;
            } catch (const std::exception& e) {
                // A handler that throws ends the handling: no other handler is tried, and the
                // sender gets no strike for a failure on the server's side.
                log()->error("Handling \"{}\" from {} failed: {}", clipped(type), sender.handle,
                             e.what());
                return;
            }
        }
    }
    if (is_client_message_type(type)) {
        log()->debug("\"{}\" from {} is not taken by this server", type, sender.handle);
        return;
    }
    refuse(sender, "unknown message type \"" + clipped(type) + "\"");
}

void Hub::leave(const std::shared_ptr<Peer>& peer) {
    // Done before the member is looked up, because a login still waiting at the gate has no member
    // yet. Without its entry, go_on does nothing.
    waiting_logins_.erase(peer.get());
    Member* gone = member_of(peer);
    if (!gone) return;
    log()->info("{} went offline", gone->handle);
    // The listeners run while the member is still in the maps, so they can read it and look it up.
    // It is destroyed further down and must not be kept.
    for (auto& listener : leave_listeners_) listener(*gone);
    by_peer_.erase(peer.get());
    if (!gone->guest) {
        if (last_digest_.size() >= kMaxRememberedDigests) last_digest_.clear();
        // Remembered for replaced_elsewhere(), which may hear of a newer login only after this
        // connection has closed. A guest's login belongs to its own process and is left out.
        last_digest_[gone->handle] = gone->token_digest;
    }
    told_at_login_.erase(gone->handle);
    members_.erase(gone->handle);
    metrics::instruments().members_online.set(static_cast<std::int64_t>(members_.size()));
    broadcast_presence();
}

}  // namespace jorvo::server::realtime
