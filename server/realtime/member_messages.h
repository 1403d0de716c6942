#pragma once
// What clients tell the server about themselves and their session: availability ("set_busy"),
// what they are doing ("set_status"), the engine speed of their machine ("client_capability"),
// tournament mode ("set_tournament", "tournament_decline") and a Reset ("reset_state").

#include "realtime/game_rooms.h"
#include "realtime/hub.h"
#include "realtime/offer_board.h"

namespace jorvo::server::realtime {

class MemberMessages {
  public:
    MemberMessages(Hub& hub, GameRooms& rooms, OfferBoard& offers);
    MemberMessages(const MemberMessages&) = delete;
    MemberMessages& operator=(const MemberMessages&) = delete;

  private:
    void set_tournament(Member& member);
    void tournament_decline(Member& member);
    void reset_state(Member& member);

    Hub& hub_;
    GameRooms& rooms_;
    OfferBoard& offers_;
};

}  // namespace jorvo::server::realtime
