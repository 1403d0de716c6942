/*
 * Turns the result of an HTTP request into an ApiAnswer and joins a base address to an endpoint
 * path. The body is filled in only when the request was ok and JSON arrived; both accessors test
 * types first, so an unexpected shape gives false or an empty text.
 */
#include "net/api_common.h"

#include "net/http_client.h"

namespace jorvo::net {

bool ApiAnswer::success() const {
    if (!body.is_object()) return false;
    auto found = body.find("success");
    return found != body.end() && found->is_boolean() && found->get<bool>();
}

std::string ApiAnswer::message() const {
    if (!body.is_object()) return {};
    auto found = body.find("message");
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ApiAnswer to_api_answer(const HttpResult& result) {
    ApiAnswer answer;
    answer.status = result.status;
    if (!result.ok) {
        answer.error = result.error.empty() ? "request failed" : result.error;
        return answer;
    }
    if (!result.json) {
        answer.error = "the answer is not JSON";
        return answer;
    }
    answer.reached = true;
    answer.body = *result.json;
    return answer;
}

std::string api_url(const std::string& base_url, const std::string& path) {
    // A base of "host/" with the path "/api/x" gives "host/api/x".
    std::string base = base_url;
    if (!base.empty() && base.back() == '/') base.pop_back();
    return base + path;
}

}  // namespace jorvo::net
