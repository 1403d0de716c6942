/*
 * Turns request bodies into typed values, and results into HTTP answers. A handler parses the
 * body, pulls its fields through one BodyReader and then asks once whether that went well: a bad
 * field yields a placeholder and records a problem instead of stopping the handler. The values
 * read mean nothing until that check has passed.
 */
#include "api/json_body.h"

#include <ctime>

#include "base/json_nesting.h"

namespace jorvo::server {

std::optional<nlohmann::json> parse_json_object(const std::string& body) {
    return parse_bounded_object(body, kMaxJsonDepth);
}

void BodyReader::fail(const char* key, const char* expected) {
    // The first problem stays, so the client is told about the earliest bad field in the order the
    // handler reads them.
    if (problem_.empty()) problem_ = std::string("field ") + key + " must be " + expected;
}

std::string BodyReader::text(const char* key) {
    auto found = object_.find(key);
    if (found == object_.end() || !found->is_string()) {
        fail(key, "a string");
        return {};
    }
    return found->get<std::string>();
}

std::optional<std::string> BodyReader::optional_text(const char* key) {
    auto found = object_.find(key);
    // An absent field and an explicit null are the same to callers, and neither counts as a
    // problem.
    if (found == object_.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        fail(key, "a string or null");
        return std::nullopt;
    }
    return found->get<std::string>();
}

double BodyReader::number(const char* key) {
    auto found = object_.find(key);
    if (found == object_.end() || !found->is_number()) {
        fail(key, "a number");
        // The 0 is only a placeholder; a real 0 in the body gives the same value, so callers tell
        // them apart with ok().
        return 0;
    }
    return found->get<double>();
}

std::optional<std::int64_t> BodyReader::integer(const char* key) {
    auto found = object_.find(key);
    if (found != object_.end() && found->is_number_integer()) return found->get<std::int64_t>();
    if (found != object_.end() && found->is_number_float()) {
        const double value = found->get<double>();
        // A float passes when dropping its fraction changes nothing: 3.0 gives 3, while 3.5
        // becomes 3, differs and is reported.
        if (value == static_cast<double>(static_cast<std::int64_t>(value))) {
            return static_cast<std::int64_t>(value);
        }
    }
    fail(key, "a whole number");
    return std::nullopt;
}

bool BodyReader::flag(const char* key, bool fallback) {
    auto found = object_.find(key);
    if (found == object_.end() || found->is_null()) return fallback;
    if (!found->is_boolean()) {
        fail(key, "a boolean");
        return fallback;
    }
    return found->get<bool>();
}

const nlohmann::json* BodyReader::object(const char* key) {
    auto found = object_.find(key);
    if (found == object_.end() || !found->is_object()) {
        fail(key, "an object");
        return nullptr;
    }
    // Points into the parsed body, which the caller must keep alive while using it.
    return &*found;
}

ApiResponse bad_request(const std::string& reason) {
    return ApiResponse::error(400, reason);
}

ApiResponse outcome_response(const Outcome& outcome) {
    switch (outcome.kind) {
        case Outcome::Kind::Done: {
            // A copy, since the outcome is const. The two assignments below replace fields of the
            // same name.
            auto answer = outcome.fields;
            answer["success"] = true;
            if (!outcome.message.empty()) answer["message"] = outcome.message;
            return ApiResponse::json(answer);
        }
        case Outcome::Kind::Refused:
            return ApiResponse::json({{"success", false}, {"message", outcome.message}});
        case Outcome::Kind::Failed:
            break;
    }
    // Reached for Failed; the outcome's message is not passed on to the client.
    return ApiResponse::error(500, "internal error");
}

std::string iso_local_time(std::int64_t epoch_seconds) {
    const auto time = static_cast<std::time_t>(epoch_seconds);
    std::tm parts{};
    localtime_r(&time, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &parts);
    std::string iso(text);
    // strftime writes +0900; ISO 8601 with a colon reads better in every client.
    if (iso.size() < 5) return iso;
    // The colon goes before the last two characters, so +0900 becomes +09:00.
    return iso.substr(0, iso.size() - 2) + ":" + iso.substr(iso.size() - 2);
}

}  // namespace jorvo::server
