#pragma once
// Open match offers: each online user may have one, which every other online user who is not
// playing hears of as "match_offer". An offer lapses after the server's offer time-out (its user
// hears "offer_lapsed"), ends on "match_cancel" or when its user goes offline, and turns into a
// game on "match_accept". Pairing rules of other features (a tournament's drawn pairs) narrow
// who hears and takes whose offers. On the hub's strand.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "net/cloud_messages.h"
#include "realtime/game_rooms.h"
#include "realtime/hub.h"

namespace jorvo::server::realtime {

class OfferBoard {
  public:
    OfferBoard(Hub& hub, GameRooms& rooms);
    OfferBoard(const OfferBoard&) = delete;
    OfferBoard& operator=(const OfferBoard&) = delete;

    bool has_offer(const std::string& handle) const { return offers_.count(handle) != 0; }
    // Ends the handle's offer and tells the others, if there is one.
    void withdraw(const std::string& handle, const char* why);
    // Every open offer the member may take, as "match_offer" messages.
    void send_open_offers(Member& member);

    // "match_cancel" with its reason ("user" or "timeout"), whether or not an offer was open.
    using CancelListener = std::function<void(Member& member, const std::string& reason)>;
    void on_cancel(CancelListener listener);

    // The open offers as their "match_offer" messages, by offerer.
    std::map<std::string, Json> open_offers();
    // An offer opened, was withdrawn or was taken.
    void on_change(std::function<void()> listener);
    // Whether `member` hears the offer of `offerer`, who is online here.
    bool may_hear(const Member& member, const std::string& offerer) const;
    // The same for an offer of another process, as its "match_offer" message.
    bool may_hear_offer(const Member& member, const Json& offer) const;
    // Whether `member`'s pairing allows it to take an offer of `offerer` at all.
    bool may_take(const Member& member, const std::string& offerer) const;

    struct PairingRules {
        // The one member the offerer's offers are for (written as the offer's "for"; an empty
        // handle: nobody); nothing: everyone.
        std::function<std::optional<std::string>(const Member& offerer)> offer_for;
        // Whether `member` hears and takes offers of `offerer` as far as its own pairing goes.
        std::function<bool(const Member& member, const std::string& offerer)> member_may_pair;
        // The kind of the game the two start ("normal" unless said otherwise).
        std::function<std::string(const Member& offerer, const Member& accepter)> kind_of;
    };
    void set_pairing_rules(PairingRules rules);

  private:
    struct Offer {
        net::cloud::OfferTerms terms;
        std::unique_ptr<HubTimer> lapse;
    };

    void publish(Member& offerer, const Json& message);
    void cancel(Member& sender, const Json& message);
    void decline(Member& sender, const Json& message);
    void accept(Member& sender, const Json& message);
    void lapse(const std::string& handle);
    void changed();
    Json offer_message(const std::string& handle, const Offer& offer);
    bool may_hear_unpaired(const Member& member, const std::string& offerer) const;
    bool may_pair(const Member& member, const std::string& offerer,
                  const std::optional<std::string>& offer_for) const;
    std::optional<std::string> offer_for(const std::string& offerer) const;

    Hub& hub_;
    GameRooms& rooms_;
    std::map<std::string, Offer> offers_;
    std::vector<CancelListener> cancel_listeners_;
    std::vector<std::function<void()>> change_listeners_;
    PairingRules rules_;
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace jorvo::server::realtime
