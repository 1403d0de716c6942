/*
 * Keeps the local settings cache and the server's copy for the logged-in user in step. set_session
 * stores the session and, given a file, fetches the server's values, merges them over the cache
 * and uploads what the server lacks. After that, mirror_setting queues single changes for a
 * background sender, and wait_for_mirroring waits for that to finish. Session, queue and cache
 * have separate locks, and the code here holds none of them during a request.
 */
#include "store/ui_settings_session.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>

#include "base/background_work.h"
#include "base/log.h"
#include "store/ui_settings_file.h"

namespace jorvo::ui_settings {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

// The session is copied in and out under the lock, so a new login does not alter a request already
// under way.
struct SessionState {
    std::recursive_mutex lock;
    RemoteSession session;
};

// Never destroyed: a detached mirroring thread may still read it while the process exits.
SessionState& session_state() {
    static auto* state = new SessionState();
    return *state;
}

// Carries its own session: a change queued before a switch of user still goes out under the user
// who made it.
struct MirrorJob {
    RemoteSession session;
    nlohmann::json settings;
};

// One sender drains the queue in order and ends when it is empty; the next change starts a
// new one.
struct MirrorQueue {
    std::mutex lock;
    std::condition_variable idle;
    std::deque<MirrorJob> jobs;
    // True while a sender is responsible for the queue; read and written only under the lock.
    bool sending = false;
};

MirrorQueue& mirror_queue() {
    static auto* queue = new MirrorQueue();
    return *queue;
}

void drain_mirror_queue() {
    MirrorQueue& queue = mirror_queue();
    for (;;) {
        MirrorJob job;
        {
            std::lock_guard guard(queue.lock);
            if (queue.jobs.empty()) {
                // Finding the queue empty and clearing the flag happen under one lock. A change
                // queued before this is seen by the loop, and one queued after it finds the flag
                // false and starts a new sender.
                queue.sending = false;
                queue.idle.notify_all();
                return;
            }
            job = std::move(queue.jobs.front());
            queue.jobs.pop_front();
        }
        // Sent with the lock released, so mirror_setting never waits for the network. The result
        // is not used: a failed change is not queued again.
        put_remote_settings(job.session, job.settings, SINGLE_CHANGE_TIMEOUT_S);
    }
}

std::string strip_trailing_slash(std::string url) {
    // Removes a single slash: "base/" becomes "base", but "base//" becomes "base/".
    if (url.ends_with('/')) url.pop_back();
    return url;
}

// Parses a server value text; a text that is not JSON is the value itself.
nlohmann::ordered_json parse_value_text(const nlohmann::json& text) {
    // Null and other non-string values are taken as they are. Among strings, the text 5 becomes a
    // number and the text dark stays text.
    if (!text.is_string()) return nlohmann::ordered_json(text);
    auto parsed = nlohmann::ordered_json::parse(text.get<std::string>(), nullptr, false);
    if (parsed.is_discarded()) return text.get<std::string>();
    return parsed;
}

// Step 2 of the login synchronisation: server values replace local ones. Returns the combined
// keys the server holds and the number merged.
std::set<std::string> merge_server_values(const fs::path& json_path,
                                          const nlohmann::json& server_settings, int& merged) {
    std::set<std::string> known;
    nlohmann::ordered_json& local = cached_settings(json_path);
    for (const auto& [combined, text] : server_settings.items()) {
        // Splits at the first slash, so a key may contain more: "board/a/b" is screen "board" with
        // key "a/b".
        const auto slash = combined.find('/');
        if (slash == std::string::npos) continue;
        const std::string screen = combined.substr(0, slash);
        const std::string key = combined.substr(slash + 1);
        if (screen.empty() || key.empty()) continue;
        // Recorded even when the server's value is null, so that the key is not uploaded again as
        // missing.
        known.insert(combined);
        screen_object(local, screen)[key] = parse_value_text(text);
        ++merged;
    }
    write_cached_settings(json_path);
    return known;
}

// Step 3: every local non-null value whose combined key the server did not list.
nlohmann::json values_server_lacks(const fs::path& json_path, const std::set<std::string>& known) {
    nlohmann::json upload = nlohmann::json::object();
    // If the server lists nothing and the screen "board" holds size 19 and a null theme, only
    // "board/size" is uploaded, with the text 19.
    for (const auto& [screen, entries] : cached_settings(json_path).items()) {
        if (!entries.is_object()) continue;
        for (const auto& [key, value] : entries.items()) {
            const std::string combined = combined_key(screen, key);
            if (value.is_null() || known.contains(combined)) continue;
            upload[combined] = value_text(value);
        }
    }
    return upload;
}

SyncResult synchronise(const RemoteSession& session, const fs::path& json_path) {
    SyncResult result;
    const auto server_settings = fetch_remote_settings(session);
    // Must stop here: without the server's keys every local value would look missing and be
    // uploaded over what the server holds.
    if (!server_settings) return result;
    result.fetched = true;
    nlohmann::json upload;
    {
        // One hold of the lock covers both the merge and the collection, so the upload is worked
        // out from exactly the merged state.
        std::lock_guard guard(ui_settings_lock());
        const auto known = merge_server_values(json_path, *server_settings, result.merged);
        upload = values_server_lacks(json_path, known);
    }
    if (upload.empty()) return result;
    // Counted before the request, so read it together with upload_ok.
    result.uploaded = static_cast<int>(upload.size());
    result.upload_ok = put_remote_settings(session, upload, LOGIN_UPLOAD_TIMEOUT_S);
    log()->info("Migrated {} local ui_settings to server (Phase C, first login)", result.uploaded);
    return result;
}

}  // namespace

