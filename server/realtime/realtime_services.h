#pragma once
// What the real-time side uses of the rest of the server.

#include <functional>

#include "accounts/account_service.h"
#include "realtime/realtime_settings.h"
#include "storage/storage.h"
#include "tournaments/tournament_service.h"

namespace jorvo::server::realtime {

struct RealtimeServices {
    AccountService& accounts;
    Storage& storage;
    TournamentService& tournaments;
    // Read at each use, so that an administrator's edit applies to the next offer or game.
    std::function<RealtimeSettings()> settings;
    // Runs blocking work (storage, token checks) off the I/O threads. Results come back by
    // posting to the hub loop or to a connection.
    std::function<void(std::function<void()>)> run_blocking;
};

}  // namespace jorvo::server::realtime
