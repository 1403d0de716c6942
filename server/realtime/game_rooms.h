#pragma once
// All running games, by number and by player, and each player's last finished game (for its
// record). Routes the players' game messages to their room, decides the result of every game
// that ends (a game ended by passes through the referee's count) and rates it, stores the
// records that the players send after a game (or the server's own, for a game won by
// disconnection or counted by the referee), and gives a player who logs in again the running
// game back. On the hub's strand; each game plays on its own (see GameRoom).

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "realtime/game_count.h"
#include "realtime/game_ratings.h"
#include "realtime/game_room.h"
#include "realtime/hub.h"
#include "realtime/running_game_keeper.h"
#include "storage/storage_types.h"

namespace jorvo::server::realtime {

class GameRooms {
  public:
    // Registers the game message handlers and follows members leaving and returning.
    explicit GameRooms(Hub& hub);
    GameRooms(const GameRooms&) = delete;
    GameRooms& operator=(const GameRooms&) = delete;

    // A game between two people on the server's clocks, started at once; `kind` as the game
    // list names it ("normal", "tournament").
    std::shared_ptr<GameRoom> start_people_game(Seat black, Seat white, MatchSettings settings,
                                                std::string kind = "normal");
    // For other kinds of game: a number for the room to be made, then add() starts it.
    int next_number() { return next_number_++; }
    // Processes sharing one service number their games from blocks of their own, `count`
    // numbers each.
    void set_first_number(int first, int count = 0);
    // Ends every running game without a result (the process stops); `done` is called on the
    // hub's strand once all of them have ended.
    void abort_all(std::function<void()> done);
    // The process stops: the games kept in the storage are handed over there (they go on
    // elsewhere, or here once it is started again), the others end without a result. `done` is
    // called on the hub's strand once each has been dealt with; the storage may still be
    // writing (see keeper().wait_until_written()).
    void hand_over_all(std::function<void()> done);
    void add(const std::shared_ptr<GameRoom>& room);
    // Goes on with games kept in the storage (by this server before it was started again, or
    // by a process of the service that stopped). Games that do not read are dropped.
    void carry_on(const std::vector<RunningGame>& games);
    RunningGameKeeper& keeper() { return keeper_; }
    // Builds the room of a kept game of another kind (one whose state has `extra`), or null
    // when it cannot; the room is carried on with carry_on().
    using Rebuilder = std::function<std::shared_ptr<GameRoom>(int number, Seat black, Seat white,
                                                              const RunningGameState& state)>;
    void set_rebuilder(Rebuilder rebuilder) { rebuilder_ = std::move(rebuilder); }

    GameRoom* room_of(const std::string& handle) const;
    bool playing(const std::string& handle) const { return room_of(handle) != nullptr; }
    // Playing here, or (as far as this process knows) in a game another process of the
    // service runs: a user plays one game at a time across the service.
    bool in_game(const Member& member) const;
    GameRoom* room(int number) const;
    std::vector<GameRoom*> running() const;
    // The handle's most recent game if it ended within the last hour, else null.
    std::shared_ptr<GameRoom> last_finished(const std::string& handle) const;

    // The player leaves a running game without resigning (Reset): it counts as a resignation.
    void abandon(Member& player);

    using RoomListener = std::function<void(GameRoom& room)>;
    void on_game_started(RoomListener listener);
    void on_game_ended(RoomListener listener);
    // The result of an ended game as the server settled it, once per game: Black's score (1 a
    // win, 0 a loss, 0.5 a draw), or nothing when the game has no result (aborted, not counted).
    // A game ended by passes settles when the referee's count is in.
    using ResultListener = std::function<void(GameRoom& room, std::optional<double> black_score)>;
    void on_result(ResultListener listener);

  private:
    // Registers a new room with the players and listeners; `begin` starts or carries it on.
    void install(const std::shared_ptr<GameRoom>& room, std::function<void(GameRoom&)> begin);
    bool route(Member& sender, const char* what, std::function<void(GameRoom&)> event);
    void ended(GameRoom& room);
    // Rates the game and tells the result listeners.
    void settled(GameRoom& room, std::optional<double> black_score);
    void take_record(Member& sender, const Json& message);
    void keep_server_record(const std::shared_ptr<GameRoom>& room);
    void store_record(const std::shared_ptr<GameRoom>& room, NewGameRecord record);
    // The result of a game ended by a resignation, a time-out or a disconnection: rated now.
    void decided(GameRoom& room);
    // A game ended by passes waits for the referee's count; nothing else settles it.
    void count(const std::shared_ptr<GameRoom>& room);
    void counted(int number, std::optional<CountResult> count);
    // A player's record of a counted game, compared with the count.
    void compare_with_count(const GameRoom& room, const std::string& sender,
                            const std::string& result);

    struct Finished {
        std::shared_ptr<GameRoom> room;
        std::chrono::steady_clock::time_point at;
    };
    // A game being counted, and the players' records that came meanwhile (in their order).
    struct Counting {
        std::shared_ptr<GameRoom> room;
        std::vector<std::pair<std::string, NewGameRecord>> records;
    };

    Hub& hub_;
    int next_number_ = 1;
    int last_own_number_ = 0;  // 0: no block, every number is this process's
    std::map<int, std::shared_ptr<GameRoom>> rooms_;
    std::map<std::string, GameRoom*> by_player_;
    std::map<std::string, Finished> finished_;
    std::vector<RoomListener> started_listeners_;
    std::vector<RoomListener> ended_listeners_;
    std::vector<ResultListener> result_listeners_;
    GameRatings ratings_;
    RunningGameKeeper keeper_;
    Rebuilder rebuilder_;
    std::map<int, Counting> counting_;
    // Counts delivered after this object is gone are dropped.
    std::shared_ptr<GameRooms*> self_ = std::make_shared<GameRooms*>(this);
    std::unique_ptr<GameCounter> counter_;  // last: its thread stops before the rest goes
};

}  // namespace jorvo::server::realtime
