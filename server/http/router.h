#pragma once
// The table of endpoints: method and path pattern to handler. A "{}" segment of a pattern
// matches one path segment, which reaches the handler percent-decoded.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "http/http_types.h"

namespace jorvo::server {

// Handlers run on worker threads, may block (storage, hashing, mail) and report everything
// through the response; an exception escaping one becomes a 500.
using Handler = std::function<ApiResponse(const ApiRequest&)>;

inline constexpr std::size_t kDefaultMaxBody = 1024 * 1024;

// Which workers run a route's handler: the general ones, or the engine's own, which are few and
// slow and must never hold the others up.
enum class Lane { General, Engine };

struct Route {
    std::string method;
    std::string pattern;
    std::size_t max_body = kDefaultMaxBody;
    Handler handler;
    Lane lane = Lane::General;
};

struct RouteMatch {
    const Route* route = nullptr;
    std::vector<std::string> params;
    bool path_known = false;  // some route has this path, for another method
    bool bad_encoding = false;
};

class Router {
  public:
    void add(std::string method, std::string pattern, Handler handler,
             std::size_t max_body = kDefaultMaxBody, Lane lane = Lane::General);

    // `path` is the raw, still encoded path of the request.
    RouteMatch match(const std::string& method, const std::string& path) const;

    const std::vector<Route>& routes() const { return routes_; }

  private:
    std::vector<Route> routes_;
};

}  // namespace jorvo::server
