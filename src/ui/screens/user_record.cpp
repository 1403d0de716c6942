/*
 * Repairs a copy of the server's user object first and reads the record's typed members from that
 * copy afterwards, so the members and the kept JSON agree.
 */
#include "ui/screens/user_record.h"

namespace jorvo {

UserRecord normalise_login_user(const nlohmann::json& user, const std::string& current_language) {
    nlohmann::json fields = user.is_object() ? user : nlohmann::json::object();
    // Taken by value, because the erase below would destroy a value that was only referred to.
    const nlohmann::json elo = fields.contains("elo") ? fields["elo"] : nlohmann::json();
    fields.erase("elo");
    fields["elo_rating"] = elo.is_number() ? elo : nlohmann::json(0);
    if (!fields.contains("language") || !fields["language"].is_string()) {
        fields["language"] = current_language;
    }
    // A floating-point id such as 7.0 does not count as an integer and becomes 0 too.
    if (!fields.contains("id") || !fields["id"].is_number_integer()) fields["id"] = 0;
    fields["password_plain"] = "";

    UserRecord record;
    record.handle_name = fields.value("handle_name", nlohmann::json("")).is_string()
                             ? fields["handle_name"].get<std::string>()
                             : std::string();
    record.elo_rating = fields["elo_rating"].get<double>();
    if (fields.contains("rank") && fields["rank"].is_string()) {
        record.rank = fields["rank"].get<std::string>();
    }
    record.language = fields["language"].get<std::string>();
    record.id = fields["id"].get<std::int64_t>();
    record.is_bot =
        fields.contains("is_bot") && fields["is_bot"].is_boolean() && fields["is_bot"].get<bool>();
    // The move comes last, since the reads above still need the object.
    record.fields = std::move(fields);
    return record;
}

}  // namespace jorvo
