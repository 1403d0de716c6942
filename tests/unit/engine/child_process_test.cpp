/*
 * Runs real programs, mostly short shell scripts, through ChildProcess and checks what arrives on
 * their streams and how they end. Output is read in one of two ways: callbacks handed to start run
 * on reader threads and fill a Collected, or the test itself calls read_stdout_line with a time
 * limit. The scripts print "ready" or block on input where a test depends on how far the child has
 * got, so no test has to guess with a sleep. Waits for a stream, an exit or a vanished process
 * carry a limit, so a hanging child fails its test and does not stall the run.
 */
#include "engine/child_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace jorvo {
namespace {

using namespace std::chrono_literals;

ProcessSpec shell(const std::string& script) {
    return ProcessSpec{{"/bin/sh", "-c", script}, {}, false};
}

// Collects what the reader threads deliver and lets the test wait for the end of a stream.
struct Collected {
    // Guards the fields below, which the reader threads write. The tests read the line vectors
    // without it, but not before wait_ends has returned true, which relies on no line being
    // delivered after the end of its stream.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> out_lines;
    std::vector<std::string> err_lines;
    bool out_ended = false;
    bool err_ended = false;

    ProcessCallbacks callbacks() {
        // The lambdas keep a pointer to this object, so it has to outlive the process. The tests
        // get that by declaring the Collected before the started process, since locals are
        // destroyed in reverse order.
        return {[this](std::string_view l) { add(out_lines, l); }, [this] { end(out_ended); },
                [this](std::string_view l) { add(err_lines, l); }, [this] { end(err_ended); }};
    }
    void add(std::vector<std::string>& lines, std::string_view l) {
        std::lock_guard lock(mutex);
        // Copies the text into a string of its own, so the entry does not depend on the buffer
        // behind the view once the callback returns.
        lines.emplace_back(l);
        changed.notify_all();
    }
    void end(bool& flag) {
        std::lock_guard lock(mutex);
        flag = true;
        changed.notify_all();
    }
    bool wait_ends(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        // The predicate is tested before the first wait, so ends reported before this call count
        // too. The result is false if either stream is still open at the limit.
        return changed.wait_for(lock, limit, [this] { return out_ended && err_ended; });
    }
};

// Polls /proc for the process entry. A zombie keeps its entry until its parent collects the exit
// status, so a missing entry shows that the process was reaped and not merely that it ended.
bool wait_until_reaped(pid_t pid, std::chrono::milliseconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!std::filesystem::exists("/proc/" + std::to_string(pid))) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(ChildProcess, ReportsStartFailuresWithTheirCause) {
    auto missing = ChildProcess::start({{"/nonexistent/katago", "gtp"}, {}, false});
    EXPECT_EQ(missing.process, nullptr);
    EXPECT_EQ(missing.error_code, ENOENT);
    EXPECT_NE(missing.error.find("/nonexistent/katago"), std::string::npos);

    // The program exists here, so ENOENT can come only from the working folder. Both failures are
    // reported through a null process and an errno value, not through an exception.
    auto bad_dir = ChildProcess::start({{"/bin/true"}, "/nonexistent/folder", false});
    EXPECT_EQ(bad_dir.process, nullptr);
    EXPECT_EQ(bad_dir.error_code, ENOENT);

    // The process id in the name keeps test programs running at the same time from sharing the
    // file.
    auto tmp = std::filesystem::temp_directory_path() / ("cp_noexec_" + std::to_string(getpid()));
    std::ofstream(tmp) << "#!/bin/sh\n";
    // Replaces the whole mode with owner read. With no execute bit set, exec refuses with EACCES,
    // even for root.
    std::filesystem::permissions(tmp, std::filesystem::perms::owner_read);
    auto not_executable = ChildProcess::start({{tmp.string()}, {}, false});
    EXPECT_EQ(not_executable.process, nullptr);
    EXPECT_EQ(not_executable.error_code, EACCES);
    std::filesystem::remove(tmp);
}

TEST(ChildProcess, RunsInItsWorkingFolderAndSeparatesTheStreams) {
    // The shell's pwd prints the resolved folder, so a temporary folder reached through a symbolic
    // link would not compare equal without canonical.
    auto dir = std::filesystem::canonical(std::filesystem::temp_directory_path());
    Collected got;
    auto started = ChildProcess::start(
        {{"/bin/sh", "-c", "pwd; echo oops >&2; printf tail"}, dir, false}, got.callbacks());
    ASSERT_NE(started.process, nullptr) << started.error;
    ASSERT_TRUE(got.wait_ends(10s));
    ASSERT_EQ(got.out_lines.size(), 2u);
    // Lines given to callbacks keep their line end, whereas read_stdout_line strips it. That is
    // also how "tail" below can be told apart as an unfinished last line.
    EXPECT_EQ(got.out_lines[0], dir.string() + "\n");
    EXPECT_EQ(got.out_lines[1], "tail");  // a last line without its line end still arrives
    ASSERT_EQ(got.err_lines.size(), 1u);
    EXPECT_EQ(got.err_lines[0], "oops\n");
    auto exit = started.process->wait_for_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 0);
}

