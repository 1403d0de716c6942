#pragma once
// The real-time hub: who is online (by handle), the message dispatch, presence and the ways to
// reach a member. Everything here runs on the hub's strand (see HubLoop) except the three
// connection entry points, which any thread may call.
//
// Features plug in without touching this file: they register handlers by message type, follow
// members arriving and leaving, and add online entries of their own (robots).

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "net/cloud_messages.h"
#include "realtime/hub_loop.h"
#include "realtime/member.h"
#include "realtime/presence_view.h"
#include "realtime/realtime_services.h"
#include "storage/storage_types.h"

namespace jorvo::server::realtime {

using Json = nlohmann::json;

// Who a connection proved to be.
struct LoginIdentity {
    UserRecord user;
    std::string token_digest;  // a hash of the token, never the token itself
    // Connected to another process, which forwards what this one must handle (see Member).
    bool guest = false;
};

class Hub {
  public:
    Hub(HubLoop& loop, RealtimeServices services);
    Hub(const Hub&) = delete;
    Hub& operator=(const Hub&) = delete;

    HubLoop& loop() { return loop_; }
    RealtimeServices& services() { return services_; }

    // ---- entry points of the connections (any thread) ----
    void connection_authenticated(std::shared_ptr<Peer> peer, LoginIdentity identity);
    void connection_message(std::shared_ptr<Peer> peer, Json message);
    void connection_closed(std::shared_ptr<Peer> peer);

    // ---- extension points (on the strand) ----

    // Returns true when it dealt with the message; the next handler of the type is tried
    // otherwise. A type nobody handles is logged and ignored.
    using MessageHandler = std::function<bool(Member& sender, const Json& message)>;
    // Handlers of one type run in order: add_handler appends, add_first_handler puts the new
    // handler before those already there.
    void add_handler(const std::string& type, MessageHandler handler);
    void add_first_handler(const std::string& type, MessageHandler handler);

    // A member's messages take effect in the order they were sent, though a running game
    // deals with its players' game messages on a strand of its own. The gate sees each message
    // first; when must_wait answers true, the message (and whatever the member sends after it)
    // waits until the `go_on` given to wait() is called on the hub's strand.
    struct MessageGate {
        std::function<bool(Member& sender, const std::string& type)> must_wait;
        std::function<void(Member& sender, std::function<void()> go_on)> wait;
    };
    void set_message_gate(MessageGate gate);
    // The same for a login: when the gate answers true, the connection joins once it calls
    // `go_on` on the hub's strand (and not at all if it closed meanwhile).
    using LoginGate = std::function<bool(const std::string& handle, std::function<void()> go_on)>;
    void set_login_gate(LoginGate gate);

    // Right after "login_ok", before the online list or anything else reaches the member: what
    // the client needs first (the state of its running game).
    using Greeting = std::function<void(Member& member)>;
    void on_member_greeted(Greeting greeting);
    // After "login_ok" and the presence update (`returning`: the handle was already online on
    // another connection, which this one replaced).
    using JoinListener = std::function<void(Member& member, bool returning)>;
    void on_member_joined(JoinListener listener);
    // Just before the member is forgotten (its connection has closed).
    using LeaveListener = std::function<void(Member& member)>;
    void on_member_left(LeaveListener listener);

    // Extra entries of the online list (users online without a connection, such as robots).
    using PresenceSource = std::function<std::vector<net::cloud::OnlineUser>()>;
    void add_presence_source(PresenceSource source);
    // Who else may appear in `viewer`'s online list; all when no filter says otherwise.
    using PresenceFilter = std::function<bool(const Member& viewer, const std::string& handle)>;
    void set_presence_filter(PresenceFilter filter);
    // Where a message for a handle that is not online here goes (another process of the
    // service); false when nobody took it.
    using RemoteSender =
        std::function<bool(const std::string& handle, const std::shared_ptr<const std::string>&)>;
    void set_remote_sender(RemoteSender sender);
    // The rating of a member changed; after the hub updated its rank.
    using RatingListener = std::function<void(Member& member)>;
    void on_rating_changed(RatingListener listener);

