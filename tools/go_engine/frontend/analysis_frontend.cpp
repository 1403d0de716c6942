/*
 * Reads queries line by line on the calling thread and has a pool of worker threads answer them,
 * each with its own back end. Tasks travel through one queue under queue_mutex_, from which
 * workers take the most urgent, so answers can come out in a different order from the queries.
 * Every response goes through write, whose separate mutex keeps output lines whole. When input
 * ends, the workers finish what is still queued before run joins them and returns.
 */
#include "analysis_frontend.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <ostream>
#include <thread>

namespace jorvo::go_engine {

namespace {

using nlohmann::json;

std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return s;
}

}  // namespace

AnalysisFrontend::AnalysisFrontend(EngineSetup& setup, AnalysisBackendFactory make_backend)
    : setup_(setup), make_backend_(std::move(make_backend)) {
    const EngineConfig& config = *setup.config;
    // Larger settings are accepted but capped: 64 in the config starts 16 workers.
    threads_ = std::min(config.get_int("numAnalysisThreads", 1, 16384), 16);
    const std::string view = upper(config.string_or("reportAnalysisWinratesAs", "SIDETOMOVE"));
    if (view == "BLACK") {
        perspective_ = Perspective::Black;
    } else if (view == "WHITE") {
        perspective_ = Perspective::White;
    } else if (view != "SIDETOMOVE") {
        throw ConfigAbort("Could not parse '" + view +
                          "' as a player for key 'reportAnalysisWinratesAs' in config file " +
                          config.file_name());
    }
    // maxVisits wins when both keys are present; a playout limit alone is used as the visit limit.
    if (config.contains("maxVisits")) {
        defaults_.max_visits = config.get_int("maxVisits", 1, 1 << 30);
    } else if (config.contains("maxPlayouts")) {
        defaults_.max_visits = config.get_int("maxPlayouts", 1, 1 << 30);
    }
    if (config.contains("maxTime")) {
        double t = config.get_double("maxTime", 0, 1e20);
        // A maxTime of 0 leaves the default time limit as it was.
        if (t > 0) defaults_.max_time = t;
    }
    defaults_.warn_unused_fields = config.bool_or("warnUnusedFields", true);
    log_requests_ = config.bool_or("logAllRequests", false);
    log_responses_ = config.bool_or("logAllResponses", false);
    log_errors_ = config.bool_or("logErrorsAndWarnings", true);
}

void AnalysisFrontend::write(const json& message) {
    // The replace handler substitutes invalid UTF-8, where the default one would throw, so a stray
    // byte echoed from a query can't end the thread that writes it.
    const std::string line = message.dump(-1, ' ', false, json::error_handler_t::replace);
    {
        // Held for the output alone; the log below has its own lock.
        std::lock_guard lock(out_mutex_);
        *out_ << line << '\n' << std::flush;
    }
    const bool problem = message.contains("error") || message.contains("warning");
    if (log_responses_ || (problem && log_errors_)) setup_.log.write(line);
}

// Reaches only tasks still waiting: one that a worker has already taken runs on and is answered as
// usual. Without a list of turns, every waiting task with this id is dropped.
void AnalysisFrontend::terminate(const std::string& id,
                                 const std::optional<std::vector<int>>& turns) {
    std::vector<AnalysisTask> dropped;
    {
        std::lock_guard lock(queue_mutex_);
        auto matches = [&](const AnalysisTask& t) {
            return t.id == id && (!turns || std::find(turns->begin(), turns->end(),
                                                      t.turn_number) != turns->end());
        };
        for (auto it = queue_.begin(); it != queue_.end();) {
            if (matches(*it)) {
                dropped.push_back(std::move(*it));
                it = queue_.erase(it);
            } else {
                ++it;
            }
        }
    }
    queue_changed_.notify_all();
    // Answered after the queue lock is released, so a slow reader of the output doesn't hold up
    // the workers.
    for (const auto& task : dropped) write(no_results_response(task));
}

void AnalysisFrontend::worker_loop() {
    // Built inside the thread, so no two workers share a back end.
    std::unique_ptr<AnalysisBackend> worker = make_backend_(perspective_);
    for (;;) {
        AnalysisTask task;
        {
            std::unique_lock lock(queue_mutex_);
            queue_changed_.wait(lock, [this] { return !queue_.empty() || input_ended_; });
            // Waking to an empty queue means input has ended. Testing the queue rather than the
            // flag lets the remaining tasks be finished first.
            if (queue_.empty()) return;
            // Highest priority first, then the earliest arrival: with priorities 0, 5, 5 and
            // sequences 1, 2, 3, the task with sequence 2 is taken.
            auto best = std::min_element(queue_.begin(), queue_.end(),
                                         [](const AnalysisTask& a, const AnalysisTask& b) {
                                             if (a.priority != b.priority) {
                                                 return a.priority > b.priority;
                                             }
                                             return a.sequence < b.sequence;
                                         });
            task = std::move(*best);
            queue_.erase(best);
            ++busy_;
        }
        // Runs without the queue lock, so other workers can take tasks and the reader can add or
        // drop them meanwhile.
        write(worker->run(task));
        {
            std::lock_guard lock(queue_mutex_);
            --busy_;
        }
        queue_changed_.notify_all();
    }
}

int AnalysisFrontend::run(std::istream& in, std::ostream& out) {
    // Must be set before the workers start, as write goes through this pointer.
    out_ = &out;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads_; ++i) workers.emplace_back([this] { worker_loop(); });
    setup_.log.warn("Started, ready to begin handling requests");

    std::string line;
    while (std::getline(in, line)) {
        // Input with Windows line endings leaves a carriage return behind.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (log_requests_) setup_.log.write(line);
        ParsedQuery query = parse_query(line, defaults_);
        // Written before the tasks are queued, so a query's own messages precede its results.
        for (const auto& message : query.messages) write(message);
        switch (query.action) {
            case ParsedQuery::Action::Analyze: {
                {
                    std::lock_guard lock(queue_mutex_);
                    for (auto& task : query.tasks) {
                        task.sequence = next_sequence_++;
                        queue_.push_back(std::move(task));
                    }
                }
                queue_changed_.notify_all();
                break;
            }
            case ParsedQuery::Action::QueryVersion: {
                json answer = query.echo;
                answer["version"] = std::string(kAdapterVersion);
                answer["git_hash"] = "<omitted>";
                write(answer);
                break;
            }
            case ParsedQuery::Action::ClearCache:
                write(query.echo);
                break;
            case ParsedQuery::Action::Terminate:
                terminate(query.terminate_id, query.terminate_turns);
                write(query.echo);
                break;
            case ParsedQuery::Action::TerminateAll: {
                std::deque<AnalysisTask> dropped;
                {
                    std::lock_guard lock(queue_mutex_);
                    // The swap empties the queue in one step under the lock; the dropped tasks are
                    // then answered outside it, ahead of the echo.
                    dropped.swap(queue_);
                }
                for (const auto& task : dropped) write(no_results_response(task));
                write(query.echo);
                break;
            }
            case ParsedQuery::Action::None:
                break;
        }
    }
    {
        std::lock_guard lock(queue_mutex_);
        // Tasks cleared here get no response. Clearing and raising the flag under one lock means
        // that no worker sees the one without the other.
        if (setup_.command_line.quit_without_waiting) queue_.clear();
        input_ended_ = true;
    }
    queue_changed_.notify_all();
    // The workers use the caller's output stream and this object's members, so they must be done
    // before run returns.
    for (auto& worker : workers) worker.join();
    return 0;
}

}  // namespace jorvo::go_engine
