#include "store/ui_settings_remote.h"

#include "base/log.h"
#include "net/http_client.h"
#include "net/url_encoding.h"

namespace jorvo::ui_settings {

namespace {

constexpr const char* ENDPOINT = "/api/user-ui-settings";

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

}  // namespace

std::optional<nlohmann::json> fetch_remote_settings(const RemoteSession& session) {
    const std::string url =
        session.api_url + ENDPOINT + "?" +
        net::form_query({{"handle_name", session.handle_name}, {"token", session.token}});
    const net::HttpResult answer = net::http_get(url, FETCH_TIMEOUT_S);
    if (!answer.ok || !answer.json) {
        log()->debug("UI settings fetch failed: {}",
                     answer.ok ? "answer is not JSON" : answer.error);
        return std::nullopt;
    }
    const nlohmann::json& body = *answer.json;
    if (!body.is_object()) return std::nullopt;
    const auto success = body.find("success");
    const auto settings = body.find("settings");
    if (success == body.end() || *success != true || settings == body.end() ||
        !settings->is_object()) {
        log()->debug("UI settings fetch refused by the server");
        return std::nullopt;
    }
    return *settings;
}

bool put_remote_settings(const RemoteSession& session, const nlohmann::json& settings,
                         double timeout_s) {
    const nlohmann::json body = {
        {"handle_name", session.handle_name}, {"token", session.token}, {"settings", settings}};
    const net::HttpResult answer =
        net::http_put_json(session.api_url + ENDPOINT, body, timeout_s, net::NonAscii::Keep);
    if (!answer.ok) log()->debug("UI settings upload failed: {}", answer.error);
    return answer.ok;
}

}  // namespace jorvo::ui_settings
