/*
 * Holds the open match offers by offerer and takes each from its announcement to a withdrawal or a
 * game. Client messages arrive through the handlers set up in the constructor; joining, leaving
 * and ended games come in as hub and room events. publish stores an offer and tells those may_hear
 * lets through, withdraw removes it and tells the others, and accept removes the offers of both
 * players before it starts their game. The pairing rules are asked afresh when an offer is sent or
 * accepted, so a change of pairing counts for offers already open.
 */
#include "realtime/offer_board.h"

#include <cmath>

#include "core/sgf.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace cloud = jorvo::net::cloud;

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

constexpr std::size_t kMaxDeclinedPerMember = 256;

// Conditions no client offers; such an offer is refused rather than played.
std::string unusable_terms(const cloud::OfferTerms& terms) {
    const auto& c = terms.conditions;
    // Relayed to everyone online, so only the two known words pass, never a text of any size.
    if (c.time_control != "byoyomi" && c.time_control != "fischer") return "unknown time control";
    const bool fischer = c.time_control == "fischer";
    if (c.main_time < 0 || c.main_time > 24 * 3600) return "main time out of range";
    if (!fischer && (c.byo_time < 0 || c.byo_time > 3600)) return "byoyomi out of range";
    if (!fischer && (c.byo_periods < 0 || c.byo_periods > 100)) return "periods out of range";
    if (fischer && (c.fischer_increment < 0 || c.fischer_increment > 3600)) {
        return "increment out of range";
    }
    // A Fischer clock at 0 runs out at its first charge, so at least 1 s is needed; byoyomi may
    // start at 0 and go straight to its periods.
    if (fischer && c.main_time < 1) return "no time at all";
    // NaN compares false with every number, so the range test alone would let it through.
    if (!std::isfinite(c.komi) || std::fabs(c.komi) > 100) return "komi out of range";
    return {};
}

std::string text_field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found != message.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

OfferBoard::OfferBoard(Hub& hub, GameRooms& rooms) : hub_(hub), rooms_(rooms) {
    hub_.add_handler("match_offer_broadcast", [this](Member& sender, const Json& message) {
        publish(sender, message);
        return true;
    });
    hub_.add_handler("match_cancel", [this](Member& sender, const Json& message) {
        cancel(sender, message);
        return true;
    });
    hub_.add_handler("match_decline", [this](Member& sender, const Json& message) {
        decline(sender, message);
        return true;
    });
    hub_.add_handler("match_accept", [this](Member& sender, const Json& message) {
        accept(sender, message);
        return true;
    });
    // Someone who joins in the middle of a game gets the list when that game ends, from the
    // listener below.
    hub_.on_member_joined([this](Member& member, bool) {
        if (!rooms_.playing(member.handle)) send_open_offers(member);
    });
    hub_.on_member_left([this](Member& member) {
        withdraw(member.handle, "went offline");
        // Like the clients: a user who left and comes back may be heard again.
        for (auto* other : hub_.members()) other->declined.erase(member.handle);
    });
    // Both players missed the offers made during their game, as may_hear leaves out members in a
    // game. A seat with no member here, such as a player who is offline, is passed over.
    rooms_.on_game_ended([this](GameRoom& room) {
        for (const auto* seat : {&room.black(), &room.white()}) {
            if (auto* member = hub_.member(seat->handle)) send_open_offers(*member);
        }
    });
}

void OfferBoard::on_cancel(CancelListener listener) {
    cancel_listeners_.push_back(std::move(listener));
}

void OfferBoard::set_pairing_rules(PairingRules rules) {
    rules_ = std::move(rules);
}

bool OfferBoard::may_hear_unpaired(const Member& member, const std::string& offerer) const {
    return member.handle != offerer && !rooms_.in_game(member) &&
           member.declined.count(offerer) == 0;
}

// Nothing returned means the offer is open to everyone, which is also the answer without a rule or
// when the offerer is not online here.
std::optional<std::string> OfferBoard::offer_for(const std::string& offerer) const {
    const Member* member = hub_.member(offerer);
    if (!member || !rules_.offer_for) return std::nullopt;
    return rules_.offer_for(*member);
}

// Both sides must agree: the offer has to be meant for this member, and the member's own pairing
// has to admit the offerer. An empty only_for matches nobody's handle and so shuts everyone out.
bool OfferBoard::may_pair(const Member& member, const std::string& offerer,
                          const std::optional<std::string>& only_for) const {
    if (only_for && *only_for != member.handle) return false;
    return may_take(member, offerer);
}

