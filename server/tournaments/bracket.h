#pragma once
// Knock-out bracket arithmetic, free of storage.

#include <cstdint>
#include <functional>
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

// Winners of a fully decided round in match order, ready for the next draw; empty while a
// match is undecided.
std::vector<std::int64_t> round_winners(const std::vector<TournamentMatch>& matches);

}  // namespace jorvo::server
