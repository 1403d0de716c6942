/*
 * Works out a knock-out bracket from its matches alone: how many rounds it needs, where each match
 * sits, which pairs can be drawn next and who has won. Matches carry no slot number, so
 * bracket_slots rebuilds the positions and pairs_ready reads the next pairs from them. Id 0 means
 * no player or no winner throughout, so real player ids must not be 0.
 */
#include "tournaments/bracket.h"

#include <utility>

namespace jorvo::server {

// Five entrants: reach goes 1, 2, 4, 8, so 3 rounds.
int rounds_for(int entrants) {
    int rounds = 0;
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
    // Fisher-Yates from the back: each place swaps with itself or an earlier one, so uniform(i)
    // must stay below i.
    for (std::size_t i = players.size(); i > 1; --i) {
        std::swap(players[i - 1], players[uniform(static_cast<std::uint32_t>(i))]);
    }
    return players;
}

std::vector<BracketRound> bracket_slots(const std::vector<std::vector<TournamentMatch>>& rounds) {
    std::vector<BracketRound> slots;
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        BracketRound placed;
        for (std::size_t i = 0; i < rounds[r].size(); ++i) {
            const auto& match = rounds[r][i];
            if (r == 0) {
                // Round 1 defines the slots by its draw order, so that order must not change
                // between calls.
                placed[static_cast<int>(i)] = match;
                continue;
            }
            // Black is always the winner of the even feeder.
            for (const auto& [slot, earlier] : slots[r - 1]) {
                if (earlier.winner_id != 0 && earlier.winner_id == match.black_id) {
                    // Winners of slots 4 and 5 both lead to slot 2.
                    placed[slot / 2] = match;
                    break;
                }
            }
        }
        slots.push_back(std::move(placed));
    }
    return slots;
}

int games_in_round(int first_round_games, int round) {
    int games = first_round_games;
    // Halves rounding up, as a bye counts as a game: 5, 3, 2, 1.
    for (int r = 1; r < round; ++r) games = (games + 1) / 2;
    return games;
}

std::vector<ReadyPair> pairs_ready(const std::vector<std::vector<TournamentMatch>>& rounds) {
    std::vector<ReadyPair> ready;
    if (rounds.empty()) return ready;
    const auto slots = bracket_slots(rounds);
    const int first = static_cast<int>(rounds[0].size());
    for (std::size_t r = 0; r < slots.size(); ++r) {
        const int round = static_cast<int>(r) + 1;
        const int games = games_in_round(first, round);
        if (games <= 1) break;  // the final feeds nothing
        const int next_games = games_in_round(first, round + 1);
        for (int k = 0; k < next_games; ++k) {
            // Already drawn, so calling again does not offer the same pair twice.
            if (r + 1 < slots.size() && slots[r + 1].count(k)) continue;
            auto even = slots[r].find(2 * k);
            if (even == slots[r].end() || even->second.winner_id == 0) continue;
            // With 3 games, k = 1 looks for slot 3, which does not exist: slot 2's winner gets a
            // bye.
            if (2 * k + 1 >= games) {
                ready.push_back({round + 1, even->second.winner_id, 0});
                continue;
            }
            auto odd = slots[r].find(2 * k + 1);
            if (odd == slots[r].end() || odd->second.winner_id == 0) continue;
            ready.push_back({round + 1, even->second.winner_id, odd->second.winner_id});
        }
    }
    return ready;
}

std::int64_t champion_of(const std::vector<std::vector<TournamentMatch>>& rounds) {
    if (rounds.empty()) return 0;
    const int first = static_cast<int>(rounds[0].size());
    for (std::size_t r = 0; r < rounds.size(); ++r) {
        // Only a round of one game is the final; winners of wider rounds are passed over.
        if (games_in_round(first, static_cast<int>(r) + 1) != 1) continue;
        for (const auto& match : rounds[r]) {
            if (match.winner_id != 0) return match.winner_id;
        }
        return 0;
    }
    return 0;
}

}  // namespace jorvo::server
