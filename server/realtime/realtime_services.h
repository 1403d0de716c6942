#pragma once
// What the real-time side uses of the rest of the server.

#include <functional>
#include <nlohmann/json.hpp>

#include "accounts/account_service.h"
#include "realtime/realtime_settings.h"
#include "storage/storage.h"
#include "tournaments/tournament_service.h"

namespace jorvo {
class AnalysisEnginePool;
}  // namespace jorvo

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
    // The referee's engines (watchers' win rates come from them); none: no win rates.
    AnalysisEnginePool* engines = nullptr;
    // The raw settings objects, read at each use, for the keys of feature modules (robots).
    std::function<nlohmann::json()> server_config;
    std::function<nlohmann::json()> public_settings;
    // As run_blocking for work that may be turned away when too much is waiting (a new login,
    // which the client tries again); false when it was. None: run_blocking takes everything.
    std::function<bool(std::function<void()>)> try_run_blocking;
    // The engines of the server's own counts of games ended by two passes, used for nothing
    // else; their number is the number of counts at once. None: the referee's engines.
    AnalysisEnginePool* count_engines = nullptr;
};

}  // namespace jorvo::server::realtime