// The slash is what merge_server_values splits on when the keys come back.
std::string combined_key(const std::string& screen_name, const std::string& key) {
    return screen_name + "/" + key;
}

namespace {

// Serves both JSON types, so an ordered value is dumped in its own key order. Null stays null
// instead of becoming the text null, and a string keeps its quotes, which lets parse_value_text
// restore the type.
template <typename Json>
nlohmann::json dump_value_text(const Json& value) {
    if (value.is_null()) return nullptr;
    // Invalid UTF-8 in a stored text is replaced rather than failing the whole upload.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

nlohmann::json value_text(const nlohmann::json& value) {
    return dump_value_text(value);
}

nlohmann::json value_text(const nlohmann::ordered_json& value) {
    return dump_value_text(value);
}

// The session is stored even when it is incomplete, so passing empty values ends mirroring. A
// failed synchronisation leaves the new session in place.
SyncResult set_session(const std::string& handle_name, const std::string& token,
                       const std::string& api_url, const std::optional<fs::path>& json_path) {
    RemoteSession session{handle_name, token, strip_trailing_slash(api_url)};
    {
        // This lock ends with the block, so active_session does not wait for the synchronisation
        // below.
        SessionState& state = session_state();
        std::lock_guard guard(state.lock);
        state.session = session;
    }
    if (!json_path || json_path->empty() || !session.active()) return {};
    try {
        return synchronise(session, *json_path);
    } catch (const std::exception& e) {
        log()->debug("UI settings synchronisation failed: {}", e.what());
        return {};
    }
}

std::optional<RemoteSession> active_session() {
    SessionState& state = session_state();
    std::lock_guard guard(state.lock);
    if (!state.session.active()) return std::nullopt;
    return state.session;
}

// Returns without waiting for the request; does nothing without an active session.
void mirror_setting(const std::string& screen_name, const std::string& key,
                    const nlohmann::json& value) {
    auto session = active_session();
    if (!session) return;
    MirrorJob job{std::move(*session), nlohmann::json::object()};
    job.settings[combined_key(screen_name, key)] = value_text(value);
    MirrorQueue& queue = mirror_queue();
    std::lock_guard guard(queue.lock);
    queue.jobs.push_back(std::move(job));
    // The running sender cannot have missed this job, because it clears the flag only under the
    // same lock.
    if (queue.sending) return;
    // Started with the lock held, so the new thread waits at its first lock until the flag is set.
    // Setting it after unlocking could let the sender finish first and leave the flag true for
    // good.
    if (run_in_background(drain_mirror_queue)) {
        queue.sending = true;
    } else {
        // With no sender the job is dropped, so wait_for_mirroring does not wait for it.
        queue.jobs.clear();
    }
}

bool wait_for_mirroring(std::chrono::milliseconds timeout) {
    MirrorQueue& queue = mirror_queue();
    std::unique_lock guard(queue.lock);
    // An empty queue alone is not enough, as the last job may still be on its way. Returns at once
    // when idle, and false when the time runs out first.
    return queue.idle.wait_for(guard, timeout,
                               [&queue] { return !queue.sending && queue.jobs.empty(); });
}

}  // namespace jorvo::ui_settings
