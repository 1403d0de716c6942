/*
 * Reads and writes a user's UI settings at one endpoint, with GET and PUT. Handle and token go
 * along in both cases, as query parameters when reading and in the JSON body when writing.
 */
#include "net/api_ui_settings.h"

#include "net/api_common.h"
#include "net/http_client.h"
#include "net/url_encoding.h"

namespace jorvo::net {

std::optional<nlohmann::json> api_get_ui_settings(const std::string& base_url,
                                                  const std::string& handle_name,
                                                  const std::string& token) {
    const auto path =
        "/api/user-ui-settings?" + form_query({{"handle_name", handle_name}, {"token", token}});
    auto answer = to_api_answer(http_get(api_url(base_url, path), kUiSettingsGetTimeoutS));
    if (!answer.reached || !answer.success()) return std::nullopt;
    auto settings = answer.body.find("settings");
    // An object without keys passes this test, so a caller can tell a user with no stored settings
    // from a failed request.
    if (settings == answer.body.end() || !settings->is_object()) return std::nullopt;
    return *settings;
}

bool api_put_ui_settings(const std::string& base_url, const std::string& handle_name,
                         const std::string& token, const nlohmann::json& settings,
                         double timeout_s) {
    return http_put_json(api_url(base_url, "/api/user-ui-settings"),
                         {{"handle_name", handle_name}, {"token", token}, {"settings", settings}},
                         timeout_s, NonAscii::Keep)
        .ok;
}

}  // namespace jorvo::net
