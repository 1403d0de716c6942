/*
 * Sends diagnostic log data in two forms, a batch of lines as JSON or a whole file as raw bytes,
 * and reduces each outcome to the `ok` flag of the request.
 */
#include "net/api_logs.h"

#include "net/api_common.h"
#include "net/http_client.h"

namespace jorvo::net {

bool api_send_log_batch(const std::string& base_url, const std::string& handle,
                        const std::string& version, const std::vector<std::string>& lines) {
    return http_post_json(api_url(base_url, "/debug/log"),
                          {{"handle", handle}, {"version", version}, {"lines", lines}},
                          kLogBatchTimeoutS)
        .ok;
}

bool api_upload_log_file(const std::string& base_url, const std::string& handle,
                         const std::string& label, std::string bytes) {
    // The bytes are the whole request body, so the handle and the label have to travel as headers.
    return http_post_bytes(api_url(base_url, "/client-log"), std::move(bytes),
                           {{"Content-Type", "application/octet-stream"},
                            {"X-Jorvo-Handle", handle},
                            {"X-Jorvo-Logfile", label}},
                           kLogFileTimeoutS)
        .ok;
}

}  // namespace jorvo::net
