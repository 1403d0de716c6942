/*
 * Starts a program with its standard streams on pipes, feeds its input, reads its output and finds
 * out how it ended. start() creates the pipes and the child, then hands each output stream either
 * to a detached thread that calls a line callback or to an OwnerReader that the owner asks for
 * lines. One mutex guards the input and another the exit status, so writing and signalling can
 * come from different threads. While the object lives, poll_exit() alone reaps the child and
 * remembers the result, which send_signal() checks first. The destructor leaves a child still
 * running to a background thread.
 */
#include "engine/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "engine/process_spawner.h"

namespace jorvo {

namespace {

constexpr std::size_t kReadChunk = 8192;

// Resetting the caller's variable makes a second call do nothing. Closing the same number twice
// could hit a descriptor opened elsewhere in the meantime.
void close_fd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

std::string errno_text(int error_code) {
    return std::generic_category().message(error_code);
}

// Delivers a stream line by line on its own thread until end of stream, then closes it.
void run_line_reader(int fd, LineHandler on_line, std::function<void()> on_end) {
    // Keeps the unfinished tail between reads: "ab\ncd" delivers "ab\n" and holds "cd" until the
    // rest arrives.
    std::string pending;
    std::array<char, kReadChunk> buffer{};
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        // Zero is the end of the stream; a read error is treated the same way.
        if (got <= 0) break;
        pending.append(buffer.data(), static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t nl = pending.find('\n', start); nl != std::string::npos;
             nl = pending.find('\n', start)) {
            // The line includes its newline. The view points into pending and is valid only during
            // the call, so a handler that keeps the text must copy it.
            if (on_line) on_line(std::string_view(pending).substr(start, nl + 1 - start));
            start = nl + 1;
        }
        // Done once per chunk, after the handlers have returned, so the remaining text is not
        // moved for each line.
        pending.erase(0, start);
    }
    // A last line without a newline is still delivered, and on_end comes after it.
    if (!pending.empty() && on_line) on_line(pending);
    ::close(fd);
    if (on_end) on_end();
}

// Every child leads a process group of its own, so that a signal reaches whatever it started
// too (a shell's commands, an engine's helper program); otherwise those would keep the pipes
// open and the ends of the streams would never come. Only for a child not reaped yet: the
// group's id is its pid.
void signal_group(pid_t leader, int sig) {
    // A negative pid addresses the whole group. If that fails, for instance because no such group
    // exists, the signal goes to the leader alone.
    if (::kill(-leader, sig) != 0) ::kill(leader, sig);
}

// Reaps a process that nobody waits for any more: SIGTERM was sent; SIGKILL after the grace.
void reap_in_background(pid_t pid, std::chrono::milliseconds grace) {
    // Captures by value, because the ChildProcess that owned the pid is gone while this thread
    // runs.
    std::thread([pid, grace] {
        auto deadline = std::chrono::steady_clock::now() + grace;
        int status = 0;
        while (std::chrono::steady_clock::now() < deadline) {
            pid_t r = ::waitpid(pid, &status, WNOHANG);
            // Besides a reaped child, an error other than an interruption also ends the thread:
            // there is nothing left to wait for, and the pid must not be signalled any more.
            if (r == pid || (r < 0 && errno != EINTR)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The child has not been reaped at this point, so its pid cannot have passed to another
        // process.
        signal_group(pid, SIGKILL);
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

// The code is meaningful only after a normal exit and the signal only after a kill, so just one of
// them is filled in. A program returning 3 gives code 3; one ended by SIGKILL gives signal 9.
ProcessExit exit_from_status(int status) {
    ProcessExit exit;
    if (WIFSIGNALED(status)) {
        exit.signaled = true;
        exit.signal = WTERMSIG(status);
    } else if (WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    }
    return exit;
}

// The regular-file test is needed because a directory that may be entered also passes the X_OK
// check.
bool is_executable_file(const std::filesystem::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string ProcessExit::describe() const {
    return signaled ? "signal " + std::to_string(signal) : std::to_string(code);
}

// A stream read by the owner: a buffer of what arrived beyond the last line handed out.
struct ChildProcess::OwnerReader {
    int fd = -1;
    bool ended = false;
    std::string pending;
    std::mutex mutex;

    ~OwnerReader() { close_fd(fd); }

    // Lines already buffered are handed out before the time limit is looked at. The mutex is held
    // during the whole wait, so a second caller on the same stream waits for the first, and its
    // own limit starts only then.
    ReadLineResult read_line(std::chrono::milliseconds limit) {
        std::lock_guard lock(mutex);
        // One deadline covers all rounds, so output trickling in without a newline cannot extend
        // the wait.
        auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (auto nl = pending.find('\n'); nl != std::string::npos) {
                std::string line = pending.substr(0, nl);
                pending.erase(0, nl + 1);
                // Accepts both line endings: "ok\r\n" and "ok\n" both give "ok".
                if (!line.empty() && line.back() == '\r') line.pop_back();
                return {ReadLineResult::Status::Line, std::move(line)};
            }
            // After the end of the stream, an unfinished tail is returned once as a line; the next
            // call reports End.
            if (ended || fd < 0) {
                if (pending.empty()) return {ReadLineResult::Status::End, {}};
                std::string line = std::move(pending);
                pending.clear();
                return {ReadLineResult::Status::Line, std::move(line)};
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // The cast drops fractions, so a limit of 0 normally still reaches poll with 0 and
            // picks up data already in the pipe without waiting.
            if (left.count() < 0) return {ReadLineResult::Status::Timeout, {}};
            pollfd pfd{fd, POLLIN, 0};
            int ready = ::poll(&pfd, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return {ReadLineResult::Status::Timeout, {}};
            std::array<char, kReadChunk> buffer{};
            ssize_t got = ::read(fd, buffer.data(), buffer.size());
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // Goes round once more instead of returning, so that the branch above can hand over
            // what is left in pending.
            if (got <= 0) {
                ended = true;
                close_fd(fd);
                continue;
            }
            pending.append(buffer.data(), static_cast<std::size_t>(got));
        }
    }
};

std::optional<std::filesystem::path> find_executable(
    const std::string& name, const std::vector<std::filesystem::path>& extra_dirs) {
    if (name.empty()) return std::nullopt;
    // A name with a slash is taken as a path, and neither PATH nor extra_dirs is searched.
    if (name.find('/') != std::string::npos) {
        if (is_executable_file(name)) return std::filesystem::path(name);
        return std::nullopt;
    }
    std::vector<std::filesystem::path> dirs;
    const char* path_env = std::getenv("PATH");
    std::string path_list = path_env ? path_env : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The test includes the end position so that an empty last entry counts: "/bin:" gives "/bin"
    // and then ".", as an empty entry stands for the current directory.
    while (start <= path_list.size()) {
        std::size_t colon = path_list.find(':', start);
        if (colon == std::string::npos) colon = path_list.size();
        std::string dir = path_list.substr(start, colon - start);
        dirs.emplace_back(dir.empty() ? "." : dir);
        start = colon + 1;
    }
    // Searched last, so a program found through PATH wins over one of the same name here.
    dirs.insert(dirs.end(), extra_dirs.begin(), extra_dirs.end());
    for (const auto& dir : dirs) {
        auto candidate = dir / name;
        if (is_executable_file(candidate)) return candidate;
    }
    return std::nullopt;
}

// Takes over the descriptors. A -1 for an output stream means that a callback thread has it or
// that it is discarded; no reader is made then, and its read method reports End.
ChildProcess::ChildProcess(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd)
    : pid_(pid), stdin_fd_(stdin_fd) {
    if (stdout_fd >= 0) {
        stdout_reader_ = std::make_unique<OwnerReader>();
        stdout_reader_->fd = stdout_fd;
    }
    if (stderr_fd >= 0) {
        stderr_reader_ = std::make_unique<OwnerReader>();
        stderr_reader_->fd = stderr_fd;
    }
}

ProcessStartResult ChildProcess::start(const ProcessSpec& spec, ProcessCallbacks callbacks) {
    ProcessStartResult result;
    // Failures return with the error filled in and no process. The move is spelled out because a
    // captured variable is not moved on return by itself.
    auto fail = [&](int code, std::string what) {
        result.error_code = code;
        result.error = std::move(what);
        return std::move(result);
    };
    if (spec.argv.empty()) return fail(EINVAL, "no program given");
    auto program = find_executable(spec.argv[0]);
    if (!program) {
        // A path that exists but cannot be run is reported as a permission error, everything else
        // as not found.
        const bool exists =
            spec.argv[0].find('/') != std::string::npos && std::filesystem::exists(spec.argv[0]);
        const int code = exists ? EACCES : ENOENT;
        return fail(code, errno_text(code) + ": " + spec.argv[0]);
    }

    // -1 marks an end as not open, which lets close_all run after any step of the set-up.
    int in_pipe[2] = {-1, -1};
    int out_pipe[2] = {-1, -1};
    int err_pipe[2] = {-1, -1};
    auto close_all = [&] {
        for (int* p : {in_pipe, out_pipe, err_pipe}) {
            close_fd(p[0]);
            close_fd(p[1]);
        }
    };
    // O_CLOEXEC keeps these ends out of other programs started at the same time. One of them
    // holding a copy of a write end would keep the stream from ending.
    if (::pipe2(in_pipe, O_CLOEXEC) != 0 || ::pipe2(out_pipe, O_CLOEXEC) != 0 ||
        (!spec.discard_stderr && ::pipe2(err_pipe, O_CLOEXEC) != 0)) {
        // Saved first, since closing the pipes may change errno.
        int code = errno;
        close_all();
        return fail(code, "pipe: " + errno_text(code));
    }

    SpawnRequest request;
    request.program = program->string();
    request.argv = spec.argv;
    request.working_dir = spec.working_dir.string();
    request.stdin_fd = in_pipe[0];
    request.stdout_fd = out_pipe[1];
    request.stderr_fd = err_pipe[1];
    SpawnResult spawned = spawn_tied_to_parent(request);
    // The parent must drop its copies of the child's ends. Holding the write ends would keep the
    // readers from seeing the end of the stream, and holding the input's read end would keep
    // write() from failing once the child is gone.
    close_fd(in_pipe[0]);
    close_fd(out_pipe[1]);
    close_fd(err_pipe[1]);
    if (spawned.pid < 0) {
        close_all();
        std::string what = errno_text(spawned.error) + ": " + program->string();
        if (!spec.working_dir.empty()) what += " (in " + spec.working_dir.string() + ")";
        return fail(spawned.error, what);
    }
    const pid_t pid = spawned.pid;

    int stdout_owner_fd = -1;
    int stderr_owner_fd = -1;
    // The thread owns the descriptor from here on and closes it itself. Being detached, it can
    // outlive the ChildProcess, so whatever the callbacks use must last until the stream has
    // ended. Without a line callback, on_stdout_end is not called.
    if (callbacks.on_stdout_line) {
        std::thread(run_line_reader, out_pipe[0], std::move(callbacks.on_stdout_line),
                    std::move(callbacks.on_stdout_end))
            .detach();
    } else {
        stdout_owner_fd = out_pipe[0];
    }
    out_pipe[0] = -1;
    if (err_pipe[0] >= 0) {
        if (callbacks.on_stderr_line) {
            std::thread(run_line_reader, err_pipe[0], std::move(callbacks.on_stderr_line),
                        std::move(callbacks.on_stderr_end))
                .detach();
        } else {
            stderr_owner_fd = err_pipe[0];
        }
        err_pipe[0] = -1;
    }
    int stdin_fd = in_pipe[1];
    in_pipe[1] = -1;
    result.process.reset(new ChildProcess(pid, stdin_fd, stdout_owner_fd, stderr_owner_fd));
    return result;
}

ChildProcess::~ChildProcess() {
    {
        // Closing the input first lets a program that stops at end of input finish by itself.
        std::lock_guard lock(stdin_mutex_);
        close_fd(stdin_fd_);
    }
    // A child that has already exited is reaped by this call and gets no signal.
    if (!poll_exit()) {
        signal_group(pid_, SIGTERM);
        // Waiting here instead could hold up the destructor for the whole grace period.
        reap_in_background(pid_, std::chrono::seconds(3));
    }
}

// Repeats until all the data is written, since a pipe may take only part at a time. It blocks
// while the pipe is full and holds the mutex meanwhile, so close_stdin() waits too. On false, part
// of the data may already have gone out.
bool ChildProcess::write(std::string_view data) {
    std::lock_guard lock(stdin_mutex_);
    if (stdin_fd_ < 0) return false;
    // A write to a pipe whose reader has gone raises SIGPIPE; keep it to this thread and
    // swallow it so that the caller just sees the failed write.
    sigset_t pipe_set;
    sigset_t old_mask;
    sigemptyset(&pipe_set);
    sigaddset(&pipe_set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_set, &old_mask);
    sigset_t pending_before;
    sigpending(&pending_before);
    // A SIGPIPE that was waiting before this write is not ours and must stay pending.
    const bool was_pending = sigismember(&pending_before, SIGPIPE) == 1;

    bool ok = true;
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(stdin_fd_, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            if (errno == EPIPE && !was_pending) {
                // A zero timeout takes the pending signal without waiting. This must happen before
                // the old mask returns, or the signal would be delivered then and by default end
                // the whole process.
                timespec zero{0, 0};
                while (sigtimedwait(&pipe_set, nullptr, &zero) < 0 && errno == EINTR) {
                }
            }
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return ok;
}

void ChildProcess::close_stdin() {
    std::lock_guard lock(stdin_mutex_);
    close_fd(stdin_fd_);
}

ReadLineResult ChildProcess::read_stdout_line(std::chrono::milliseconds limit) {
    if (!stdout_reader_) return {ReadLineResult::Status::End, {}};
    return stdout_reader_->read_line(limit);
}

ReadLineResult ChildProcess::read_stderr_line(std::chrono::milliseconds limit) {
    if (!stderr_reader_) return {ReadLineResult::Status::End, {}};
    return stderr_reader_->read_line(limit);
}

// The result is kept because a child can be reaped only once; later calls return the stored value.
// Empty means still running.
std::optional<ProcessExit> ChildProcess::poll_exit() {
    std::lock_guard lock(exit_mutex_);
    if (exit_) return exit_;
    int status = 0;
    pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
        exit_ = exit_from_status(status);
    } else if (r < 0 && errno == ECHILD) {
        // Someone else reaped it (a SIGCHLD handler set to ignore); it is gone all the same.
        exit_ = ProcessExit{};
    }
    return exit_;
}

// Checks at least once, even with a limit of 0. The pauses grow as 1, 2, 4, 8, 16 and then 20 ms,
// so a quick exit is noticed early and a long wait costs little.
std::optional<ProcessExit> ChildProcess::wait_for_exit(std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        if (auto exit = poll_exit()) return exit;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return std::nullopt;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
        std::this_thread::sleep_for(std::min(pause, left));
        pause = std::min(pause * 2, std::chrono::milliseconds(20));
    }
}

void ChildProcess::send_signal(int sig) {
    // Held across both the check and the signal, so that poll_exit() on another thread cannot reap
    // the child in between.
    std::lock_guard lock(exit_mutex_);
    // Only signal a pid that has not been reaped: after reaping it may belong to someone else.
    if (!exit_) signal_group(pid_, sig);
}

void ChildProcess::terminate() {
    send_signal(SIGTERM);
}

void ChildProcess::kill() {
    send_signal(SIGKILL);
}

// If the child has already been reaped, no signal is sent and the stored result comes back at
// once.
ProcessExit ChildProcess::terminate_and_wait(std::chrono::milliseconds grace) {
    terminate();
    if (auto exit = wait_for_exit(grace)) return *exit;
    kill();
    // No overall limit from here: after SIGKILL it keeps waiting in rounds of a second until the
    // child is reaped, so there is always a result to return.
    for (;;) {
        if (auto exit = wait_for_exit(std::chrono::seconds(1))) return *exit;
    }
}

}  // namespace jorvo
