#pragma once
// Knock-out tournaments: created and run by an administrator, queried by clients.

#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "storage/storage.h"

namespace jorvo::server {

struct ParticipantStatus {
    bool participant = false;
    int wins_left = 0;         // wins still needed for the title; 1 is the final
    int round = 0;             // 1-based
    std::string scheduled_at;  // of that round, when it is the tournament's current one
    std::int64_t tournament_id = 0;
    // The opponent of the player's undecided game; empty while the next one is not drawn yet.
    std::string opponent;
};

// What a step did, in words for the operator.
struct TournamentStep {
    bool ok = false;
    std::string text;
    // The title holder, when this step decided the final.
    std::string champion;
};

class TournamentService {
  public:
    explicit TournamentService(Storage& storage);

    // The open tournaments as clients read them; nothing when the storage failed.
    std::optional<nlohmann::json> active_json();
    // About the running tournament; nothing when the storage failed.
    std::optional<ParticipantStatus> participant_status(const std::string& handle);

    TournamentStep create(const TournamentTerms& terms);
    TournamentStep enter(std::int64_t tournament_id, const std::string& handle);
    // Draws the first round among the entrants at random.
    TournamentStep start(std::int64_t tournament_id, const std::string& scheduled_at);
    // Decides the winner's undecided game; every next-round game whose two players are then
    // known is drawn (a new round starting at `next_scheduled_at`) or, after the final, the
    // tournament ends. For the administrator's disputes as for results the server saw.
    TournamentStep record_win(std::int64_t tournament_id, const std::string& winner,
                              const std::string& next_scheduled_at);
    // The same, naming the loser (a declined game is lost).
    TournamentStep record_loss(std::int64_t tournament_id, const std::string& loser,
                               const std::string& next_scheduled_at);
    // A game the two played to its end: counts when it was their drawn game of the running
    // tournament, still undecided.
    TournamentStep record_game(const std::string& black, const std::string& white, bool black_won);
    TournamentStep schedule(std::int64_t tournament_id, const std::string& scheduled_at);
    TournamentStep cancel(std::int64_t tournament_id);
    // One line per tournament, for the operator.
    std::optional<std::string> describe_all();

  private:
    TournamentStep decide(std::int64_t tournament_id, const std::string& handle, bool is_winner,
                          const std::string& next_scheduled_at);
    TournamentStep advance(std::int64_t tournament_id, const std::string& next_scheduled_at);
    // Every round drawn so far, round 1 first; nothing when the storage failed.
    std::optional<std::vector<std::vector<TournamentMatch>>> all_rounds(
        const Tournament& tournament);

    Storage& storage_;
    // Results come from the server's workers and the API at once: one step at a time, so that
    // no next-round game is drawn twice.
    std::mutex steps_;
};

// The player's latest game in the rounds given (round 1 first), if any.
const TournamentMatch* latest_match_of(const std::vector<std::vector<TournamentMatch>>& rounds,
                                       std::int64_t user_id);

// ISO 8601 date and time "YYYY-MM-DDTHH:MM" with optional seconds and zone; empty is allowed.
bool is_valid_schedule_text(const std::string& text);

}  // namespace jorvo::server
