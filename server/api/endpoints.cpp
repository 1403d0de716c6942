/*
 * Hands one router and one set of services to the endpoint groups in turn; a group left out of
 * this list gets no routes from here.
 */
#include "api/endpoints.h"

namespace jorvo::server {

void register_endpoints(Router& router, ApiServices& services) {
    add_account_endpoints(router, services);
    add_user_value_endpoints(router, services);
    add_settings_endpoints(router, services);
    add_tournament_endpoints(router, services);
    add_record_endpoints(router, services);
    add_ui_settings_endpoints(router, services);
    add_log_intake_endpoints(router, services);
    add_engine_endpoints(router, services);
}

}  // namespace jorvo::server
