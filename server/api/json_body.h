#pragma once
// Reading request bodies and shaping answers. A body that is not a JSON object, a field of the
// wrong type or a missing required field makes the request malformed (status 400); a refusal
// by the rules is status 200 with `success` false.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "accounts/account_service.h"
#include "base/json_nesting.h"
#include "http/http_types.h"

namespace jorvo::server {

inline constexpr int kMaxJsonDepth = JSON_MAX_NESTING;

// The body as a JSON object; nothing when it is not one, is not UTF-8 JSON or nests deeper
// than kMaxJsonDepth.
std::optional<nlohmann::json> parse_json_object(const std::string& body);

// Reads typed fields of one object and remembers the first problem.
class BodyReader {
  public:
    explicit BodyReader(const nlohmann::json& object) : object_(object) {}

    std::string text(const char* key);                          // required string
    std::optional<std::string> optional_text(const char* key);  // string, null or absent
    double number(const char* key);                             // required number
    std::optional<std::int64_t> integer(const char* key);       // required whole number
    bool flag(const char* key, bool fallback);                  // boolean, null or absent
    const nlohmann::json* object(const char* key);              // required object

    bool ok() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }

  private:
    void fail(const char* key, const char* expected);

    const nlohmann::json& object_;
    std::string problem_;
};

ApiResponse bad_request(const std::string& reason);
// Done: `success` true with the outcome's fields (and its message when it has one);
// Refused: `success` false with the message; Failed: status 500.
ApiResponse outcome_response(const Outcome& outcome);

// Local time as ISO 8601 with the zone offset, e.g. 2026-08-12T14:30:00+09:00.
std::string iso_local_time(std::int64_t epoch_seconds);

}  // namespace jorvo::server
