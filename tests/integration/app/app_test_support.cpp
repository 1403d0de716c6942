/*
 * Child processes start in a process group of their own and are reaped by polling, so a test can
 * bound how long it waits for them. The pid that spawn returns goes to wait_for_exit, or to
 * terminate, which signals the child and then reaps it through wait_for_exit. create_user goes
 * through shared_server and fails while that pointer is null. The remaining helpers read boot logs
 * and pick ports, and keep no state.
 */
#include "app_test_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace jorvo::apptest {

namespace fs = std::filesystem;

Spawned spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const fs::path& output, const fs::path& stdin_file) {
    // Keyed by name, so a value from `env` replaces the inherited one instead of standing beside
    // it.
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Splits at the first '=' only: "A=b=c" gives the name "A" and the value "b=c".
        const auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : env) {
        if (value.empty()) {
            merged.erase(name);
        } else {
            merged[name] = value;
        }
    }
    std::vector<std::string> env_entries;
    for (const auto& [name, value] : merged) env_entries.push_back(name + "=" + value);
    std::vector<char*> envp;
    // Pointers are taken once env_entries is complete; a later push_back could move the strings
    // and leave them dangling.
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // Runs after descriptor 1 is opened, so both streams share one open file and its offset.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    // Its own process group, so that a script and everything it starts can be stopped at once.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 makes the child's pid its group id, which terminate needs for kill(-pid).
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    Spawned child;
    // posix_spawn returns an error number; the pid is then set to -1, so Spawned tests false.
    if (posix_spawn(&child.pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0) {
        child.pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

std::optional<int> wait_for_exit(pid_t pid, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // Nothing left to reap, for example a pid already waited for. The -1 is a value, so
        // terminate takes the child as ended.
        if (done < 0) return -1;
        // Checked after waitpid, so a child that has already ended is reported even with a timeout
        // of 0.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void terminate(pid_t pid, double grace_s) {
    // kill treats 0 and negative pids as groups, and -1 as every process it may signal.
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    if (!wait_for_exit(pid, grace_s)) {
        ::kill(-pid, SIGKILL);
        ::kill(pid, SIGKILL);
        wait_for_exit(pid, 30);
    }
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string boot_tag(const std::string& line) {
    // In "+   0.12s (d  0.01s) tag" the first "s) " is the one after 0.01; three characters on,
    // the tag begins.
    const auto close = line.find("s) ");
    return close == std::string::npos ? std::string() : line.substr(close + 3);
}

unsigned short free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind lets the kernel choose one and getsockname reads it back.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

bool create_user(const std::string& handle, const std::string& password,
                 const std::string& language, double elo) {
    test::NewAccount account;
    account.handle = handle;
    account.password = password;
    account.language = language;
    account.elo = elo;
    account.rank.clear();
    account.email = handle + "@example.com";
    return shared_server && test::create_user(*shared_server, account);
}

}  // namespace jorvo::apptest
