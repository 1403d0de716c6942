#pragma once
// Tournament play on the WebSocket. A client logged in for the running tournament says
// "set_tournament"; from then on that member sees only its drawn opponent in the online list,
// hears only that opponent's offers, and its own offers reach that opponent alone, who alone may
// take them. A game between a drawn pair is a tournament game ("tournament" in the game list,
// the resume and the records), and its result goes into the bracket as the server settled it,
// whatever ended it; a declined game ("tournament_decline") is lost. Whenever the bracket moves,
// every tournament player hears its place in it ("tournament_status": round, wins left, start,
// opponent), and a player the tournament is over for (beaten, with the title, the tournament
// ended) leaves tournament mode. The administrator's steps are made by another process on the
// same storage, so the places are read again every little while too. On the hub's strand; the
// storage is read and written on the worker pool.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "net/cloud_messages.h"
#include "realtime/realtime_core.h"
#include "tournaments/tournament_service.h"

namespace jorvo::server::realtime {

class TournamentPlay {
  public:
    explicit TournamentPlay(RealtimeCore& core);
    TournamentPlay(const TournamentPlay&) = delete;
    TournamentPlay& operator=(const TournamentPlay&) = delete;

    static constexpr std::chrono::seconds kRereadEvery{15};

  private:
    void set_tournament(Member& member);
    void decline(Member& member);
    void game_settled(GameRoom& room, std::optional<double> black_score);
    // Reads the place of every tournament player again; `champion` just took the title.
    void reread(const std::string& champion = {});
    void apply(std::uint64_t read, const std::string& handle,
               const std::optional<ParticipantStatus>& status, const std::string& champion);
    void keep_rereading();

    // Whether the two are the drawn pair as far as `member` is concerned.
    static bool is_drawn_opponent(const Member& member, const std::string& other);

    RealtimeCore& core_;
    Hub& hub_;
    HubTimer reread_timer_;
    // What each tournament player was told last.
    std::map<std::string, net::cloud::TournamentStatus> told_;
    // Reads are numbered as they start; one that started later saw the storage at least as
    // late, so an earlier one that comes back after it is dropped.
    std::uint64_t reads_started_ = 0;
    std::map<std::string, std::uint64_t> read_applied_;
};

std::shared_ptr<void> install_tournaments(RealtimeCore& core);

}  // namespace jorvo::server::realtime
