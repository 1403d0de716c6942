#pragma once
// The server's real-time side, assembled: the hub loop and hub, game rooms, offers and the
// member messages, and the WebSocket door through which clients reach them at
// "/ws/{handle}/{token}". Further features (spectating, robots) are installed in
// realtime_server.cpp on the same hub.

#include <memory>
#include <optional>
#include <string>

#include "http/websocket_door.h"
#include "realtime/realtime_services.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace jorvo::server::cluster {
class ClusterNode;
}  // namespace jorvo::server::cluster

namespace jorvo::server::realtime {

class Hub;
class GameRooms;
class OfferBoard;
struct RealtimeCore;

class RealtimeServer {
  public:
    RealtimeServer(boost::asio::io_context& io, RealtimeServices services);
    ~RealtimeServer();
    RealtimeServer(const RealtimeServer&) = delete;
    RealtimeServer& operator=(const RealtimeServer&) = delete;

    // Give this to the HTTP server before it runs.
    std::shared_ptr<WebSocketDoor> door() const;

    // Joins the other processes that share the Redis at `url` (before the server runs); false
    // and `error` when Redis cannot be used.
    bool join_service(const std::string& url, const std::string& secret, std::string& error);
    // Goes on with the games kept in the storage (before the server runs, after
    // join_service when there is a service): alone, every game kept there; in a service, those
    // no process holds.
    void carry_on_kept_games();
    // The process stops (off the server's threads): its games kept in the storage are handed
    // over there, to go on in another process of the service (see ClusterNode::leave) or here
    // once it is started again; any others end without a result. Returns once that is
    // written, or after a few seconds.
    void stop_games();
    // Without a service: nothing. Otherwise whether Redis answered the last command (no
    // waiting), or, for redis_answers(), a command sent now (off the server's threads).
    std::optional<bool> redis_link_up() const;
    std::optional<bool> redis_answers();

    // An account's stored rating changed; any thread. The online lists follow.
    void rating_changed(const std::string& handle, double elo);
    // Every login of the account was revoked; any thread. Its connection ends.
    void logins_revoked(const std::string& handle);

  private:
    std::shared_ptr<RealtimeCore> core_;
    std::shared_ptr<cluster::ClusterNode> node_;
};

}  // namespace jorvo::server::realtime
