#pragma once
// A child process with its standard input, output and error on pipes, started in a given
// working folder. Output is either delivered line by line from background threads (which end
// at end of stream and never keep the program alive) or read by the owner with a time limit.
// Every process is reaped: waiting, killing or destroying the handle never leaves a zombie.
// Each child leads its own process group, and terminating or killing it signals the group.
// A child never outlives this process: it is killed when this process ends, however it ends
// (process_spawner.h).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo {

struct ProcessSpec {
    // argv[0] is the program: a path, or a bare name looked up on PATH.
    std::vector<std::string> argv;
    std::filesystem::path working_dir;  // empty: the caller's
    bool discard_stderr = false;        // standard error to /dev/null instead of a pipe
};

// Raw bytes of one line, its line end kept; the last line of a stream may lack one.
using LineHandler = std::function<void(std::string_view line)>;

// Handlers run on the stream's own reader thread. A stream without a line handler is read by
// the owner through read_stdout_line / read_stderr_line instead.
struct ProcessCallbacks {
    LineHandler on_stdout_line;
    std::function<void()> on_stdout_end;
    LineHandler on_stderr_line;
    std::function<void()> on_stderr_end;
};

// How a process ended: its exit code, or the signal that ended it.
struct ProcessExit {
    int code = 0;    // exit code when !signaled
    int signal = 0;  // terminating signal when signaled
    bool signaled = false;
    std::string describe() const;  // "0", "134" or "signal 9"
};

struct ReadLineResult {
    enum class Status { Line, Timeout, End };
    Status status = Status::End;
    std::string line;  // without its line end
};

class ChildProcess;

struct ProcessStartResult {
    std::unique_ptr<ChildProcess> process;  // null when the start failed
    int error_code = 0;                     // errno of the failure
    std::string error;                      // e.g. "No such file or directory: /x/katago"
};

class ChildProcess {
  public:
    // Launches the program. An executable that cannot be run (missing, not executable, bad
    // working folder) is reported here with its errno, not as an early exit.
    static ProcessStartResult start(const ProcessSpec& spec, ProcessCallbacks callbacks = {});

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A process still running is asked to terminate and reaped in the background, killed if it
    // is still there after 3 seconds; the destructor itself does not wait.
    ~ChildProcess();

    pid_t pid() const { return pid_; }

    // Writes all bytes to standard input. False on a closed or broken pipe (never SIGPIPE).
    bool write(std::string_view data);
    void close_stdin();

    // Owner-side reading of a stream that has no line handler.
    ReadLineResult read_stdout_line(std::chrono::milliseconds limit);
    ReadLineResult read_stderr_line(std::chrono::milliseconds limit);

    // The exit, when the process has ended (reaps it); nullopt while it runs.
    std::optional<ProcessExit> poll_exit();
    bool running() { return !poll_exit().has_value(); }
    // Waits at most `limit` for the end.
    std::optional<ProcessExit> wait_for_exit(std::chrono::milliseconds limit);

    void terminate();  // SIGTERM
    void kill();       // SIGKILL
    // SIGTERM, wait up to `grace`, then SIGKILL and wait for the end.
    ProcessExit terminate_and_wait(std::chrono::milliseconds grace);

  private:
    struct OwnerReader;
    ChildProcess(pid_t pid, int stdin_fd, int stdout_fd, int stderr_fd);
    void send_signal(int sig);

    pid_t pid_ = -1;
    std::mutex stdin_mutex_;
    int stdin_fd_ = -1;
    std::unique_ptr<OwnerReader> stdout_reader_;  // only for streams read by the owner
    std::unique_ptr<OwnerReader> stderr_reader_;
    std::mutex exit_mutex_;
    std::optional<ProcessExit> exit_;
};

// The absolute path of a bare program name found on PATH (or in the extra folders after it),
// or nullopt. A name with a slash is returned as it is when it is executable.
std::optional<std::filesystem::path> find_executable(
    const std::string& name, const std::vector<std::filesystem::path>& extra_dirs = {});

}  // namespace jorvo
