/*
 * Fetches the settings with one GET and judges the answer by its shape alone, without looking for
 * a `success` flag.
 */
#include "net/api_settings.h"

#include "net/api_common.h"
#include "net/http_client.h"

namespace jorvo::net {

std::optional<nlohmann::json> api_fetch_settings(const std::string& base_url) {
    auto answer = to_api_answer(http_get(api_url(base_url, "/api/settings"), kSettingsTimeoutS));
    if (!answer.reached || !answer.body.is_object()) return std::nullopt;
    return answer.body;
}

}  // namespace jorvo::net
