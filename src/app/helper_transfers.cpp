/*
 * Runs HTTP transfers in a separate helper process and turns its answers into the result types
 * that callers in this process expect. Both the text fetch and the general request go through
 * run_in_helper, which starts one process per transfer, passes the request as arguments, sends a
 * body over stdin and reads three lines back. No value from it means the helper never started, and
 * the caller then makes the transfer in this process; a helper that started but failed is reported
 * as a failure and not tried again here. The delegate can also hold one request sent ahead of
 * time, whose answer goes to the first equal request.
 */
#include "app/helper_transfers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/child_process.h"
#include "net/fetch_wire.h"
#include "net/http_client.h"

namespace jorvo {

namespace {

using Clock = std::chrono::steady_clock;

// The codes of the answers made here rather than by the helper.
constexpr long NO_ANSWER_IN_TIME = -1;
// Covers a helper that ended early and one whose lines cannot be decoded. Both codes are negative
// so that they cannot be mistaken for an HTTP status.
constexpr long NO_ANSWER = -2;

// The helper's answer; nullopt when it cannot be started. A helper that does not answer within
// `limit_s` is killed, and that is an answer too (a failed one).
std::optional<net::HelperAnswer> run_in_helper(const std::filesystem::path& helper,
                                               const net::HelperRequest& request, double limit_s,
                                               const std::string& body = {}) {
    ProcessSpec spec;
    spec.argv.push_back(helper.string());
    for (auto& argument : net::helper_arguments(request)) spec.argv.push_back(argument);
    spec.discard_stderr = true;
    auto started = ChildProcess::start(spec);
    if (!started.process) return std::nullopt;
    ChildProcess& child = *started.process;
    if (request.body_on_stdin) child.write(body);
    // Closed with or without a body, so a helper that reads its input sees the end of it.
    child.close_stdin();

    net::HelperAnswer failed;
    // One deadline covers all three lines, so a slow first line leaves less time for the others. A
    // negative limit counts as 0 and fractions round up: 1.0004 s becomes 1001 ms.
    const auto deadline =
        Clock::now() +
        std::chrono::milliseconds(static_cast<long>(std::ceil(std::max(limit_s, 0.0) * 1000.0)));
    std::string lines[3];
    for (std::string& line : lines) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Once the deadline has passed the wait is still 1 ms, never zero or negative.
        auto read = child.read_stdout_line(std::max(left, std::chrono::milliseconds(1)));
        if (read.status == ReadLineResult::Status::Timeout) {
            child.kill();
            failed.code = NO_ANSWER_IN_TIME;
            failed.error = "the fetch helper did not answer in time";
            return failed;
        }
        if (read.status == ReadLineResult::Status::End) {
            // The wait is only for the exit status in the error text; without one within a second
            // the text says "unknown".
            const auto exit = child.wait_for_exit(std::chrono::seconds(1));
            failed.code = NO_ANSWER;
            failed.error = "the fetch helper ended without an answer (exit " +
                           (exit ? exit->describe() : std::string("unknown")) + ")";
            return failed;
        }
        line = std::move(read.line);
    }
    // The answer is already complete, so the exit status is ignored.
    child.wait_for_exit(std::chrono::seconds(1));
    if (auto answer = net::decode_helper_answer(lines[0], lines[1], lines[2])) return answer;
    failed.code = NO_ANSWER;
    failed.error = "the fetch helper's answer is malformed";
    return failed;
}

}  // namespace

update::FetchResult fetch_text_in_helper(const std::filesystem::path& helper,
                                         const std::string& url,
                                         const update::FetchOptions& options) {
    net::HelperRequest request;
    request.url = url;
    request.options = options;
    // The helper keeps the deadline itself; a second more covers its own start and end.
    const auto answer = run_in_helper(helper, request, options.deadline_s + 1.0);
    if (!answer) return update::fetch_text(url, options);
    // An answer without a usable record falls through to a failure built here. Only the timeout
    // code becomes Timeout; everything else counts as Network. An answer with code 200 but no
    // record is reported as malformed, while a negative code keeps its own error text.
    if (auto result = net::record_result(*answer)) return std::move(*result);
    update::FetchResult result;
    result.failure = answer->code == NO_ANSWER_IN_TIME ? update::FetchFailure::Timeout
                                                       : update::FetchFailure::Network;
    result.error = answer->code < 0 ? answer->error : "the fetch helper's answer is malformed";
    return result;
}

