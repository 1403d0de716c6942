#pragma once
// The start-up sequence's own services: the timestamped boot log and the gate that refuses to
// start while an update is being installed.

#include <filesystem>
#include <optional>
#include <string>

namespace jorvo::boot {

inline constexpr const char* BOOT_LOG_NAME = "jorvo_startup.log";
inline constexpr const char* UPDATE_LOCK_NAME = "jorvo_updating.lock";
// An update lock older than this many seconds is left over from an aborted update.
inline constexpr double UPDATE_LOCK_STALE_SECONDS = 300.0;

// Boot logging happens only in the program itself (not when its pieces are reused by tests).
void set_is_main(bool is_main);
bool is_main();

// The boot log's folder: "JorvoGoTest" when staging.flag lies beside the executable, else
// "JorvoGo", under APPDATA when set, else under the per-user data location.
std::filesystem::path boot_log_folder(const std::filesystem::path& exe_dir);
// The boot log's full path (its folder created), or nothing when that fails.
std::optional<std::filesystem::path> _boot_log_path();

// One line: "<local time> +<seconds since the first line, 7.2> (d<since the previous, 6.2>) tag".
std::string format_boot_line(const std::string& local_time, double since_first,
                             double since_previous, const std::string& tag);

// Appends one line (only in the program itself); every failure is swallowed.
void _boot_log(const std::string& tag);
// The checkpoint between start-up stages. There is no splash window to keep painting, so it is
// the boot-log line alone.
void _mark(const std::string& tag);

// Forgets the first and previous line times (tests).
void reset_boot_clock();

// True while an update lock younger than five minutes lies in the data folder. A stale lock is
// deleted; an unreadable one is left alone and does not block.
bool _is_update_in_progress();
bool update_lock_blocks(const std::filesystem::path& lock_file, double now_epoch_seconds);

// Seconds since the Unix epoch, with a fractional part.
double now_epoch_seconds();

}  // namespace jorvo::boot
