#pragma once
// Plain values for one HTTP exchange, so that endpoint code never sees the networking library.

#include <cstddef>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace jorvo::server {

struct ApiRequest {
    std::string method;                          // upper case, e.g. "POST"
    std::string path;                            // raw path without the query
    std::vector<std::string> path_params;        // decoded segments matched by "{}"
    std::map<std::string, std::string> query;    // decoded query parameters
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    std::string remote_address;

    // The header's value, or empty when absent; `name` in lower case.
    std::string header(const std::string& name) const;
};

struct ApiResponse {
    unsigned status = 200;
    std::string content_type = "application/json";
    std::string body;

    // Compact UTF-8 JSON, non-ASCII kept; invalid UTF-8 in stored text is replaced.
    static ApiResponse json(const nlohmann::json& value, unsigned status = 200);
    // An error status with a small JSON body naming the problem.
    static ApiResponse error(unsigned status, const std::string& reason);
};

}  // namespace jorvo::server
