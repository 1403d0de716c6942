#pragma once
// Every connection is checked now and then against the login token it opened with: a token
// that is gone (deleted by a password reset in another process, such as the administrator's
// command; trimmed by newer logins; expired) ends its connection, even when no notice of it
// ever came (another process's notice lost while Redis was away). Rounds run on the hub's
// strand; the storage is read off it.

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "realtime/realtime_core.h"

namespace jorvo::server::realtime {

// The server configuration's `login_recheck_sec` (at least 1 s; 30 s without it).
std::chrono::milliseconds login_recheck_interval(const nlohmann::json& server_config);

// Installs the rounds on the hub; the result keeps them going.
std::shared_ptr<void> install_login_recheck(RealtimeCore& core);

}  // namespace jorvo::server::realtime
