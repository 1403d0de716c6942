#pragma once
// Knock-out bracket arithmetic, free of storage.
//
// The bracket has a fixed shape once round 1 is drawn: slot k of round r+1 is played by the
// winners of slots 2k and 2k+1 of round r, and a slot whose second feeder does not exist is a
// bye. A next-round game is drawn as soon as both of its players are known, so that one half of
// the field need not wait for the other.

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "storage/storage_types.h"

namespace jorvo::server {

// Rounds a knock-out of `entrants` players needs: 0 for fewer than two.
int rounds_for(int entrants);

// Pairs the players in the order given: first with second, third with fourth, ...; an odd
// player out gets a bye (paired with 0).
RoundDraw pair_in_order(const std::vector<std::int64_t>& players);

// The players in a random order; `uniform(n)` draws from 0..n-1.
std::vector<std::int64_t> shuffled(std::vector<std::int64_t> players,
                                   const std::function<std::uint32_t(std::uint32_t)>& uniform);

// The matches of every round so far (round 1 first, each round in the order its games were
// drawn), by slot in the bracket. A match whose black player won no slot of the round before
// has no place and is left out.
using BracketRound = std::map<int, TournamentMatch>;
std::vector<BracketRound> bracket_slots(const std::vector<std::vector<TournamentMatch>>& rounds);

// How many games round `round` (1-based) has when round 1 has `first_round_games`.
int games_in_round(int first_round_games, int round);

// A next-round game whose players are both known (`white` 0: a bye), not drawn yet.
struct ReadyPair {
    int round = 0;
    std::int64_t black = 0;
    std::int64_t white = 0;
    bool operator==(const ReadyPair&) const = default;
};
std::vector<ReadyPair> pairs_ready(const std::vector<std::vector<TournamentMatch>>& rounds);

// The winner of the final once it is decided, else 0.
std::int64_t champion_of(const std::vector<std::vector<TournamentMatch>>& rounds);

}  // namespace jorvo::server
