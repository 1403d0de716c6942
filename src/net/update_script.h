#pragma once
// The installer's hand-over: the shell script that replaces the installation once this client
// has ended and starts the new one, the private places it works in, and starting it detached.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace jorvo::update {

struct ScriptPlan {
    std::filesystem::path source;         // folder holding the new files
    std::filesystem::path install_dir;    // folder they replace
    std::filesystem::path executable;     // the client inside install_dir
    std::filesystem::path engine_source;  // new "katago" folder; empty: the engine stays
    std::filesystem::path log_file;       // the script's own log
    std::filesystem::path lock_file;      // removed once the copy is over
    pid_t client_pid = 0;                 // the script waits for this process only
    std::filesystem::path work_dir;       // the installer's folder, removed at the end
};

// The POSIX sh text of the script. Each file is copied beside its target and renamed over it,
// so that a running or half-copied file is never seen; the executable bits are set again.
std::string update_script_text(const ScriptPlan& plan);

// Writes `text` to `file` readable by the user alone (created or replaced); false on failure.
bool write_private_file(const std::filesystem::path& file, const std::string& text, int mode);

// A fresh folder under `parent` (empty: the system's temporary folder) that only the user can
// enter; empty on failure.
std::filesystem::path make_private_temp_dir(const std::filesystem::path& parent = {});

// Empty when files can be created in `folder`; otherwise what stands in the way, said plainly.
std::string install_folder_problem(const std::filesystem::path& folder);

// Starts `/bin/sh script` in a session of its own, with this process's environment and no
// terminal, so that it outlives this process. Returns its process id, or -1 with `error` set.
pid_t launch_detached(const std::filesystem::path& script, std::string& error);

}  // namespace jorvo::update
