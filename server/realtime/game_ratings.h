#pragma once
// The server rates the games it saw end: each player's new rating comes from the result the
// server holds and the ratings it told both players at the start (Elo, K = 32), whether or not
// a client reports anything. The members online follow at once; the storage is written in the
// order the games ended, one game at a time. On the hub's strand, apart from the pure
// rate_game().

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage_types.h"

namespace jorvo::server::realtime {

class GameRoom;
class Hub;

// One seat of a finished game as the rating sees it.
struct RatedSeat {
    std::string handle;
    double elo = 0;     // the rating the game started with; 0: an unrated player
    bool rated = true;  // false for a seat of a game the server cannot vouch for
};

// The changes of one game. `black_score` is 1 for a win of Black, 0 for a loss, 0.5 for a
// draw. A seat is rated when it is rated at all, both players have a rating and, for a game
// won by the opponent's absence, only on the absent side: the winner's client does not count
// such a win, and its shown rating must stay the stored one.
std::vector<GameRating> rate_game(const RatedSeat& black, const RatedSeat& white,
                                  double black_score, bool won_by_absence = false);

class GameRatings {
  public:
    explicit GameRatings(Hub& hub);
    GameRatings(const GameRatings&) = delete;
    GameRatings& operator=(const GameRatings&) = delete;

    // The players' ratings stay open until the game is decided and its ratings are stored.
    void game_started(const GameRoom& room);
    // The game's result: Black's score, or nothing when the server holds no result it can
    // rate (a count that failed). Either way the players' ratings are settled.
    void game_decided(const GameRoom& room, std::optional<double> black_score);

    // A member who logs in while the storage is still being written gets the rating it is
    // being written with.
    void member_greeted(const std::string& handle);

  private:
    struct Batch {
        std::vector<GameRating> changes;
        std::vector<std::string> handles;  // to settle once written
    };
    void write_next();
    void forget_old_ratings();

    Hub& hub_;
    std::deque<Batch> queue_;
    bool writing_ = false;
    struct Given {
        double elo = 0;
        std::chrono::steady_clock::time_point at;
    };
    std::map<std::string, Given> given_;  // the newest ratings given, by handle
};

}  // namespace jorvo::server::realtime