namespace {

net::HttpResult request_in_helper(const std::filesystem::path& helper, const net::HttpRequest& in) {
    net::HelperRequest request;
    request.kind = net::HelperRequest::Kind::Http;
    request.method = in.method;
    request.url = in.url;
    request.options.timeout_s = in.timeout_s;
    request.options.ca_file = in.ca_file;
    request.follow_redirects = in.follow_redirects;
    for (const auto& header : in.headers)
        request.options.headers.emplace_back(header.name, header.value);
    request.body_on_stdin = !in.body.empty();
    // As with the text fetch, the extra second lets the helper report its own timeout before it is
    // killed here.
    const auto answer = run_in_helper(helper, request, in.timeout_s + 1.0, in.body);
    if (!answer) return net::http_request_in_process(in);
    net::HttpResult result;
    result.ok = answer->ok;
    // The negative codes made here become 0, while a real status such as 404 passes unchanged.
    result.status = std::max(answer->code, 0L);
    // A failed answer's body is dropped; only its status and error are passed on.
    if (answer->ok) result.body = answer->body;
    result.error = answer->error;
    return result;
}

// Every field listed here has to match, including the timeout, and headers must agree in order and
// exact spelling. A request that differs in any of them gets a transfer of its own.
bool same_request(const net::HttpRequest& a, const net::HttpRequest& b) {
    auto same_headers = [](const net::HttpHeaders& x, const net::HttpHeaders& y) {
        return std::equal(x.begin(), x.end(), y.begin(), y.end(), [](const auto& l, const auto& r) {
            return l.name == r.name && l.value == r.value;
        });
    };
    return a.method == b.method && a.url == b.url && same_headers(a.headers, b.headers) &&
           a.body == b.body && a.timeout_s == b.timeout_s &&
           a.follow_redirects == b.follow_redirects && a.ca_file == b.ca_file;
}

// The answer to the early request, taken once.
struct EarlyAnswer {
    net::HttpRequest request;
    // Guards `result`, as requests may come from several threads. `request` is written before the
    // delegate exists and only read afterwards.
    std::mutex mutex;
    std::optional<std::future<net::HttpResult>> result;
};

std::atomic<bool> delegating{false};

}  // namespace

net::HttpRequestDelegate helper_delegate(const std::filesystem::path& helper,
                                         std::optional<net::HttpRequest> early) {
    // Shared, so that copies of the delegate have one early answer between them and it cannot be
    // taken twice.
    auto pending = std::make_shared<EarlyAnswer>();
    if (early) {
        pending->request = *early;
        // A future from std::async waits in its destructor: if no request takes the answer,
        // destroying the last copy of the delegate waits for the early transfer to end.
        pending->result = std::async(std::launch::async, request_in_helper, helper, *early);
    }
    return [helper, pending](const net::HttpRequest& in) {
        std::optional<std::future<net::HttpResult>> result;
        {
            std::lock_guard lock(pending->mutex);
            // The swap leaves `pending` empty, so a second equal request starts its own transfer.
            if (pending->result && same_request(in, pending->request)) result.swap(pending->result);
        }
        // Waiting happens outside the lock, so other requests are not held up while the early one
        // is still running.
        return result ? result->get() : request_in_helper(helper, in);
    };
}

void delegate_transfers_to_helper(const std::filesystem::path& helper,
                                  std::optional<net::HttpRequest> early) {
    net::set_http_request_delegate(helper_delegate(helper, std::move(early)));
    delegating = true;
}

void end_helper_transfers() {
    // The exchange lets only one of several calls remove the delegate, and a delegate installed by
    // other code is left alone when none was set here.
    if (delegating.exchange(false)) net::set_http_request_delegate({});
}

}  // namespace jorvo
