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
    // The whole transfer, redirects included: a site that trickles bytes cannot hold it longer.
    double deadline_s = 5.0;
    std::uint64_t max_bytes = 0;  // downloads: more than this is refused (0: no limit)
    std::string ca_file;          // empty: the system's trust store
};

enum class FetchFailure {
    None,
    Refused,   // not an https address
    Network,   // connection, TLS verification, broken transfer
    Status,    // an HTTP error status
    Timeout,   // the deadline passed, or the site stalled
    TooLarge,  // more bytes than allowed
    Disk,      // the download cannot be written
};

struct FetchResult {
    bool ok = false;
    std::string body;         // fetch_text only
    std::uint64_t bytes = 0;  // bytes received
    FetchFailure failure = FetchFailure::None;
    std::string error;  // the technical detail, for the log
};

// The whole answer as text (at most 1 MiB); a status of 400 or above is a failure.
FetchResult fetch_text(const std::string& url, const FetchOptions& options);

// Streams the answer into `destination` (created private to the user); nothing is left behind
// on failure.
FetchResult download_file(const std::string& url, const std::filesystem::path& destination,
                          const FetchOptions& options);

}  // namespace jorvo::update