bool OfferBoard::may_take(const Member& member, const std::string& offerer) const {
    return !rules_.member_may_pair || rules_.member_may_pair(member, offerer);
}

bool OfferBoard::may_hear(const Member& member, const std::string& offerer) const {
    return may_hear_unpaired(member, offerer) && may_pair(member, offerer, offer_for(offerer));
}

bool OfferBoard::may_hear_offer(const Member& member, const Json& offer) const {
    const auto offerer = text_field(offer, "from");
    std::optional<std::string> only_for;
    if (auto found = offer.find("for"); found != offer.end()) {
        // A "for" that is no string becomes the empty handle, so a malformed offer reaches nobody
        // instead of everyone.
        only_for = found->is_string() ? found->get<std::string>() : std::string();
    }
    return may_hear_unpaired(member, offerer) && may_pair(member, offerer, only_for);
}

std::map<std::string, Json> OfferBoard::open_offers() {
    std::map<std::string, Json> all;
    for (const auto& [handle, offer] : offers_) all.emplace(handle, offer_message(handle, offer));
    return all;
}

void OfferBoard::on_change(std::function<void()> listener) {
    change_listeners_.push_back(std::move(listener));
}

void OfferBoard::changed() {
    for (const auto& listener : change_listeners_) listener();
}

Json OfferBoard::offer_message(const std::string& handle, const Offer& offer) {
    // The rank and rating the server holds now, whatever the offer claimed: an offer lives
    // only while its user is online.
    const Member* offerer = hub_.member(handle);
    auto message = cloud::match_offer({handle, offerer ? offerer->rank : std::string(),
                                       offerer ? offerer->elo : 0.0, offer.terms.conditions});
    // Other processes hear of the offer by this message and keep to it too.
    if (auto only_for = offer_for(handle)) message["for"] = *only_for;
    return message;
}

void OfferBoard::send_open_offers(Member& member) {
    // A guest hears of offers from its own process.
    if (member.guest) return;
    for (const auto& [handle, offer] : offers_) {
        if (may_hear(member, handle)) hub_.send(member, offer_message(handle, offer));
    }
}

void OfferBoard::publish(Member& offerer, const Json& message) {
    if (rooms_.in_game(offerer)) return hub_.refuse(offerer, "offer while playing");
    auto terms = cloud::read_offer_broadcast(message);
    // The checks come before the board is touched, so a refused offer leaves an earlier one of the
    // same user open with its old terms.
    if (auto problem = unusable_terms(terms); !problem.empty()) {
        return hub_.refuse(offerer, "offer refused: " + problem);
    }
    // A repeated offer (after a reconnection) replaces the previous one and starts afresh.
    auto& offer = offers_[offerer.handle];
    offer.terms = std::move(terms);
    offer.lapse = std::make_unique<HubTimer>(hub_.loop());
    const auto timeout = hub_.services().settings().offer_timeout;
    offer.lapse->start(timeout, [this, handle = offerer.handle] { lapse(handle); });
    log()->info("{} offers a game ({} s to take it)", offerer.handle,
                std::chrono::duration_cast<std::chrono::seconds>(timeout).count());
    const std::string handle = offerer.handle;
    hub_.broadcast(offer_message(handle, offer),
                   [this, &handle](const Member& member) { return may_hear(member, handle); });
    changed();
}

// Without an open offer this does nothing, so callers need not look first. The notice goes to
// every other member, whether or not they heard the offer, as who may hear it can have changed
// since it went out.
void OfferBoard::withdraw(const std::string& handle, const char* why) {
    if (offers_.erase(handle) == 0) return;
    log()->info("Offer of {} withdrawn: {}", handle, why);
    hub_.broadcast(cloud::match_cancelled(handle),
                   [&handle](const Member& member) { return member.handle != handle; });
    changed();
}

void OfferBoard::lapse(const std::string& handle) {
    withdraw(handle, "nobody took it in time");
    // The offerer's client may wait longer than the server: it learns the offer is gone.
    hub_.send_to(handle, cloud::offer_lapsed());
}

void OfferBoard::cancel(Member& sender, const Json& message) {
    std::string reason = text_field(message, "reason");
    if (reason != "timeout") reason = "user";
    withdraw(sender.handle, reason == "timeout" ? "its time ran out" : "cancelled");
    // The list is copied so that a listener adding another one does not upset the loop.
    const auto listeners = cancel_listeners_;
    for (const auto& listener : listeners) listener(sender, reason);
}