TEST(ChildProcess, ReaderThreadsEndAtEndOfStreamWhileTheProcessLives) {
    Collected got;
    // An exec with nothing but redirections closes the shell's own stdout and stderr and lets the
    // script go on. The later sleep inherits no writer either, so both pipes reach their end while
    // the process lives.
    auto started = ChildProcess::start(shell("exec >&- 2>&-; sleep 30"), got.callbacks());
    ASSERT_NE(started.process, nullptr);
    EXPECT_TRUE(got.wait_ends(10s));
    EXPECT_TRUE(started.process->running());
    auto exit = started.process->terminate_and_wait(3s);
    EXPECT_TRUE(exit.signaled);
    // The script leaves SIGTERM at its default, so it ends inside the 3-second grace and the
    // signal seen is SIGTERM, not SIGKILL.
    EXPECT_EQ(exit.signal, SIGTERM);
}

TEST(ChildProcess, OwnerReadsWithALimitAndSeesTheEnd) {
    auto started = ChildProcess::start(shell("read x; echo \"got $x\"; sleep 30"));
    ASSERT_NE(started.process, nullptr);
    auto& p = *started.process;
    // The shell is still blocked in its read, so nothing can have been printed. A timeout leaves
    // the stream usable: the same reader gets the line further down.
    EXPECT_EQ(p.read_stdout_line(100ms).status, ReadLineResult::Status::Timeout);
    // The shell's read stops at the line feed and leaves the carriage return in x, so the echo
    // sends back "got hello" followed by CR and LF. That is what puts a CR in the child's output.
    ASSERT_TRUE(p.write("hello\r\n"));
    auto line = p.read_stdout_line(10s);
    EXPECT_EQ(line.status, ReadLineResult::Status::Line);
    EXPECT_EQ(line.line, "got hello");  // line end, CR included, removed
    p.kill();
    // The end appears once no process holds the write side of the pipe. Sleep would outlast the
    // 10-second limit, so it must be gone too if the shell ran it as a separate process.
    EXPECT_EQ(p.read_stdout_line(10s).status, ReadLineResult::Status::End);
    auto exit = p.wait_for_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_TRUE(exit->signaled);
    EXPECT_EQ(exit->describe(), "signal 9");
}

TEST(ChildProcess, WritingToAProcessThatIsGoneFailsQuietly) {
    auto started = ChildProcess::start(shell("exit 3"));
    ASSERT_NE(started.process, nullptr);
    // Waiting for the exit first makes sure that the reading side of the pipe is closed before
    // anything is written.
    auto exit = started.process->wait_for_exit(10s);
    ASSERT_TRUE(exit);
    EXPECT_EQ(exit->code, 3);
    EXPECT_FALSE(exit->signaled);
    // Without protection this would raise SIGPIPE and end the test program.
    std::string big(1 << 20, 'x');
    // One mebibyte is far more than a pipe holds by default, so the write cannot succeed by just
    // filling the buffer.
    EXPECT_FALSE(started.process->write(big));
    started.process->close_stdin();
    EXPECT_FALSE(started.process->write("more\n"));
}

TEST(ChildProcess, TerminateThenKillEndsAProcessThatIgnoresTerminate) {
    auto started =
        ChildProcess::start(shell("trap '' TERM; echo ready; while :; do sleep 1; done"));
    ASSERT_NE(started.process, nullptr);
    // The script prints this after setting its trap. Without the wait, SIGTERM could arrive before
    // the trap and end the shell with the wrong signal.
    ASSERT_EQ(started.process->read_stdout_line(10s).line, "ready");
    auto begin = std::chrono::steady_clock::now();
    auto exit = started.process->terminate_and_wait(300ms);
    EXPECT_TRUE(exit.signaled);
    EXPECT_EQ(exit.signal, SIGKILL);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 10s);
    // The exit is kept after the process has been reaped, so asking again with no time to wait
    // still gives an answer.
    EXPECT_FALSE(started.process->wait_for_exit(0ms) == std::nullopt);
}

