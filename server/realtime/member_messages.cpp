/*
 * Registers message handlers on the hub that check what a client reports about itself and store it
 * in its Member. A report of the wrong shape is refused and changes none of the reported values; a
 * reset also reaches into the game rooms and the offer board.
 */
#include "realtime/member_messages.h"

#include <cmath>

#include "core/sgf.h"
#include "logs/server_log.h"

namespace jorvo::server::realtime {

namespace {

auto& log() {
    static auto channel = server_channel("server.realtime");
    return channel;
}

constexpr std::size_t kMaxStatusBytes = 64;

// The pointer leads into the message and is good for as long as that lives; null means the key is
// absent.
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
        // The type test comes first, since get_ref throws on anything but a string. The limit
        // counts bytes: 21 characters of 3 bytes each fit in 64.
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
        if (!vps || !vps->is_number() || !std::isfinite(vps->get<double>()) ||
            vps->get<double>() < 0) {
            hub_.refuse(member, "client_capability without a usable speed");
            return true;
        }
        member.kata_vps = vps->get<double>();
        log()->info("{} reported kata_vps={}", member.handle, vps->get<double>());
        return true;
    });
    hub_.add_handler("reset_state", [this](Member& member, const Json&) {
        reset_state(member);
        return true;
    });
}

// Clearing the declined set lets the member hear those users' offers again. The engine speed and
// the tournament login stay as they were.
void MemberMessages::reset_state(Member& member) {
    rooms_.abandon(member);
    offers_.withdraw(member.handle, "reset");
    member.declined.clear();
    member.busy = false;
    member.status.clear();
}

}  // namespace jorvo::server::realtime
