#pragma once
// The HTTP API: every endpoint group registers its routes here. A further group (the engine
// endpoints, say) is one more add_… function called from register_endpoints.

#include "accounts/account_service.h"
#include "engine/engine_pool.h"
#include "http/router.h"
#include "logs/log_store.h"
#include "settings/json_file.h"
#include "storage/storage.h"
#include "tournaments/tournament_service.h"

namespace jorvo::server {

struct ApiServices {
    Storage& storage;
    AccountService& accounts;
    TournamentService& tournaments;
    JsonFile& public_settings;
    LogStore& client_logs;
    AnalysisEnginePool& engines;
};

inline constexpr std::size_t kMaxUiSettingsKeys = 1000;
inline constexpr std::size_t kMaxUiSettingKeyBytes = 256;
inline constexpr std::size_t kMaxUiSettingValueBytes = 64 * 1024;
inline constexpr int kMaxListedRecords = 1000;

void add_account_endpoints(Router& router, ApiServices& services);
void add_user_value_endpoints(Router& router, ApiServices& services);
void add_settings_endpoints(Router& router, ApiServices& services);
void add_tournament_endpoints(Router& router, ApiServices& services);
void add_record_endpoints(Router& router, ApiServices& services);
void add_ui_settings_endpoints(Router& router, ApiServices& services);
void add_log_intake_endpoints(Router& router, ApiServices& services);
void add_engine_endpoints(Router& router, ApiServices& services);

// All of the above.
void register_endpoints(Router& router, ApiServices& services);

}  // namespace jorvo::server
