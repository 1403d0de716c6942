#pragma once
// The process-wide server session of the UI settings store: who is logged in, the login
// synchronisation of a settings file with the server, and the mirroring of single changes.

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "store/ui_settings_remote.h"

namespace jorvo::ui_settings {

struct SyncResult {
    bool fetched = false;  // the server's settings arrived and were merged
    int merged = 0;        // server values stored locally
    int uploaded = 0;      // local values the server lacked, sent in one request
    bool upload_ok = false;
};

// Replaces the session (a trailing "/" of the address is dropped; empty values count as
// absent). When `json_path` is given and the session is active, synchronises that file with
// the server on the calling thread: server values replace local ones, and local values the
// server lacks (nulls excepted) are uploaded; server values are never overwritten.
SyncResult set_session(const std::string& handle_name, const std::string& token,
                       const std::string& api_url,
                       const std::optional<std::filesystem::path>& json_path);

// A copy of the session when it is active.
std::optional<RemoteSession> active_session();

// The combined key of a setting on the server.
std::string combined_key(const std::string& screen_name, const std::string& key);

// The server form of a value: its JSON text with non-ASCII characters as they are, or null.
nlohmann::json value_text(const nlohmann::json& value);
nlohmann::json value_text(const nlohmann::ordered_json& value);

// Sends one change to the server in the background when the session is active. Changes leave
// in the order they were made, so an older value never lands after a newer one.
void mirror_setting(const std::string& screen_name, const std::string& key,
                    const nlohmann::json& value);

// Waits until every change handed to mirror_setting so far has been sent (or has failed).
// False when the time ran out first.
bool wait_for_mirroring(std::chrono::milliseconds timeout);

}  // namespace jorvo::ui_settings
