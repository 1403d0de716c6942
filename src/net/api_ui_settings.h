#pragma once
// Per-user UI settings on the server (token required): combined keys "screen/key" to the JSON
// text of each value, or null. Non-ASCII characters travel unescaped in these requests.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace jorvo::net {

// GET /api/user-ui-settings?handle_name=…&token=… (form-encoded, 8 s; the UI thread waits at
// login). The `settings` object; nothing unless the answer is an object with `success` true
// and `settings` an object.
std::optional<nlohmann::json> api_get_ui_settings(const std::string& base_url,
                                                  const std::string& handle_name,
                                                  const std::string& token);

// PUT /api/user-ui-settings with `settings` as given. Time-out kUiSettingsUploadTimeoutS for
// the first-login upload, kUiSettingsChangeTimeoutS for one change (on a worker thread). True
// when the request went through; the answer is not read.
bool api_put_ui_settings(const std::string& base_url, const std::string& handle_name,
                         const std::string& token, const nlohmann::json& settings,
                         double timeout_s);

}  // namespace jorvo::net
