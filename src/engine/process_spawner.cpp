#include "engine/process_spawner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace jorvo {

namespace {

// Between fork and exec only async-signal-safe calls: everything the child needs is prepared
// before the fork.
struct PreparedChild {
    const char* program = nullptr;
    std::vector<char*> argv;
    const char* working_dir = nullptr;
    int fds[3] = {-1, -1, -1};
    pid_t parent = -1;
    int report_fd = -1;  // close-on-exec: stays silent when exec succeeds
};

[[noreturn]] void fail_in_child(int report_fd, int error) {
    ssize_t ignored = ::write(report_fd, &error, sizeof error);
    (void)ignored;
    ::_exit(127);
}

[[noreturn]] void run_child(const PreparedChild& c) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) fail_in_child(c.report_fd, errno);
    // The parent may have died before the request was made; then nobody will ever signal us.
    if (::getppid() != c.parent) ::_exit(127);
    ::setpgid(0, 0);

    int fds[3] = {c.fds[0], c.fds[1], c.fds[2]};
    if (fds[2] < 0) fds[2] = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // A pipe end that landed on 0-2 (this process had closed its own) must not be overwritten
    // by an earlier dup2.
    for (int& fd : fds) {
        if (fd >= 0 && fd <= STDERR_FILENO) fd = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (fd < 0) fail_in_child(c.report_fd, errno);
    }
    for (int target = 0; target < 3; ++target) {
        if (::dup2(fds[target], target) < 0) fail_in_child(c.report_fd, errno);
    }
    if (c.working_dir && ::chdir(c.working_dir) != 0) fail_in_child(c.report_fd, errno);

    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int sig = 1; sig < NSIG; ++sig) ::sigaction(sig, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    ::execve(c.program, c.argv.data(), environ);
    fail_in_child(c.report_fd, errno);
}

SpawnResult spawn_now(const SpawnRequest& request) {
    std::vector<std::string> args = request.argv;
    PreparedChild c;
    c.program = request.program.c_str();
    for (auto& arg : args) c.argv.push_back(arg.data());
    c.argv.push_back(nullptr);
    c.working_dir = request.working_dir.empty() ? nullptr : request.working_dir.c_str();
    c.fds[0] = request.stdin_fd;
    c.fds[1] = request.stdout_fd;
    c.fds[2] = request.stderr_fd;
    c.parent = ::getpid();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return {-1, errno};
    c.report_fd = report[1];
    const pid_t pid = ::fork();
    if (pid == 0) run_child(c);
    const int fork_error = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return {-1, fork_error};
    }
    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got <= 0) return {pid, 0};
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {-1, child_error != 0 ? child_error : ECHILD};
}

// The one thread that forks. It never ends and is never destroyed: the process ends around it.
class Spawner {
  public:
    static Spawner* instance() {
        static Spawner* spawner = [] {
            auto* s = new Spawner;
            try {
                std::thread([s] { s->loop(); }).detach();
            } catch (const std::system_error&) {
                delete s;
                return static_cast<Spawner*>(nullptr);
            }
            return s;
        }();
        return spawner;
    }

    SpawnResult spawn(const SpawnRequest& request) {
        Job job{&request, {}};
        auto answer = job.result.get_future();
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(&job);
        }
        changed_.notify_one();
        return answer.get();
    }

  private:
    struct Job {
        const SpawnRequest* request;
        std::promise<SpawnResult> result;
    };

    void loop() {
        // Signals are for the other threads; the children start with all of them blocked until
        // their handlers are back to the defaults.
        sigset_t all;
        sigfillset(&all);
        pthread_sigmask(SIG_BLOCK, &all, nullptr);
        for (;;) {
            Job* job;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [this] { return !jobs_.empty(); });
                job = jobs_.front();
                jobs_.pop_front();
            }
            job->result.set_value(spawn_now(*job->request));
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Job*> jobs_;
};

}  // namespace

SpawnResult spawn_tied_to_parent(const SpawnRequest& request) {
    Spawner* spawner = Spawner::instance();
    if (!spawner) return {-1, EAGAIN};
    return spawner->spawn(request);
}

}  // namespace jorvo
