/*
 * Listens on two LAN ports, one for offers and one for notices that an offer is gone. Each
 * listener parses a datagram as it arrives, drops what does not parse and posts the rest to the UI
 * thread. There the handler runs only if the context still lives, so a call left waiting after the
 * dialog's end does nothing.
 */
#include "ui/dialogs/match_lan_feed.h"

#include <QPointer>

#include "base/log.h"
#include "net/lan/datagram_listener.h"
#include "net/lan/lan_config.h"
#include "net/lan/lan_messages.h"
#include "ui/post_to_ui.h"

namespace jorvo {

namespace lan = net::lan;

MatchLanFeed::MatchLanFeed(QObject* context, Handlers handlers)
    : context_(context), handlers_(std::move(handlers)) {}

MatchLanFeed::~MatchLanFeed() {
    stop();
}

void MatchLanFeed::start() {
    // Earlier listeners go first, so a second start does not compete with them for the same ports.
    stop();
    const lan::LanEndpoints endpoints = lan::lan_endpoints();
    QPointer<QObject> context(context_);
    offers_ = std::make_unique<lan::DatagramListener>(
        endpoints.offer_port, [context, on_offer = handlers_.offer](const lan::Datagram& d) {
            const std::optional<lan::LanOffer> offer = lan::read_match_offer(d.text);
            if (!offer || !on_offer) return;
            post_to_ui([context, on_offer, record = lan::offer_record(*offer), from = d.from] {
                // Tested here and not before posting, because the context can be destroyed while
                // the call waits.
                if (context) on_offer(record, from);
            });
        });
    taken_ = std::make_unique<lan::DatagramListener>(
        endpoints.taken_port, [context, on_taken = handlers_.taken](const lan::Datagram& d) {
            const std::optional<lan::MatchTaken> taken = lan::read_match_taken(d.text);
            if (!taken || !on_taken) return;
            post_to_ui([context, on_taken, host = taken->host_name, from = d.from] {
                if (context) on_taken(host, from);
            });
        });
    if (!offers_->start() || !taken_->start()) {
        logging::channel("match")->debug("A LAN port of the dialog cannot be listened to");
    }
}

void MatchLanFeed::stop() {
    if (offers_) offers_->stop();
    if (taken_) taken_->stop();
    offers_.reset();
    taken_.reset();
}

}  // namespace jorvo
