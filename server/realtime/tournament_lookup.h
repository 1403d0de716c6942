#pragma once
// What the real-time side needs to know of the running tournament. Blocking (storage): call on
// the worker pool.

#include <cstdint>
#include <optional>
#include <string>

#include "storage/storage.h"

namespace jorvo::server::realtime {

struct TournamentPairing {
    std::int64_t tournament_id = 0;
    std::string opponent;  // empty for a bye or when the handle has no undecided match
};

// The handle's undecided match in the current round of the running tournament; nothing when
// no tournament runs, the handle is not drawn, or the storage failed.
std::optional<TournamentPairing> current_pairing(Storage& storage, const std::string& handle);

}  // namespace jorvo::server::realtime
