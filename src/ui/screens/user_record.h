#pragma once
// The logged-in user as the application keeps it: the server's user object, normalised by the
// login screen. The login token is not part of it.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace jorvo {

struct UserRecord {
    std::string handle_name;
    double elo_rating = 0;  // 0: unrated
    std::string rank;       // the server's rank text, used where the rating is 0
    std::string language;
    std::int64_t id = 0;
    bool is_bot = false;
    // The whole normalised object, fields the client does not read included.
    nlohmann::json fields = nlohmann::json::object();
};

// The login answer's `user` with `elo` renamed to `elo_rating` (0 when absent), `language` set
// to `current_language` when absent, `id` 0 when absent and an empty `password_plain` (kept
// only so that the record has the local user table's shape). A value of the wrong type counts
// as absent.
UserRecord normalise_login_user(const nlohmann::json& user, const std::string& current_language);

}  // namespace jorvo
