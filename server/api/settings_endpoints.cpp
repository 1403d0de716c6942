// The administrator's settings, served to every client as they stand.

#include "api/endpoints.h"

namespace jorvo::server {

void add_settings_endpoints(Router& router, ApiServices& services) {
    auto& settings = services.public_settings;
    router.add("GET", "/api/settings",
               [&settings](const ApiRequest&) { return ApiResponse::json(settings.current()); });
}

}  // namespace jorvo::server
