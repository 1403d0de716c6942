/*
 * Reader callbacks fill two buffers: stdout lines go into a LineQueue that the calling thread
 * drains while it waits, stderr lines into a Captured that is copied once the process has been
 * stopped. The caller writes the query as one line of JSON and compares the id of each JSON object
 * that comes back. Each way out of the read loop leads through the same shutdown and stderr
 * collection, so a failed or timed-out run also returns its diagnostics.
 */
#include "engine/katago_oneshot.h"

#include <mutex>

#include "engine/child_process.h"
#include "engine/katago_files.h"
#include "engine/line_queue.h"
#include "engine/text_decoding.h"

namespace jorvo {

namespace {

// The mutex guards lines and ended, which the stderr callbacks write and the calling thread reads;
// changed is signalled once ended is set.
struct Captured {
    std::mutex mutex;
    std::vector<std::string> lines;
    bool ended = false;
    std::condition_variable changed;
};

}  // namespace

OneShotOutcome run_analysis_once(const EngineEnvironment& env, const nlohmann::json& query,
                                 std::chrono::milliseconds limit) {
    OneShotOutcome outcome;
    const KataGoPaths paths = katago_paths(env.engine_dir);
    const auto config = _ensure_analysis_config(env.engine_dir, env);
    std::vector<std::string> argv{paths.exe.string(), "analysis", "-config",
                                  config.string(),    "-model",   paths.model.string()};

    // The callbacks hold shared ownership of both buffers, so a callback that outlives this call
    // still has valid memory to write to.
    auto lines = std::make_shared<LineQueue>();
    auto captured = std::make_shared<Captured>();
    ProcessCallbacks callbacks;
    callbacks.on_stdout_line = [lines](std::string_view raw) { lines->push(std::string(raw)); };
    callbacks.on_stdout_end = [lines] { lines->push_end(); };
    callbacks.on_stderr_line = [captured](std::string_view raw) {
        std::lock_guard lock(captured->mutex);
        captured->lines.emplace_back(raw);
    };
    callbacks.on_stderr_end = [captured] {
        {
            std::lock_guard lock(captured->mutex);
            captured->ended = true;
        }
        captured->changed.notify_all();
    };
    auto started =
        ChildProcess::start(ProcessSpec{argv, env.engine_dir, false}, std::move(callbacks));
    if (!started.process) {
        outcome.status = OneShotOutcome::Status::NotStarted;
        outcome.error = started.error;
        return outcome;
    }
    auto& process = *started.process;
    const std::string id = query.value("id", "");
    // An indent of -1 keeps the JSON on one line, so the added newline ends the query; the replace
    // handler substitutes invalid UTF-8 instead of throwing.
    process.write(query.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n");
    process.close_stdin();

    const auto deadline = std::chrono::steady_clock::now() + limit;
    // This status stands unless the loop finds an answer or the end of the process first.
    outcome.status = OneShotOutcome::Status::TimedOut;
    while (std::chrono::steady_clock::now() < deadline) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Waiting in slices of at most 2 seconds lets the loop check that the process still runs
        // even if no end marker arrives; with 500 ms left the slice is 500 ms.
        auto item = lines->pop(std::min(left, std::chrono::milliseconds(2000)));
        if (item.kind == LineQueue::Item::Kind::End) {
            outcome.status = OneShotOutcome::Status::Failed;
            break;
        }
        if (item.kind == LineQueue::Item::Kind::Timeout) {
            if (!process.running()) {
                outcome.status = OneShotOutcome::Status::Failed;
                break;
            }
            continue;
        }
        const std::string text(trim_ascii(decode_utf8_lossy(item.line)));
        if (text.empty()) continue;
        auto response = nlohmann::json::parse(text, nullptr, false);
        // With exceptions off, text that is not JSON comes back as discarded and is skipped like
        // any other unrelated output.
        if (response.is_discarded() || !response.is_object()) continue;
        auto it = response.find("id");
        if (it != response.end() && it->is_string() && it->get<std::string>() == id) {
            outcome.status = OneShotOutcome::Status::Answered;
            outcome.response = std::move(response);
            break;
        }
    }
    process.terminate_and_wait(std::chrono::seconds(5));
    // The stderr pipe closes with the process; what it still held belongs to this run.
    std::unique_lock lock(captured->mutex);
    captured->changed.wait_for(lock, std::chrono::seconds(2), [&] { return captured->ended; });
    // The lock is still held for this copy because the wait above may have run out while the
    // stderr callback can still append.
    outcome.stderr_lines = captured->lines;
    return outcome;
}

}  // namespace jorvo
