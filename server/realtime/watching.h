#pragma once
// Watching running games: "list_games" answers "game_list", "spectate_join" answers
// "spectate_state" and from then on the watcher hears the game's moves, passes, clocks, win
// rates and end, until "spectate_leave", the game's end, or the watcher starting a game of
// their own. A watcher whose connection drops keeps the seat for the server's grace period and
// gets the whole state again on return, since the moves in between were missed. On the hub's
// strand, apart from the win-rate thread; what a game does reaches it from the game's strand
// by a post.

#include <map>
#include <memory>
#include <set>
#include <string>

#include "realtime/realtime_core.h"
#include "realtime/watch_messages.h"
#include "realtime/watcher_form.h"

namespace jorvo::server::realtime {

class Spectating : public std::enable_shared_from_this<Spectating> {
  public:
    explicit Spectating(RealtimeCore& core);
    ~Spectating();
    Spectating(const Spectating&) = delete;
    Spectating& operator=(const Spectating&) = delete;

    // Registers the handlers and listeners; separate from construction because the win-rate
    // results find their way back through a weak reference to this object.
    void install();

  private:
    struct Watch {
        int observer = 0;
        std::set<std::string> watchers;
        FormRates form;
        std::size_t form_moves = 0;  // how many moves the form was worked out for
    };

    void list_games(Member& sender);
    void join(Member& sender, const Json& message);
    void leave(const std::string& handle);
    // A message of game `no` that watchers hear, as sent.
    void observed(int no, const std::string& type, const GameRoom::Frame& frame);
    void room_ended(GameRoom& room);
    void member_left(Member& member);
    void member_returned(Member& member);
    void ask_form(const GameRoom& room);
    void form_ready(int no, std::size_t move_count, std::optional<double> black_percent);
    FormRates form_of(int no) const;

    RealtimeCore& core_;
    std::map<int, Watch> watches_;                           // by game number
    std::map<std::string, int> watching_;                    // watcher's handle to game number
    std::map<std::string, std::unique_ptr<HubTimer>> away_;  // watchers without a connection
    std::unique_ptr<SpectatorForm> form_;  // none when the server has no engine for it
};

// Installs spectating on the hub; the result keeps it alive.
std::shared_ptr<void> install_spectating(RealtimeCore& core);

}  // namespace jorvo::server::realtime
