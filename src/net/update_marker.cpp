/*
 * Keeps the updater's small state files and its log. The marker is a JSON object in the data
 * folder: record_attempt computes its next state, should_skip_update judges it, and both leave
 * reading and storing to read_marker and write_marker. Times are passed in as seconds, on the
 * scale now_seconds returns, so the decisions depend only on their arguments. Missing or malformed
 * state reads as empty and does not raise an error.
 */
#include "net/update_marker.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/atomic_file.h"

namespace jorvo::update {

namespace fs = std::filesystem;

namespace {

// A missing file and one with only white space both give an empty string. "1.15\n" gives "1.15";
// white space inside the text stays.
std::string trimmed_file_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    std::string value = text.str();
    const auto first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

// A missing field or one of another type counts as 0, so a damaged marker cannot make the typed
// read throw.
double number_field(const nlohmann::json& object, const char* name) {
    auto it = object.find(name);
    return it != object.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

nlohmann::json read_marker(const fs::path& data_dir) {
    std::ifstream in(data_dir / MARKER_FILE, std::ios::binary);
    if (!in) return nlohmann::json::object();
    // With exceptions switched off, broken JSON yields a discarded value, which is not an object
    // and so ends up as the empty one.
    auto marker = nlohmann::json::parse(in, nullptr, false);
    return marker.is_object() ? marker : nlohmann::json::object();
}

void write_marker(const fs::path& data_dir, const nlohmann::json& marker) {
    write_file_atomically(data_dir / MARKER_FILE, marker.dump());
}

void delete_marker(const fs::path& data_dir) {
    std::error_code ignored;
    fs::remove(data_dir / MARKER_FILE, ignored);
}

// Deleting the marker makes this a one-time answer. Only a real JSON true counts; 1 or "true"
// leaves the marker in place.
bool take_just_updated_marker(const fs::path& data_dir) {
    const auto marker = read_marker(data_dir);
    auto it = marker.find("just_updated");
    if (it == marker.end() || !it->is_boolean() || !it->get<bool>()) return false;
    delete_marker(data_dir);
    return true;
}

// Skips only when the marker names the same version, the last attempt lies within the window and
// the attempts have reached the maximum. Both bounds are inclusive, matching record_attempt, which
// restarts the count only once the window has been exceeded.
SkipDecision should_skip_update(const nlohmann::json& marker, const std::string& target,
                                double now) {
    SkipDecision decision;
    auto version = marker.find("version");
    if (version == marker.end() || !version->is_string() || version->get<std::string>() != target) {
        return decision;
    }
    const double elapsed = now - number_field(marker, "last_ts");
    const double attempts = number_field(marker, "attempts");
    if (elapsed <= _ATTEMPT_WINDOW_SEC && attempts >= _MAX_UPDATE_ATTEMPTS) {
        decision.skip = true;
        decision.log_line = "SKIP: v" + target + " attempted " +
                            std::to_string(static_cast<long long>(attempts)) + " times in " +
                            std::to_string(std::llround(elapsed)) + "s";
    }
    return decision;
}

// Returns the new state without storing it. For the same version, 2 attempts become 3 within the
// window and 1 after it. Another version starts again at 1 and drops the marker's other fields,
// which are otherwise carried over.
nlohmann::json record_attempt(const nlohmann::json& marker, const std::string& target, double now) {
    nlohmann::json next = marker;
    auto version = marker.find("version");
    if (version == marker.end() || !version->is_string() || version->get<std::string>() != target) {
        next = {{"version", target}, {"attempts", 0}, {"last_ts", 0}};
    }
    long long attempts = static_cast<long long>(number_field(next, "attempts"));
    if (now - number_field(next, "last_ts") > _ATTEMPT_WINDOW_SEC) attempts = 0;
    next["attempts"] = attempts + 1;
    next["last_ts"] = now;
    return next;
}

// Overwrites an existing lock without looking at it and stores whole seconds: 1700000000.9 is
// written as "1700000000".
void write_lock(const fs::path& data_dir, double now) {
    std::ofstream out(data_dir / LOCK_FILE, std::ios::binary | std::ios::trunc);
    out << std::to_string(static_cast<long long>(now));
}

void remove_lock(const fs::path& data_dir) {
    std::error_code ignored;
    fs::remove(data_dir / LOCK_FILE, ignored);
}

// The version file shipped with the engine wins; the baseline that run_check writes to the data
// folder counts only when that one is missing or blank.
std::string installed_engine_version(const fs::path& install_dir, const fs::path& data_dir) {
    std::string version = trimmed_file_text(install_dir / "katago" / ENGINE_VERSION_FILE);
    if (version.empty()) version = trimmed_file_text(data_dir / ENGINE_VERSION_FILE);
    return version;
}

// Uses the system clock rather than a steady one because the values are stored and compared again
// in later runs.
double now_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

void UpdateLog::operator()(const std::string& message, bool millis) {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
    std::string line = std::string("[") + stamp;
    if (millis) {
        // The remainder is the part below one second, padded to three digits: 45 ms is written as
        // ".045".
        const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(ms));
        line += fraction;
    }
    line += "] " + message + "\n";
    // The line is built before the lock is taken, so only the append is serialised. Opening the
    // file for each line means the text is handed over when the stream closes; a failure to open
    // or write goes unreported.
    std::lock_guard lock(mutex_);
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << line;
}

}  // namespace jorvo::update
