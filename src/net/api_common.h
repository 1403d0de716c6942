#pragma once
// Shared pieces of the game server's HTTP API calls. Every call blocks its thread up to the
// endpoint's time-out, never throws, and treats an error status (400 and above), a transport
// failure or an answer that is not JSON alike: as not reached.

#include <nlohmann/json.hpp>
#include <string>

namespace jorvo::net {

struct HttpResult;

// Time-outs of the endpoints, in seconds.
inline constexpr double kLoginTimeoutS = 10;
inline constexpr double kRegisterTimeoutS = 10;
inline constexpr double kAccountRecoveryTimeoutS = 15;
inline constexpr double kUserValueTimeoutS = 5;
inline constexpr double kTournamentTimeoutS = 8;
inline constexpr double kRecordsTimeoutS = 10;
inline constexpr double kUiSettingsGetTimeoutS = 8;
inline constexpr double kUiSettingsUploadTimeoutS = 15;  // the first-login upload
inline constexpr double kUiSettingsChangeTimeoutS = 8;   // one changed setting

struct ApiAnswer {
    bool reached = false;  // a JSON answer with a status below 400 arrived
    long status = 0;       // 0 when no answer arrived
    nlohmann::json body;   // the parsed answer; null unless reached
    std::string error;     // why it was not reached

    // `success` of an object answer; absent counts as false.
    bool success() const;
    // `message` of an object answer when it is text, else empty.
    std::string message() const;
};

ApiAnswer to_api_answer(const HttpResult& result);

// The base address (one trailing "/" dropped) followed directly by the path.
std::string api_url(const std::string& base_url, const std::string& path);

}  // namespace jorvo::net
