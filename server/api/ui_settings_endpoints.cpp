// Per-user UI settings: combined keys ("screen/key") to the JSON text of each value.

#include "api/endpoints.h"
#include "api/json_body.h"
#include "http/url.h"
#include "texts/messages.h"

namespace jorvo::server {

namespace {

// This limit is reached long before the per-key limits multiply out: 1000 values of 64 KiB would
// be about 62 MiB, while 4 MiB holds fewer than 64 values of full size.
constexpr std::size_t kMaxUiSettingsBody = 4 * 1024 * 1024;

ApiResponse auth_refusal(AccountService& accounts, const std::string& handle) {
    return ApiResponse::json(
        {{"success", false}, {"message", message(Msg::AuthFailed, accounts.language_of(handle))}});
}

}  // namespace

void add_ui_settings_endpoints(Router& router, ApiServices& services) {
    auto& accounts = services.accounts;
    auto& storage = services.storage;

    router.add("GET", "/api/user-ui-settings", [&accounts, &storage](const ApiRequest& request) {
        auto handle = request.query.find("handle_name");
        auto token = request.query.find("token");
        // Both parameters must be present, but an empty one passes this test and is left to
        // authenticate.
        if (handle == request.query.end() || token == request.query.end()) {
            return bad_request("query handle_name and token are required");
        }
        auto auth = accounts.authenticate(handle->second, token->second);
        if (auth.failed) return ApiResponse::error(500, "internal error");
        if (!auth.user) return auth_refusal(accounts, handle->second);
        auto settings = storage.ui_settings(auth.user->id);
        if (settings.failed) return ApiResponse::error(500, "internal error");
        auto object = nlohmann::json::object();
        for (const auto& [key, value] : *settings.value) {
            // A stored entry without a value is sent as JSON null, so its key still appears in the
            // answer. Text values go out as JSON strings and are not parsed, even when they hold
            // JSON themselves.
            object[key] = value ? nlohmann::json(*value) : nlohmann::json(nullptr);
        }
        return ApiResponse::json({{"success", true}, {"settings", object}});
    });

    router.add(
        "PUT", "/api/user-ui-settings",
        [&accounts, &storage](const ApiRequest& request) {
            auto body = parse_json_object(request.body);
            if (!body) return bad_request("body must be a JSON object");
            BodyReader read(*body);
            const auto handle = read.text("handle_name");
            const auto token = read.text("token");
            // Points into body, so body has to live until the loop below is done.
            const auto* settings = read.object("settings");
            if (!read.ok()) return bad_request(read.problem());

            // All entries are checked and collected before the storage is touched, so one bad
            // entry rejects the whole request and nothing of it is written. Authentication comes
            // after this too, so a malformed request gets its 400 or 413 whatever the token is.
            UiSettingsMap values;
            for (const auto& [key, value] : settings->items()) {
                // The size is in bytes, not characters: a key of 100 Japanese characters at three
                // bytes each in UTF-8 has 300 and is refused.
                if (key.empty() || key.size() > kMaxUiSettingKeyBytes) {
                    return bad_request("setting keys must be 1 to 256 bytes");
                }
                if (value.is_null()) {
                    // Null is kept as an entry without a value, so the storage is handed the key
                    // as well, and the entry counts towards the key limit below.
                    values[key] = std::nullopt;
                } else if (value.is_string()) {
                    if (value.get_ref<const std::string&>().size() > kMaxUiSettingValueBytes) {
                        return ApiResponse::error(413, "setting value too large");
                    }
                    values[key] = value.get<std::string>();
                } else {
                    return bad_request("setting values must be JSON texts or null");
                }
            }
            // Counts only the keys of this request; exactly 1000 still pass.
            if (values.size() > kMaxUiSettingsKeys) {
                return ApiResponse::error(413, "too many settings");
            }
            auto auth = accounts.authenticate(handle, token);
            if (auth.failed) return ApiResponse::error(500, "internal error");
            if (!auth.user) return auth_refusal(accounts, handle);
            // The limit is handed on because a request within it can still be refused by the
            // storage as TooMany. That refusal is status 200 with success false, unlike the 413
            // above.
            switch (storage.put_ui_settings(auth.user->id, values, kMaxUiSettingsKeys)) {
                case UiWriteResult::Stored:
                    return ApiResponse::json({{"success", true}});
                case UiWriteResult::TooMany:
                    return ApiResponse::json(
                        {{"success", false},
                         {"message", message(Msg::SettingsTooLarge, auth.user->language)}});
                case UiWriteResult::Failed:
                    break;
            }
            return ApiResponse::error(500, "internal error");
        },
        kMaxUiSettingsBody);
}

}  // namespace jorvo::server
