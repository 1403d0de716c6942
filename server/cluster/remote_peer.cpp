/*
 * Turns calls on a peer or inbox into wire payloads and hands them to the send function of
 * NodeMail. Each payload carries this process's id next to its kind and fields. Calls return once
 * the payload is handed over, and nothing here learns whether it arrived.
 */
#include "cluster/remote_peer.h"

#include "cluster/cluster_wire.h"
#include "net/cloud_messages.h"

namespace jorvo::server::cluster {

GuestPeer::GuestPeer(NodeMail mail, std::string home, std::string handle)
    : mail_(std::move(mail)),
      home_(std::move(home)),
      handle_(std::move(handle)),
      address_("process " + home_) {}

void GuestPeer::send_text(std::shared_ptr<const std::string> frame) {
    if (!frame) return;
    mail_.send(home_, encode_wire(WireKind::Frame, mail_.self, {handle_, *frame}));
}

void GuestPeer::close() {
    mail_.send(home_, encode_wire(WireKind::Close, mail_.self, {handle_}));
}

void GuestPeer::route_game(std::shared_ptr<realtime::GameInbox> game) {
    // The inbox pointer means nothing in another process, so only its presence crosses: "1" for a
    // game, "0" for null.
    mail_.send(home_, encode_wire(WireKind::Route, mail_.self, {handle_, game ? "1" : "0"}));
}

ForwardingInbox::ForwardingInbox(NodeMail mail, std::string owner, std::string identity)
    : mail_(std::move(mail)), owner_(std::move(owner)), identity_(std::move(identity)) {}

void ForwardingInbox::take(const std::string& from, std::shared_ptr<realtime::Peer>,
                           nlohmann::json message) {
    mail_.send(owner_, encode_wire(WireKind::Message, mail_.self,
                                   {from, identity_, net::cloud::serialize(message)}));
}

}  // namespace jorvo::server::cluster
