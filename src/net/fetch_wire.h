#pragma once
// How the fetch helper (jorvo_fetch) is asked for one transfer and how it answers: the request
// as command-line arguments, the answer as three lines on its standard output. The client makes
// its start-up transfers (the server's settings, the version record) through that short-lived
// process, so that curl and the TLS stack they load and set up end with it instead of staying
// in the client for as long as the login window is open.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "net/update_fetch.h"

namespace jorvo::net {

// What the helper is asked: the version record (update::fetch_text, https only) or a request of
// the general HTTP client (what the client asks the game server before login).
struct HelperRequest {
    enum class Kind { Record, Http };
    Kind kind = Kind::Record;
    std::string url;
    update::FetchOptions options;   // Http uses its timeout_s, headers and ca_file
    std::string method = "GET";     // Http only
    bool follow_redirects = false;  // Http only
    bool body_on_stdin = false;     // Http only: the body follows on the helper's standard input
};

// The helper's arguments (without the program), and the request back from them; nullopt for
// arguments it does not know.
std::vector<std::string> helper_arguments(const HelperRequest& request);
std::optional<HelperRequest> parse_helper_arguments(const std::vector<std::string>& arguments);

// The answer. `code` is the update::FetchFailure of a record, the HTTP status of an Http.
struct HelperAnswer {
    bool ok = false;
    long code = 0;
    std::uint64_t bytes = 0;
    std::string error;  // kept to one line
    std::string body;
};

// "answer <0|1> <code> <bytes>", the error, the body in hexadecimal: three lines.
std::string encode_helper_answer(const HelperAnswer& answer);
// Decodes the three lines (without their line ends); nullopt for anything malformed.
std::optional<HelperAnswer> decode_helper_answer(const std::string& status_line,
                                                 const std::string& error_line,
                                                 const std::string& body_line);

// A record's answer as update::fetch_text gives it; nullopt when the code is no FetchFailure.
std::optional<update::FetchResult> record_result(const HelperAnswer& answer);

// The helper's whole work: parses the arguments, reads a body from `body_source` when the
// request has one, makes the transfer, writes the answer to standard output. Returns the exit
// code (0 when an answer was written, 2 for arguments it does not know).
int run_fetch_helper(const std::vector<std::string>& arguments, std::FILE* body_source);

}  // namespace jorvo::net
