#pragma once
// Diagnostic log intake (no token): batches of formatted lines from the log shipping thread
// (5 s) and whole log files uploaded at start-up on a worker thread (10 s). The answers are
// not read; the result says whether the request went through (status below 400).

#include <string>
#include <vector>

namespace jorvo::net {

// POST /debug/log with `handle` ("anon" when nobody is logged in), `version` and `lines`
// (at most 1000, oldest first).
bool api_send_log_batch(const std::string& base_url, const std::string& handle,
                        const std::string& version, const std::vector<std::string>& lines);

// POST /client-log: the file's bytes as application/octet-stream with X-Jorvo-Handle
// ("anonymous" when nobody is logged in) and X-Jorvo-Logfile (the file's label).
bool api_upload_log_file(const std::string& base_url, const std::string& handle,
                         const std::string& label, std::string bytes);

}  // namespace jorvo::net
