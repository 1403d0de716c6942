#pragma once
// Values stored on the logged-in account, fire and forget: the answer is not read and a
// failure leaves the change local. Nothing is sent without a token. The blocking calls belong
// on worker threads (time-out 5 s); the *_in_background forms start one.

#include <functional>
#include <optional>
#include <string>

namespace jorvo::net {

// PUT /api/user/language. True when the request went through (status below 400).
bool api_update_language(const std::string& base_url, const std::string& handle_name,
                         const std::string& language, const std::string& token);

// PUT /api/user/{handle}/elo with the handle percent-encoded ("/" included) in the path.
// `outcome` is "win", "loss", "draw" or none (sent as null).
bool api_update_elo(const std::string& base_url, const std::string& handle_name, double elo,
                    const std::string& token, const std::optional<std::string>& outcome,
                    bool count_match);

// The same on a new detached thread; `done` (optional) is called there with the result.
void api_update_language_in_background(std::string base_url, std::string handle_name,
                                       std::string language, std::string token,
                                       std::function<void(bool)> done = {});
void api_update_elo_in_background(std::string base_url, std::string handle_name, double elo,
                                  std::string token, std::optional<std::string> outcome,
                                  bool count_match, std::function<void(bool)> done = {});

}  // namespace jorvo::net
