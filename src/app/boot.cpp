/*
 * Appends timed start-up marks to a log file and decides whether an update's lock file should hold
 * start-up back. The marks share one mutex-guarded clock that remembers the first and the previous
 * mark, and nothing is written until set_is_main(true) has been called. The lock test is
 * independent of that clock. Both swallow exceptions, so a bad folder or file does not stop the
 * program from starting.
 */
#include "app/boot.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/paths.h"

namespace jorvo::boot {

namespace fs = std::filesystem;

namespace {

struct BootClock {
    std::mutex mutex;
    bool is_main = false;
    std::optional<double> first;
    std::optional<double> previous;
};

// Built on first use, so it is ready even for a call made during static initialisation.
BootClock& clock() {
    static BootClock c;
    return c;
}

std::string local_time_text(double epoch_seconds) {
    const std::time_t t = static_cast<std::time_t>(epoch_seconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm) == 0) return {};
    return text;
}

}  // namespace

void set_is_main(bool value) {
    std::lock_guard lock(clock().mutex);
    clock().is_main = value;
}

bool is_main() {
    std::lock_guard lock(clock().mutex);
    return clock().is_main;
}

double now_epoch_seconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

fs::path boot_log_folder(const fs::path& exe_dir) {
    std::error_code ec;
    // If the flag file cannot be checked, the regular folder is used.
    const bool staging = fs::exists(exe_dir / "staging.flag", ec);
    return app_data_dir_for(staging ? "JorvoGoTest" : "JorvoGo");
}

std::optional<fs::path> _boot_log_path() {
    try {
        const fs::path folder = boot_log_folder(executable_dir());
        std::error_code ec;
        fs::create_directories(folder, ec);
        // create_directories also returns false for a folder that already exists, so the result is
        // judged by this test instead.
        if (!fs::is_directory(folder, ec)) return std::nullopt;
        return folder / BOOT_LOG_NAME;
    } catch (...) {
        return std::nullopt;
    }
}

std::string format_boot_line(const std::string& local_time, double since_first,
                             double since_previous, const std::string& tag) {
    // Fixed widths keep the columns aligned: 3.5 and 0.25 give "+   3.50s (d  0.25s)".
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, " +%7.2fs (d%6.2fs) ", since_first, since_previous);
    return local_time + numbers + tag + "\n";
}

void _boot_log(const std::string& tag) {
    try {
        // Held until the line is written, so lines from several threads stay whole and in order.
        // The mutex is not recursive, so is_main() must not be called from here.
        std::lock_guard lock(clock().mutex);
        BootClock& c = clock();
        if (!c.is_main) return;
        const double now = now_epoch_seconds();
        // Marks at 100.0, 100.4 and 101.0 log 0.00, 0.40 and 1.00 since the first, and 0.00, 0.40
        // and 0.60 since the previous.
        if (!c.first) c.first = now;
        const double since_first = now - *c.first;
        const double since_previous = c.previous ? now - *c.previous : 0.0;
        c.previous = now;
        const auto path = _boot_log_path();
        if (!path) return;
        std::ofstream out(*path, std::ios::app | std::ios::binary);
        out << format_boot_line(local_time_text(now), since_first, since_previous, tag);
    } catch (...) {
        // The boot log never stops start-up.
    }
}

void _mark(const std::string& tag) {
    _boot_log(tag);
}

void reset_boot_clock() {
    std::lock_guard lock(clock().mutex);
    clock().first.reset();
    clock().previous.reset();
}

// Blocks only for a readable, finite time that is not stale; a missing, empty or malformed file
// lets start-up go on.
bool update_lock_blocks(const fs::path& lock_file, double now) {
    try {
        std::error_code ec;
        if (!fs::is_regular_file(lock_file, ec)) return false;
        std::ifstream in(lock_file, std::ios::binary);
        if (!in) return false;
        std::stringstream text;
        text << in.rdbuf();
        std::string content = text.str();
        const auto first = content.find_first_not_of(" \t\r\n\v\f");
        if (first == std::string::npos) return false;
        const auto last = content.find_last_not_of(" \t\r\n\v\f");
        content = content.substr(first, last - first + 1);
        std::size_t used = 0;
        // stod throws on text without a number, which ends in the catch below. For "1700 x" it
        // reads 4 of 6 characters, and the size test rejects it.
        const double lock_time = std::stod(content, &used);
        // "inf" and "nan" are no time at all; taken as one, they would block start-up forever.
        if (used != content.size() || !std::isfinite(lock_time)) return false;
        // An age exactly at the limit still blocks. A stale lock is deleted, and start-up proceeds
        // even if the deletion fails.
        if (now - lock_time > UPDATE_LOCK_STALE_SECONDS) {
            fs::remove(lock_file, ec);
            return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool _is_update_in_progress() {
    try {
        return update_lock_blocks(_get_app_data_dir() / UPDATE_LOCK_NAME, now_epoch_seconds());
    } catch (...) {
        return false;
    }
}

}  // namespace jorvo::boot
