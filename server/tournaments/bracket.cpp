/*
 * Computes the length of a knock-out, its pairings and its winners from plain lists, so a round's
 * winners in match order can be fed straight back into the pairing.
 */
#include "tournaments/bracket.h"

#include <utility>

namespace jorvo::server {

int rounds_for(int entrants) {
    int rounds = 0;
    // Doubles the bracket until it holds everyone: for 5 entrants reach goes 1, 2, 4, 8, which
    // makes 3 rounds.
    for (int reach = 1; reach < entrants; reach *= 2) ++rounds;
    return rounds;
}

RoundDraw pair_in_order(const std::vector<std::int64_t>& players) {
    RoundDraw pairs;
    for (std::size_t i = 0; i < players.size(); i += 2) {
        pairs.emplace_back(players[i], i + 1 < players.size() ? players[i + 1] : 0);
    }
    return pairs;
}

std::vector<std::int64_t> shuffled(std::vector<std::int64_t> players,
                                   const std::function<std::uint32_t(std::uint32_t)>& uniform) {
    // Fisher-Yates from the back: the last open place swaps with a place up to and including
    // itself, so uniform must stay below i.
    for (std::size_t i = players.size(); i > 1; --i) {
        std::swap(players[i - 1], players[uniform(static_cast<std::uint32_t>(i))]);
    }
    return players;
}

std::vector<std::int64_t> round_winners(const std::vector<TournamentMatch>& matches) {
    std::vector<std::int64_t> winners;
    for (const auto& match : matches) {
        if (match.winner_id == 0) return {};
        winners.push_back(match.winner_id);
    }
    return winners;
}

}  // namespace jorvo::server
