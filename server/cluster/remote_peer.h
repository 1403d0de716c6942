#pragma once
// The two ends of a user whose game runs on another process of the service.
//
// On the process that runs the game, the user is a guest member whose peer is a GuestPeer:
// what the game sends it goes to the user's own process, which writes it to the connection.
// On the user's own process, the connection's game messages go to a ForwardingInbox, which
// sends them to the process that runs the game.

#include <functional>
#include <memory>
#include <string>

#include "realtime/connection_router.h"
#include "realtime/peer.h"

namespace jorvo::server::cluster {

// Sends one payload of this process to another (see ClusterNode); any thread.
struct NodeMail {
    std::function<void(const std::string& node, std::string payload)> send;
    std::string self;  // this process's id
};

class GuestPeer : public realtime::Peer {
  public:
    GuestPeer(NodeMail mail, std::string home, std::string handle);

    void send_text(std::shared_ptr<const std::string> frame) override;
    void close() override;
    const std::string& address() const override { return address_; }
    void route_game(std::shared_ptr<realtime::GameInbox> game) override;

    const std::string& home() const { return home_; }
    const std::string& handle() const { return handle_; }

  private:
    NodeMail mail_;
    std::string home_;
    std::string handle_;
    std::string address_;
};

class ForwardingInbox : public realtime::GameInbox {
  public:
    // `identity` is the user as the owner admits a guest (see ClusterNode).
    ForwardingInbox(NodeMail mail, std::string owner, std::string identity);

    void take(const std::string& from, std::shared_ptr<realtime::Peer> peer,
              nlohmann::json message) override;
    // What was taken is on its way in order; the owner keeps that order.
    void after_events(std::function<void()> done) override { done(); }

  private:
    NodeMail mail_;
    std::string owner_;
    std::string identity_;
};

}  // namespace jorvo::server::cluster