TEST(ChildProcess, DestroyingARunningProcessLeavesNoZombie) {
    pid_t stubborn_pid = -1;
    pid_t plain_pid = -1;
    {
        // With exec, sleep takes over the shell's process, so the pid is that of the sleep itself.
        // An ignored signal stays ignored across exec, so this one resists SIGTERM while the plain
        // one does not.
        auto stubborn = ChildProcess::start(shell("trap '' TERM; echo ready; exec sleep 60"));
        auto plain = ChildProcess::start(shell("exec sleep 60"));
        ASSERT_NE(stubborn.process, nullptr);
        ASSERT_NE(plain.process, nullptr);
        ASSERT_EQ(stubborn.process->read_stdout_line(10s).line, "ready");
        // The pids are copied out because both process objects are destroyed at the end of this
        // block.
        stubborn_pid = stubborn.process->pid();
        plain_pid = plain.process->pid();
    }
    // Terminated at once, or killed after the 3-second grace; either way reaped.
    EXPECT_TRUE(wait_until_reaped(plain_pid, 10s));
    EXPECT_TRUE(wait_until_reaped(stubborn_pid, 15s));
}

// This test process becomes the reaper of orphans for a while, so that it can see how the
// grandchild ends instead of losing it to init.
struct OrphanReaper {
    OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~OrphanReaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
    // The wait status of an orphan that ended within `limit`, or nullopt.
    static std::optional<int> wait_for(pid_t pid, std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // With WNOHANG the call gives 0 while the process runs and -1 while it is not yet a
            // child of this process. Both just mean another round.
            if (::waitpid(pid, &status, WNOHANG) == pid) return status;
            std::this_thread::sleep_for(20ms);
        }
        return std::nullopt;
    }
};

TEST(ChildProcess, ChildrenDieWithTheirParentEvenWhenItIsKilled) {
    // Has to be in place before the parent dies, because the kernel picks the new parent of an
    // orphan at that moment.
    OrphanReaper reaper;
    auto parent = ChildProcess::start({{ORPHAN_PARENT_PATH, "/bin/sleep", "600"}, {}, false});
    ASSERT_NE(parent.process, nullptr) << parent.error;
    auto line = parent.process->read_stdout_line(10s);
    ASSERT_EQ(line.status, ReadLineResult::Status::Line);
    const pid_t child = static_cast<pid_t>(std::stol(line.line));
    ASSERT_GT(child, 0) << line.line;

    parent.process->kill();  // no chance to clean up after itself
    ASSERT_TRUE(parent.process->wait_for_exit(10s));

    auto status = OrphanReaper::wait_for(child, 30s);
    // Ends a surviving child before the assertion leaves the test, as its sleep would otherwise
    // run on for up to 600 seconds.
    if (!status) ::kill(child, SIGKILL);
    ASSERT_TRUE(status) << "the child outlived its killed parent";
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

TEST(ChildProcess, AChildOutlivesTheThreadThatStartedIt) {
    std::unique_ptr<ChildProcess> cat;
    pid_t starter_tid = 0;
    // On Linux the parent-death signal follows the thread that created the child, not the whole
    // process. Starting from a thread that ends at once would expose a child tied to it.
    std::thread([&] {
        starter_tid = ::gettid();
        cat = ChildProcess::start({{"/bin/cat"}, {}, false}).process;
    }).join();
    ASSERT_NE(cat, nullptr);
    // Wait until the kernel has let go of the thread: that is when a child tied to the thread
    // rather than to the process would be killed.
    const auto task = "/proc/self/task/" + std::to_string(starter_tid);
    // A join can return slightly before the thread's entry leaves /proc. Up to 500 rounds of 20 ms
    // allow about 10 seconds for that.
    for (int i = 0; i < 500 && std::filesystem::exists(task); ++i)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(std::filesystem::exists(task));

    ASSERT_TRUE(cat->write("still here\n"));
    auto echoed = cat->read_stdout_line(10s);
    EXPECT_EQ(echoed.status, ReadLineResult::Status::Line) << "the child died with its thread";
    EXPECT_EQ(echoed.line, "still here");
}

TEST(ChildProcess, FindsProgramsOnThePathAndInExtraFolders) {
    auto sh = find_executable("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(sh->is_absolute());
    EXPECT_FALSE(find_executable("no-such-program-here"));
    auto dir = std::filesystem::temp_directory_path() / ("cp_extra_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    std::ofstream(dir / "only-here") << "#!/bin/sh\n";
    std::filesystem::permissions(dir / "only-here", std::filesystem::perms::owner_all);
    // The file exists only in this folder, so the name can be found only through the second
    // argument. The owner's execute permission set above makes it a program.
    EXPECT_EQ(find_executable("only-here", {dir}), dir / "only-here");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace jorvo
