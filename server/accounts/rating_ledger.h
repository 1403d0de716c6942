#pragma once
// Which players have a game whose rating the server has not stored yet: a game still running,
// or finished and being counted or written. A client reports its new rating right after the
// end of a game, often before the server has handled that end (the report travels by HTTP,
// the end by WebSocket); such a report is answered at once all the same (no request worker
// waits for a game), and the log says why it did not match. Safe to use from any thread.

#include <map>
#include <mutex>
#include <string>

namespace jorvo::server {

class RatingLedger {
  public:
    // A game of the handle begins; its rating is open until settle().
    void open(const std::string& handle);
    // The game's rating is stored, or the game will not be rated.
    void settle(const std::string& handle);
    bool open_for(const std::string& handle) const;

  private:
    mutable std::mutex mutex_;
    std::map<std::string, int> open_;  // open games per handle
};

}  // namespace jorvo::server
