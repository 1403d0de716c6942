#pragma once
// What clients tell the server about themselves and their session: availability ("set_busy"),
// what they are doing ("set_status"), the engine speed of their machine ("client_capability")
// and a Reset ("reset_state"). Tournament mode is TournamentPlay's.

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
    void reset_state(Member& member);

    Hub& hub_;
    GameRooms& rooms_;
    OfferBoard& offers_;
};

}  // namespace jorvo::server::realtime
