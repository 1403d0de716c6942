/*
 * Builds the shell script that replaces the installation, and provides the private file, the
 * private folder and the detached start it needs. The script text is a block of quoted variables
 * followed by a fixed body, which waits for the client, copies the engine and then the program,
 * removes the lock, restarts the program if its copy succeeded, and clears the work folder. The
 * functions share no state; callers pass paths from one to the next. Failures come back as return
 * values: false, an empty path, a message or -1.
 */
#include "net/update_script.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

// POSIX leaves this declaration to the program. It must stay outside the namespace, or it would
// name a different variable and fail to link.
extern char** environ;

namespace jorvo::update {

namespace fs = std::filesystem;

namespace {

// A single-quoted shell word.
std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Nothing can be escaped inside single quotes, so the word is closed, an escaped quote
        // added and the word reopened: it's becomes 'it'\''s'. Blanks, $ and backticks need no
        // treatment, because the shell expands nothing between single quotes.
        if (c == '\'') {
            out += "'\\''";
        } else {
            out += c;
        }
    }
    return out + "'";
}

// The fixed part of the script; the variables above it name the paths.
constexpr const char* SCRIPT_BODY = R"SH(
log() { printf '[%s] %s\n' "$(date '+%H:%M:%S')" "$1" >>"$LOGFILE"; }

# Copies every file of $1 into $2: each beside its target first, then renamed over it.
copy_tree() {
    (cd "$1" && find . -type f -exec sh -c '
        dst=$1; shift; status=0
        for f; do
            new="$dst/$f.jorvo-new"
            if mkdir -p "$dst/$(dirname "$f")" && cp -p "$f" "$new" && mv -f "$new" "$dst/$f"; then
                :
            else
                rm -f "$new"; status=1
            fi
        done
        exit $status' sh "$2" {} +)
}

printf '[%s] %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "=== Update batch start ===" >>"$LOGFILE"
log "SRC=$SRC"
log "DST=$DST"
log "EXE=$EXE"
log "waiting for process $CLIENT_PID"
WAIT_COUNT=0
while kill -0 "$CLIENT_PID" 2>/dev/null; do
    WAIT_COUNT=$((WAIT_COUNT + 1))
    if [ "$WAIT_COUNT" -ge 5 ]; then
        log "Timeout waiting for process"
        break
    fi
    sleep 1
done
log "waiting 2s for file handle release"
sleep 2

if [ -n "$KATAGO_SRC" ]; then
    log "Trying copy KATAGO"
    copy_tree "$KATAGO_SRC" "$DST/katago" >>"$LOGFILE" 2>&1
    RC=$?
    [ -f "$DST/katago/katago" ] && chmod +x "$DST/katago/katago"
    log "copy KATAGO done (exit=$RC)"
fi

log "Trying copy (write-then-rename)"
copy_tree "$SRC" "$DST" >>"$LOGFILE" 2>&1
RC=$?
log "copy done (exit=$RC)"
if [ "$RC" -eq 0 ]; then
    log "copy OK (exit=$RC)"
    rm -f "$LOCKFILE"
    if [ -f "$EXE" ]; then
        chmod +x "$EXE"
        log "Verified: exe exists"
        (cd "$DST" && setsid "$EXE" </dev/null >/dev/null 2>&1 &)
        log "App restarted"
    else
        log "VERIFY FAILED: exe not found"
    fi
else
    rm -f "$LOCKFILE"
    log "Update FAILED"
fi
# The new files are in place (or the copy failed): the downloaded archives and their unpacked
# trees are no longer needed. The shell keeps this script open, so removing it here is safe.
if [ -n "$WORKDIR" ] && [ -d "$WORKDIR" ]; then
    rm -rf "$WORKDIR"
    log "removed $WORKDIR"
fi
log "=== Update batch end ==="
)SH";

}  // namespace

std::string update_script_text(const ScriptPlan& plan) {
    std::string text = "#!/bin/sh\n# Replaces the installation once the client has ended.\n";
    // The names assigned from here on are the ones SCRIPT_BODY reads, so renaming one means
    // changing both places. They must come before the body, which uses LOGFILE in its first
    // commands.
    text += "LOGFILE=" + quoted(plan.log_file.string()) + "\n";
    text += "SRC=" + quoted(plan.source.string()) + "\n";
    text += "DST=" + quoted(plan.install_dir.string()) + "\n";
    text += "EXE=" + quoted(plan.executable.string()) + "\n";
    // An empty path becomes '', which the body's -n test reads as no engine to copy. An empty
    // WORKDIR skips the final removal in the same way.
    text += "KATAGO_SRC=" + quoted(plan.engine_source.string()) + "\n";
    text += "LOCKFILE=" + quoted(plan.lock_file.string()) + "\n";
    // The body probes this process with kill -0 once a second and stops waiting at the fifth time
    // it finds it alive.
    text += "CLIENT_PID=" + std::to_string(plan.client_pid) + "\n";
    text += "WORKDIR=" + quoted(plan.work_dir.string()) + "\n";
    return text + SCRIPT_BODY;
}

bool write_private_file(const fs::path& file, const std::string& text, int mode) {
    // O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link, so the
    // text cannot land in the link's target.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                          static_cast<mode_t>(mode));
    if (fd < 0) return false;
    // The mode given to open is reduced by the umask and ignored for a file that already exists.
    // Setting it again before the first write means the text is never stored under the old
    // permissions.
    bool ok = ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from the count already written.
    // An empty text skips it and leaves an empty file.
    while (ok && done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) ok = false;
        if (wrote > 0) done += static_cast<std::size_t>(wrote);
    }
    // close stands first so that the descriptor is released even after a failed write; an error it
    // reports also counts as failure.
    return ::close(fd) == 0 && ok;
}

fs::path make_private_temp_dir(const fs::path& parent) {
    std::error_code ec;
    const fs::path base = parent.empty() ? fs::temp_directory_path(ec) : parent;
    if (ec) return {};
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string and
    // afterwards holds the real path. It creates only this last folder; the parent must already
    // exist.
    std::string pattern = (base / "jorvo_update_XXXXXX").string();
    // mkdtemp makes the folder with mode 0700.
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

std::string install_folder_problem(const fs::path& folder) {
    std::string probe = (folder / ".jorvo_write_probe_XXXXXX").string();
    // Creating a real file also detects a missing folder or a read-only file system, which
    // permission bits alone would not show. The probe is closed and deleted again on success.
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) {
        return "インストール先に書き込めません: " + folder.string() + " (" + std::strerror(errno) +
               ")";
    }
    ::close(fd);
    ::unlink(probe.c_str());
    return {};
}

pid_t launch_detached(const fs::path& script, std::string& error) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    for (int fd = 0; fd <= 2; ++fd) {
        // Opens /dev/null as exactly descriptors 0, 1 and 2 in the child, so the script neither
        // reads from nor writes to this process's terminal.
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY,
                                         0);
    }
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string shell = "/bin/sh";
    std::string path = script.string();
    // The script is an argument of sh, so it needs no executable bit. argv holds pointers into the
    // two local strings, which must live until posix_spawn returns, and ends with a null pointer.
    std::vector<char*> argv = {shell.data(), path.data(), nullptr};
    pid_t pid = -1;
    const int code =
        ::posix_spawn(&pid, shell.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error code directly, so errno is not consulted. Success means that
    // the shell was started, not that the script ran to its end.
    if (code != 0) {
        error = std::strerror(code);
        return -1;
    }
    return pid;
}

}  // namespace jorvo::update
