/*
 * Finds the endpoint for a request by trying the routes in the order they were added and taking
 * the first whose pattern and method both fit. Paths are split at slashes while still encoded and
 * decoded afterwards, so an encoded slash stays inside its parameter. When nothing fits, the
 * result tells whether another method has the path or a parameter was badly encoded. The result
 * points into the route table, so add() must not be called while one is in use.
 */
#include "http/router.h"

#include <string_view>

#include "http/url.h"

namespace jorvo::server {

namespace {

// Empty segments are kept: "/a" gives "" and "a", while "/a/" gives "", "a" and "", so the two do
// not match each other.
std::vector<std::string_view> segments(std::string_view path) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        parts.push_back(path.substr(start, end - start));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return parts;
}

// Fills `params` when the pattern matches; an undecodable parameter sets `bad_encoding`.
bool matches(std::string_view pattern, std::string_view path, std::vector<std::string>& params,
             bool& bad_encoding) {
    const auto want = segments(pattern);
    const auto have = segments(path);
    if (want.size() != have.size()) return false;
    std::vector<std::string> found;
    for (std::size_t i = 0; i < want.size(); ++i) {
        if (want[i] == "{}") {
            auto decoded = percent_decode(have[i], false);
            if (!decoded) {
                bad_encoding = true;
                return false;
            }
            if (decoded->empty()) return false;
            found.push_back(std::move(*decoded));
        } else if (want[i] != have[i]) {
            return false;
        }
    }
    params = std::move(found);
    return true;
}

}  // namespace

void Router::add(std::string method, std::string pattern, Handler handler, std::size_t max_body,
                 Lane lane) {
    routes_.push_back({std::move(method), std::move(pattern), max_body, std::move(handler), lane});
}

RouteMatch Router::match(const std::string& method, const std::string& path) const {
    RouteMatch result;
    for (const auto& route : routes_) {
        std::vector<std::string> params;
        bool bad_encoding = false;
        if (!matches(route.pattern, path, params, bad_encoding)) {
            // Remembered but not final: a later route may still match in full, and that clears the
            // flag.
            result.bad_encoding = result.bad_encoding || bad_encoding;
            continue;
        }
        if (route.method != method) {
            result.path_known = true;
            continue;
        }
        result.route = &route;
        result.params = std::move(params);
        result.bad_encoding = false;
        return result;
    }
    return result;
}

}  // namespace jorvo::server
