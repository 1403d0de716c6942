/*
 * Sends single account values to the server as PUT requests and reports whether they went through.
 * Each blocking call checks the token, builds a JSON body and returns the `ok` flag of the HTTP
 * helper; the background forms run those same calls on another thread and pass the result to
 * `done`. No state is kept between calls.
 */
#include "net/api_user_values.h"

#include "base/background_work.h"
#include "net/api_common.h"
#include "net/http_client.h"
#include "net/url_encoding.h"

namespace jorvo::net {

bool api_update_language(const std::string& base_url, const std::string& handle_name,
                         const std::string& language, const std::string& token) {
    if (token.empty()) return false;
    return http_put_json(api_url(base_url, "/api/user/language"),
                         {{"handle_name", handle_name}, {"language", language}, {"token", token}},
                         kUserValueTimeoutS)
        .ok;
}

bool api_update_elo(const std::string& base_url, const std::string& handle_name, double elo,
                    const std::string& token, const std::optional<std::string>& outcome,
                    bool count_match) {
    if (token.empty()) return false;
    const auto path = "/api/user/" + encode_path_segment(handle_name) + "/elo";
    // A null `outcome` is written out rather than left out, so the body has the same four keys
    // with or without a result.
    nlohmann::json body = {{"elo", elo},
                           {"token", token},
                           {"outcome", outcome ? nlohmann::json(*outcome) : nlohmann::json()},
                           {"count_match", count_match}};
    return http_put_json(api_url(base_url, path), body, kUserValueTimeoutS).ok;
}

void api_update_language_in_background(std::string base_url, std::string handle_name,
                                       std::string language, std::string token,
                                       std::function<void(bool)> done) {
    // `[=]` copies the strings into the task, since the caller's arguments are gone by the time it
    // runs. An empty `done` is skipped.
    run_in_background([=, done = std::move(done)] {
        const bool ok = api_update_language(base_url, handle_name, language, token);
        if (done) done(ok);
    });
}

void api_update_elo_in_background(std::string base_url, std::string handle_name, double elo,
                                  std::string token, std::optional<std::string> outcome,
                                  bool count_match, std::function<void(bool)> done) {
    run_in_background([=, done = std::move(done)] {
        const bool ok = api_update_elo(base_url, handle_name, elo, token, outcome, count_match);
        if (done) done(ok);
    });
}

}  // namespace jorvo::net
