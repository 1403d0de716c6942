#pragma once
// Which players have a game whose rating the server has not stored yet: a game still running,
// or finished and being counted or written. A client reports its new rating right after the
// end of a game, often before the server has handled that end (the report travels by HTTP,
// the end by WebSocket), so the check of the report waits briefly for the server's own.
// Safe to use from any thread.

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>

namespace jorvo::server {

class RatingLedger {
  public:
    // A game of the handle begins; its rating is open until settle().
    void open(const std::string& handle);
    // The game's rating is stored, or the game will not be rated.
    void settle(const std::string& handle);
    bool open_for(const std::string& handle) const;

    // Waits until no game of the handle is open, at most `limit`; true when none is open then.
    // One caller per handle waits; any other is told false at once, so that a flood of reports
    // holds at most one thread per account.
    bool wait_settled(const std::string& handle, std::chrono::milliseconds limit);

  private:
    mutable std::mutex mutex_;
    std::condition_variable settled_;
    std::map<std::string, int> open_;  // open games per handle
    std::set<std::string> waiting_;
};

}  // namespace jorvo::server
