/*
 * Registers the hub handlers through which a connected client changes its own Member record, plus
 * the filter that decides whom a viewer sees online. The simple handlers check the type and range
 * of their field first and refuse a bad message, so the record keeps its old value. Tournament
 * work needs the storage: it copies the handle, moves to the worker pool and, where the member has
 * to change, posts back to the hub's loop. A reset also reaches into the rooms and the offer
 * board.
 */
#include "realtime/member_messages.h"

#include <cmath>

#include "core/sgf.h"
#include "logs/server_log.h"
#include "realtime/tournament_lookup.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

constexpr std::size_t kMaxStatusBytes = 64;

const Json* field(const Json& message, const char* key) {
    auto found = message.find(key);
    return found == message.end() ? nullptr : &*found;
}

}  // namespace

MemberMessages::MemberMessages(Hub& hub, GameRooms& rooms, OfferBoard& offers)
    : hub_(hub), rooms_(rooms), offers_(offers) {
    hub_.add_handler("set_busy", [this](Member& member, const Json& message) {
        const Json* on = field(message, "on");
        if (!on || !on->is_boolean()) {
            hub_.refuse(member, "set_busy without a flag");
            return true;
        }
        member.busy = on->get<bool>();
        return true;
    });
    hub_.add_handler("set_status", [this](Member& member, const Json& message) {
        const Json* status = field(message, "status");
        // The string test has to come first, as get_ref on another type would throw. The limit
        // counts bytes, not characters: 64 ASCII letters fit, but only 21 characters of three
        // bytes each (63 bytes).
        if (!status || !status->is_string() ||
            status->get_ref<const std::string&>().size() > kMaxStatusBytes ||
            !is_valid_utf8(status->get_ref<const std::string&>())) {
            hub_.refuse(member, "set_status without a usable status");
            return true;
        }
        member.status = status->get<std::string>();
        return true;
    });
    hub_.add_handler("client_capability", [this](Member& member, const Json& message) {
        const Json* vps = field(message, "kata_vps");
        // Zero is accepted and whole numbers count too; negative and non-finite values are refused
        // before anything is stored.
        if (!vps || !vps->is_number() || !std::isfinite(vps->get<double>()) ||
            vps->get<double>() < 0) {
            hub_.refuse(member, "client_capability without a usable speed");
            return true;
        }
        member.kata_vps = vps->get<double>();
        log()->info("{} reported kata_vps={}", member.handle, vps->get<double>());
        return true;
    });
    hub_.add_handler("set_tournament", [this](Member& member, const Json&) {
        set_tournament(member);
        return true;
    });
    hub_.add_handler("tournament_decline", [this](Member& member, const Json&) {
        tournament_decline(member);
        return true;
    });
    hub_.add_handler("reset_state", [this](Member& member, const Json&) {
        reset_state(member);
        return true;
    });
    // In tournament mode a member sees only the drawn opponent.
    hub_.set_presence_filter([](const Member& viewer, const std::string& handle) {
        if (!viewer.tournament) return true;
        return viewer.tournament_opponent && *viewer.tournament_opponent == handle;
    });
}

void MemberMessages::set_tournament(Member& member) {
    member.tournament = true;
    // Sent before the pairing is known. While no opponent is stored the presence filter rejects
    // every handle, so the ordinary list does not stay up during the storage read.
    hub_.send(member, net::cloud::online_list(hub_.online_users(&member)));
    // The lambdas below may run after this call has returned, so they carry a copy of the handle
    // and not the Member reference.
    const std::string handle = member.handle;
    hub_.services().run_blocking([this, handle] {
        auto pairing = current_pairing(hub_.services().storage, handle);
        hub_.loop().post([this, handle, pairing = std::move(pairing)] {
            // Looked up again: the member may have left while the storage was read.
            auto* still_here = hub_.member(handle);
            if (!still_here || !still_here->tournament) return;
            // Cleared first, so that a missing pairing or one without an opponent also removes the
            // opponent left by an earlier call.
            still_here->tournament_opponent.reset();
            if (pairing && !pairing->opponent.empty())
                still_here->tournament_opponent = pairing->opponent;
            hub_.send(*still_here, net::cloud::online_list(hub_.online_users(still_here)));
        });
    });
}

void MemberMessages::tournament_decline(Member& member) {
    const std::string handle = member.handle;
    log()->info("{} declines the tournament game", handle);
    // A declined tournament game is lost; the storage work runs on the worker pool.
    hub_.services().run_blocking([this, handle] {
        // Nothing here looks the member up again, so the loss is recorded even if the user
        // disconnects in the meantime.
        auto pairing = current_pairing(hub_.services().storage, handle);
        if (!pairing) {
            log()->warn("Tournament decline of {}: no undecided tournament match", handle);
            return;
        }
        auto step = hub_.services().tournaments.record_loss(pairing->tournament_id, handle, "");
        if (step.ok) {
            log()->info("Tournament decline of {} recorded: {}", handle, step.text);
        } else {
            log()->warn("Tournament decline of {} not recorded: {}", handle, step.text);
        }
    });
}

void MemberMessages::reset_state(Member& member) {
    rooms_.abandon(member);
    // Does nothing when no offer is open. Emptying the declined set below lets may_hear pass
    // offers from users this member had turned down.
    offers_.withdraw(member.handle, "reset");
    member.declined.clear();
    member.busy = false;
    member.status.clear();
}

}  // namespace jorvo::server::realtime