void OfferBoard::decline(Member& sender, const Json& message) {
    const auto target = text_field(message, "target");
    if (target.empty() || target == sender.handle) {
        return hub_.refuse(sender, "match_decline without another user");
    }
    // A target need not be online or have an offer, so the cap bounds what a member can pile up.
    // With 256 names stored, the next decline empties the set and then adds its own; offers of the
    // users dropped this way can be heard again.
    if (sender.declined.size() >= kMaxDeclinedPerMember) sender.declined.clear();
    sender.declined.insert(target);
    hub_.send_to(target, {{"type", "match_declined"}, {"from", sender.handle}});
}

void OfferBoard::accept(Member& sender, const Json& message) {
    const auto target = text_field(message, "target");
    if (target.empty() || target == sender.handle) {
        return hub_.refuse(sender, "match_accept without another user");
    }
    if (rooms_.in_game(sender)) return hub_.refuse(sender, "match_accept while playing");
    // A guest's own process forwarded the acceptance and holds the guest back from other games
    // until it hears whether this one starts.
    const auto no_game_for_guest = [&] {
        if (sender.guest && sender.peer) sender.peer->route_game(nullptr);
    };
    Member* offerer = hub_.member(target);
    // A game is looked for before an offer: an offerer who is already playing is reported as
    // taken, not as cancelled. The lookup by handle also covers a target with no member here.
    if (rooms_.playing(target) || (offerer && rooms_.in_game(*offerer))) {
        hub_.send(sender, cloud::match_taken({"playing", target, sender.handle}));
        return no_game_for_guest();
    }
    auto found = offers_.find(target);
    // Just the pairing is tested, not the declined set: someone who turned this offerer down
    // earlier may still accept.
    if (found != offers_.end() && offerer && !may_pair(sender, target, offer_for(target))) {
        // Not an offer for this member (a tournament player's, for the drawn opponent alone).
        log()->info("{} may not take the offer of {}", sender.handle, target);
        hub_.send(sender, cloud::match_cancelled(target));
        return no_game_for_guest();
    }
    if (found == offers_.end() || !offerer) {
        // The offer is gone (lapsed, withdrawn, its user offline): the accepter's lists drop it.
        hub_.send(sender, cloud::match_cancelled(target));
        return no_game_for_guest();
    }
    // Copied because the erase below destroys the offer together with its terms and timer.
    const auto terms = found->second.terms;
    offers_.erase(found);
    // The accepter's own offer goes too, without a match_cancelled; the match_taken broadcast
    // below names both players.
    offers_.erase(sender.handle);
    changed();

    // Each player learns the rank and rating the server holds for the other (the acceptance's
    // own claims are not taken), and the game is rated from these.
    const std::string kind = rules_.kind_of ? rules_.kind_of(*offerer, sender) : "normal";
    // The seats are copies of what the members hold now. The messages below read them first;
    // start_people_game then takes them by move, so nothing may use them after that call.
    Seat offering{offerer->handle, offerer->elo, offerer->rank, offerer->is_bot};
    Seat accepting{sender.handle, sender.elo, sender.rank, sender.is_bot};
    const bool offerer_black = std::bernoulli_distribution(0.5)(random_);
    // The two get opposite flags: when the offerer is black, the offerer's message says true and
    // the accepter's false. Both go out before the room starts, so a client knows its opponent and
    // colour before the game sends anything.
    hub_.send(*offerer, cloud::match_accepted("match_accepted", accepting.handle, offerer_black,
                                              accepting.rank, accepting.elo));
    hub_.send(sender, cloud::match_accepted("match_started", offering.handle, !offerer_black,
                                            offering.rank, offering.elo));
    const std::string offerer_handle = offering.handle;
    const std::string accepter_handle = accepting.handle;
    hub_.broadcast(cloud::match_taken({"accepted", offerer_handle, accepter_handle}),
                   [&](const Member& member) {
                       return member.handle != offerer_handle && member.handle != accepter_handle;
                   });
    // Black's seat goes first in the call, so the coin toss decides the order of the two seats.
    if (offerer_black) {
        rooms_.start_people_game(std::move(offering), std::move(accepting), terms.conditions, kind);
    } else {
        rooms_.start_people_game(std::move(accepting), std::move(offering), terms.conditions, kind);
    }
}

}  // namespace jorvo::server::realtime
