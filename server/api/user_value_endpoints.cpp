// Values a logged-in client stores on its account: the language and the rating.

#include "api/endpoints.h"
#include "api/json_body.h"

namespace jorvo::server {

// These handlers check the shape of the body and leave the token to the account service, which
// receives it along with the new value. Its outcome decides the answer through outcome_response.
void add_user_value_endpoints(Router& router, ApiServices& services) {
    auto& accounts = services.accounts;

    router.add("PUT", "/api/user/language", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto handle = read.text("handle_name");
        const auto language = read.text("language");
        const auto token = read.text("token");
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(accounts.set_language(handle, token, language));
    });

    router.add("PUT", "/api/user/{}/elo", [&accounts](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        RatingUpdate update;
        // The handle is the {} segment of the path, so this body has no handle_name.
        update.handle_name = request.path_params.at(0);
        update.elo = read.number("elo");
        update.token = read.text("token");
        update.outcome = read.optional_text("outcome");
        update.count_match = read.flag("count_match", false);
        // The update may hold placeholders at this point, such as an elo of 0 for a missing
        // number, so this check has to stay ahead of update_rating.
        if (!read.ok()) return bad_request(read.problem());
        return outcome_response(accounts.update_rating(update));
    });
}

}  // namespace jorvo::server
