#pragma once
// Knock-out tournaments: created and run by an administrator, queried by clients.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "storage/storage.h"

namespace jorvo::server {

struct ParticipantStatus {
    bool participant = false;
    int wins_left = 0;  // wins still needed for the title; 1 is the final
    int round = 0;      // 1-based
    std::string scheduled_at;
};

// What an administrative step did, in words for the operator.
struct TournamentStep {
    bool ok = false;
    std::string text;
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
    // Decides the winner's current match; when the round is complete the next one is drawn
    // (scheduled at `next_scheduled_at`) or, after the final, the tournament ends.
    TournamentStep record_win(std::int64_t tournament_id, const std::string& winner,
                              const std::string& next_scheduled_at);
    // The same, naming the loser (a declined game is lost).
    TournamentStep record_loss(std::int64_t tournament_id, const std::string& loser,
                               const std::string& next_scheduled_at);
    TournamentStep schedule(std::int64_t tournament_id, const std::string& scheduled_at);
    TournamentStep cancel(std::int64_t tournament_id);
    // One line per tournament, for the operator.
    std::optional<std::string> describe_all();

  private:
    TournamentStep decide(std::int64_t tournament_id, const std::string& handle, bool is_winner,
                          const std::string& next_scheduled_at);
    TournamentStep advance_if_complete(const Tournament& tournament,
                                       const std::string& next_scheduled_at);

    Storage& storage_;
};

// ISO 8601 date and time "YYYY-MM-DDTHH:MM" with optional seconds and zone; empty is allowed.
bool is_valid_schedule_text(const std::string& text);

}  // namespace jorvo::server