    // ---- members and sending (on the strand) ----
    Member* member(const std::string& handle);
    std::vector<Member*> members();
    std::size_t member_count() const { return members_.size(); }

    void send(Member& member, const Json& message);
    // False when the handle is not online.
    bool send_to(const std::string& handle, const Json& message);
    // One frame, made already, to those of the handles who are online.
    void send_to_each(const std::set<std::string>& handles,
                      const std::shared_ptr<const std::string>& frame);
    // One serialisation for everyone the predicate accepts (everyone without one).
    void broadcast(const Json& message, const std::function<bool(const Member&)>& to = nullptr);
    // Tells every member what changed in the online list ("online_change"; members in
    // tournament mode get their whole short list). Changes that come close together (a crowd
    // logging in) are gathered into one message shortly after the first of them.
    void broadcast_presence();
    static constexpr std::chrono::milliseconds kPresenceGathering{100};
    std::vector<net::cloud::OnlineUser> online_users(const Member* viewer = nullptr) const;

    // The account's rating changed (a finished game): the member's rank in the online list
    // follows at once, and everyone hears the new list.
    void rating_changed(const std::string& handle, double elo);

    // Every login of the account was revoked (a new password): its connection is closed, and
    // the client's reconnection then fails on its token.
    void logins_revoked(const std::string& handle);
    // The account logged in on another process with the token of `digest`: its connection here
    // closes, and a client behind it with another token may not take the account back (also
    // when that connection closed just before).
    void replaced_elsewhere(const std::string& handle, const std::string& digest);

    // A message that breaks the rules (a move out of turn, in someone else's game, an unknown
    // type): logged, and the connection closed once a member has piled up too many.
    void refuse(Member& member, const std::string& what);
    static constexpr int kStrikesBeforeClosing = 50;

  private:
    void join(const std::shared_ptr<Peer>& peer, LoginIdentity identity);
    void admit(const std::shared_ptr<Peer>& peer, LoginIdentity identity);
    void dispatch(const std::shared_ptr<Peer>& peer, const Json& message);
    // False when the gate holds the message back.
    bool deliver(const std::shared_ptr<Peer>& peer, Member& sender, const Json& message);
    void handle(Member& sender, const Json& message, const std::string& type);
    void hold(Member& sender, const Json& message);
    void release(const std::shared_ptr<Peer>& peer);
    void leave(const std::shared_ptr<Peer>& peer);
    void send_presence_now();
    // The client behind `digest` may no longer take the account back.
    void supersede(const std::string& handle, const std::string& digest);
    // Members in tournament mode get a list filtered for them, always whole.
    bool sees_filtered_list(const Member& member) const;
    Member* member_of(const std::shared_ptr<Peer>& peer);

    HubLoop& loop_;
    RealtimeServices services_;
    std::map<std::string, std::unique_ptr<Member>> members_;
    std::map<const Peer*, Member*> by_peer_;
    // Token digests of logins that a newer login of the same account replaced, per handle:
    // the older client must not take the account back.
    std::map<std::string, std::set<std::string>> superseded_;
    // The token digest of each account's last connection here that closed.
    std::map<std::string, std::string> last_digest_;
    std::map<std::string, std::vector<MessageHandler>> handlers_;
    std::vector<Greeting> greetings_;
    std::vector<JoinListener> join_listeners_;
    std::vector<LeaveListener> leave_listeners_;
    std::vector<PresenceSource> presence_sources_;
    PresenceFilter presence_filter_;
    RemoteSender remote_sender_;
    std::vector<RatingListener> rating_listeners_;
    MessageGate message_gate_;
    LoginGate login_gate_;
    std::set<const Peer*> waiting_logins_;  // connections whose login waits at the gate
    HubTimer presence_timer_;
    // The list every member online at the last gathering holds (tournament mode aside), and
    // the lists of those who logged in since, as they got them at login.
    PresenceView told_everyone_;
    std::map<std::string, PresenceView> told_at_login_;
};

}  // namespace jorvo::server::realtime
