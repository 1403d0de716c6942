/*
 * Lets the store talk to the server through functions installed from above. set_remote_calls swaps
 * in a whole set; each request takes the current set and runs it with the lock released. Standard
 * exceptions from those functions end here as a debug message and an empty or false result.
 */
#include "store/ui_settings_remote.h"

#include <exception>
#include <memory>
#include <mutex>

#include "base/log.h"

namespace jorvo::ui_settings {

namespace {

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("ui_settings");
    return logger;
}

// The lock guards the pointer only; the set behind it is const and is replaced, not edited.
struct InstalledCalls {
    std::mutex lock;
    std::shared_ptr<const RemoteCalls> calls;
};

// Never destroyed: a detached mirroring thread may still read it while the process exits.
InstalledCalls& installed() {
    static auto* state = new InstalledCalls();
    return *state;
}

// The returned shared_ptr keeps the set alive for the length of a request, even if
// set_remote_calls replaces it meanwhile.
std::shared_ptr<const RemoteCalls> current_calls() {
    InstalledCalls& state = installed();
    std::lock_guard guard(state.lock);
    return state.calls;
}

}  // namespace

void set_remote_calls(RemoteCalls calls) {
    auto next = std::make_shared<const RemoteCalls>(std::move(calls));
    InstalledCalls& state = installed();
    std::lock_guard guard(state.lock);
    state.calls = std::move(next);
}

std::optional<nlohmann::json> fetch_remote_settings(const RemoteSession& session) {
    const auto calls = current_calls();
    // Also covers an installed set whose fetch is empty, since calling an empty std::function
    // throws.
    if (!calls || !calls->fetch) {
        log()->debug("UI settings fetch skipped: no server calls installed");
        return std::nullopt;
    }
    std::optional<nlohmann::json> settings;
    try {
        settings = calls->fetch(session.api_url, session.handle_name, session.token);
    } catch (const std::exception& e) {
        log()->debug("UI settings fetch failed: {}", e.what());
        return std::nullopt;
    }
    // The login merge walks key and value pairs, so any other JSON type is treated as a failed
    // fetch.
    if (!settings || !settings->is_object()) {
        log()->debug("UI settings fetch failed or refused by the server");
        return std::nullopt;
    }
    return settings;
}

bool put_remote_settings(const RemoteSession& session, const nlohmann::json& settings,
                         double timeout_s) {
    const auto calls = current_calls();
    if (!calls || !calls->put) {
        log()->debug("UI settings upload skipped: no server calls installed");
        return false;
    }
    // The mirroring loop relies on this catch: an exception leaving it would skip the step that
    // clears its sending flag, and no later change would start a sender.
    try {
        if (calls->put(session.api_url, session.handle_name, session.token, settings, timeout_s)) {
            return true;
        }
        log()->debug("UI settings upload failed");
    } catch (const std::exception& e) {
        log()->debug("UI settings upload failed: {}", e.what());
    }
    return false;
}

}  // namespace jorvo::ui_settings
