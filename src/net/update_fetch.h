#pragma once
// Transfers from the release site: https only, redirects included, with the certificate chain
// and host name verified. A separate path from the general HTTP client because everything that
// arrives here may end up being run.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace jorvo::update {

struct FetchOptions {
    std::vector<std::pair<std::string, std::string>> headers;
    std::string user_agent;
    double timeout_s = 5.0;  // connection, and the longest stretch without a byte
    std::string ca_file;     // empty: the system's trust store
};

struct FetchResult {
    bool ok = false;
    std::string body;         // fetch_text only
    std::uint64_t bytes = 0;  // bytes received
    std::string error;
};

// The whole answer as text (at most 1 MiB); a status of 400 or above is a failure.
FetchResult fetch_text(const std::string& url, const FetchOptions& options);

// Streams the answer into `destination` (created private to the user); nothing is left behind
// on failure.
FetchResult download_file(const std::string& url, const std::filesystem::path& destination,
                          const FetchOptions& options);

}  // namespace jorvo::update
