// Diagnostic logs from clients: line batches and whole log files. The client sends no token, so
// each address has an hourly allowance instead; past it the answer is 429, which the client's
// log shipper takes as a failure and tries again later.

#include "api/endpoints.h"
#include "api/json_body.h"

namespace jorvo::server {

namespace {

constexpr std::size_t kMaxBatchBody = 4 * 1024 * 1024;

ApiResponse over_allowance() {
    return ApiResponse::error(429, "too many requests");
}

}  // namespace

// Both routes ask for admission with the address and the body size before looking at the content,
// so malformed uploads go through the allowance as well. The handle must then yield a folder name
// before anything is handed to the log store.
void add_log_intake_endpoints(Router& router, ApiServices& services) {
    auto& logs = services.client_logs;

    router.add(
        "POST", "/debug/log",
        [&logs](const ApiRequest& request) {
            if (!logs.admit(request.remote_address, request.body.size())) return over_allowance();
            auto body = parse_json_object(request.body);
            if (!body) return bad_request("body must be a JSON object");
            BodyReader read(*body);
            const auto handle = read.text("handle");
            // An absent or null version is stored as an empty one; a version of another type is
            // still a 400.
            const auto version = read.optional_text("version").value_or("");
            if (!read.ok()) return bad_request(read.problem());
            auto found = body->find("lines");
            if (found == body->end() || !found->is_array()) {
                return bad_request("field lines must be an array of strings");
            }
            // Checked before the lines are copied; a batch of exactly kMaxBatchLines passes.
            if (found->size() > kMaxBatchLines) return ApiResponse::error(413, "too many lines");
            // Lines are gathered first and appended in one call, so a non-string element anywhere
            // refuses the batch with none of it written.
            std::vector<std::string> lines;
            for (const auto& line : *found) {
                if (!line.is_string())
                    return bad_request("field lines must be an array of strings");
                lines.push_back(line.get<std::string>());
            }
            if (!folder_name_for_handle(handle)) return bad_request("bad handle");
            if (!logs.append_batch(handle, version, lines)) {
                return ApiResponse::error(500, "internal error");
            }
            return ApiResponse::json({{"success", true}});
        },
        kMaxBatchBody);

    // The body here is the file itself, not JSON, so the handle and the label travel in headers.
    // Both are checked before the store sees them, and the body is passed on unchanged.
    router.add(
        "POST", "/client-log",
        [&logs](const ApiRequest& request) {
            if (!logs.admit(request.remote_address, request.body.size())) return over_allowance();
            const auto handle = request.header("x-jorvo-handle");
            const auto label = request.header("x-jorvo-logfile");
            if (!folder_name_for_handle(handle)) return bad_request("bad X-Jorvo-Handle");
            if (!is_allowed_log_label(label)) return bad_request("bad X-Jorvo-Logfile");
            if (!logs.store_file(handle, label, request.body)) {
                return ApiResponse::error(500, "internal error");
            }
            return ApiResponse::json({{"success", true}});
        },
        kMaxUploadedLogBytes);
}

}  // namespace jorvo::server
