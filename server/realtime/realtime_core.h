#pragma once
// Everything of the real-time side in one object, shared by the connections so that it lives
// as long as any of them may call it.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <vector>

#include "realtime/game_rooms.h"
#include "realtime/hub.h"
#include "realtime/hub_loop.h"
#include "realtime/member_messages.h"
#include "realtime/offer_board.h"

namespace boost::asio {
class io_context;
}  // namespace boost::asio

namespace jorvo::server::realtime {

struct RealtimeCore {
    RealtimeCore(boost::asio::io_context& io, RealtimeServices services);

    HubLoop loop;
    Hub hub;
    GameRooms rooms;
    OfferBoard offers;
    MemberMessages member_messages;
    // The running games of the service's other processes, as "game_list" entries.
    std::function<std::vector<nlohmann::json>()> other_games;
    // Feature modules installed on the hub (spectating, robots), kept alive with it.
    std::vector<std::shared_ptr<void>> features;
};

}  // namespace jorvo::server::realtime
