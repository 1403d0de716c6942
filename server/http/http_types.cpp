/*
 * Looks up request headers and builds JSON responses; error answers go through the same serializer
 * as successful ones, so text that is not valid UTF-8 makes neither of them throw.
 */
#include "http/http_types.h"

namespace jorvo::server {

std::string ApiRequest::header(const std::string& name) const {
    auto found = headers.find(name);
    return found == headers.end() ? std::string() : found->second;
}

ApiResponse ApiResponse::json(const nlohmann::json& value, unsigned status) {
    ApiResponse response;
    response.status = status;
    response.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return response;
}

ApiResponse ApiResponse::error(unsigned status, const std::string& reason) {
    return json({{"success", false}, {"error", reason}}, status);
}

}  // namespace jorvo::server
