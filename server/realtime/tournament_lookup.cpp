/*
 * Finds a player's pending opponent by scanning the open tournaments for the first that is running
 * with a round of at least 1, then that round's matches. A failed or empty storage read gives the
 * same empty answer as a handle that is not drawn.
 */
#include "realtime/tournament_lookup.h"

namespace jorvo::server::realtime {

std::optional<TournamentPairing> current_pairing(Storage& storage, const std::string& handle) {
    auto open = storage.open_tournaments();
    if (open.failed || !open.value) return std::nullopt;
    for (const auto& tournament : *open.value) {
        if (tournament.status != TournamentStatus::Running || tournament.current_round < 1) {
            continue;
        }
        auto matches = storage.tournament_matches(tournament.id, tournament.current_round);
        if (matches.failed || !matches.value) return std::nullopt;
        for (const auto& match : *matches.value) {
            // A winner id of 0 marks a match still undecided.
            if (match.winner_id != 0) continue;
            if (match.black_name == handle)
                return TournamentPairing{tournament.id, match.white_name};
            if (match.white_name == handle)
                return TournamentPairing{tournament.id, match.black_name};
        }
        // Later tournaments are not searched, even when the handle is absent here.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace jorvo::server::realtime
