// Game records, readable by the players of each game.

#include "api/endpoints.h"
#include "api/json_body.h"
#include "texts/messages.h"

namespace jorvo::server {

namespace {

// The answer when the token does not belong to the handle, or nothing when it does.
std::optional<ApiResponse> refuse_unless_owner(AccountService& accounts, const std::string& handle,
                                               const std::string& token,
                                               std::optional<UserRecord>& user) {
    // A storage failure is tested before the missing user, so that an outage is answered with
    // status 500 and not as a wrong token.
    auto auth = accounts.authenticate(handle, token);
    if (auth.failed) return ApiResponse::error(500, "internal error");
    if (!auth.user) {
        // No user was authenticated here, so the language of the message is looked up by the
        // handle the client sent.
        return ApiResponse::json(
            {{"success", false},
             {"message", message(Msg::AuthFailed, accounts.language_of(handle))}});
    }
    // Filled only on the path that returns nothing, so a caller may dereference the user once it
    // has seen no refusal.
    user = std::move(auth.user);
    return std::nullopt;
}

}  // namespace

void add_record_endpoints(Router& router, ApiServices& services) {
    auto& accounts = services.accounts;
    auto& storage = services.storage;

    router.add("POST", "/api/kifu/list", [&accounts, &storage](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto token = read.text("token");
        const auto handle = read.text("handle_name");
        if (!read.ok()) return bad_request(read.problem());
        std::optional<UserRecord> user;
        if (auto refusal = refuse_unless_owner(accounts, handle, token, user)) return *refusal;

        // The authenticated account's own name is used for the query, not the text from the
        // request. At most kMaxListedRecords entries are asked for, and the value is read only
        // after the failure check.
        auto records = storage.records_of(user->handle_name, kMaxListedRecords);
        if (records.failed) return ApiResponse::error(500, "internal error");
        auto list = nlohmann::json::array();
        // The list carries no game text; a client takes a game_id from here and fetches the SGF
        // through the route below. With no records the answer is still a success, with an empty
        // array.
        for (const auto& record : *records.value) {
            list.push_back({{"game_id", record.id},
                            {"recorded_at", iso_local_time(record.recorded_at)},
                            {"black_name", record.black_name},
                            {"white_name", record.white_name},
                            {"result", record.result},
                            {"kind", record.kind}});
        }
        return ApiResponse::json({{"success", true}, {"records", list}});
    });

    router.add("POST", "/api/kifu/sgf", [&accounts, &storage](const ApiRequest& request) {
        auto body = parse_json_object(request.body);
        if (!body) return bad_request("body must be a JSON object");
        BodyReader read(*body);
        const auto token = read.text("token");
        const auto handle = read.text("handle_name");
        const auto game_id = read.integer("game_id");
        // This check also guards the dereference of game_id further down: integer() returns
        // nothing only after recording a problem, so past this line the id has a value.
        if (!read.ok()) return bad_request(read.problem());
        std::optional<UserRecord> user;
        if (auto refusal = refuse_unless_owner(accounts, handle, token, user)) return *refusal;

        // Built once and returned for a negative id, a missing record and a game of other players,
        // so the three answers can't drift apart. It needs the user's language, hence its place
        // after the authentication.
        const auto not_found = ApiResponse::json(
            {{"success", false}, {"message", message(Msg::RecordNotFound, user->language)}});
        // Negative ids are answered without asking the storage.
        if (*game_id < 0) return not_found;
        auto record = storage.record(*game_id);
        if (record.failed) return ApiResponse::error(500, "internal error");
        // Someone else's game reads exactly like a missing one.
        if (!record.value || (record.value->black_name != user->handle_name &&
                              record.value->white_name != user->handle_name)) {
            return not_found;
        }
        return ApiResponse::json(
            {{"success", true}, {"game_id", record.value->id}, {"sgf", record.value->sgf}});
    });
}

}  // namespace jorvo::server
