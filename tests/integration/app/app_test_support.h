#pragma once
// Helpers of the application's integration tests: child processes with their own environment,
// accounts on the shared game server, and boot logs.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server_process.h"

namespace jorvo::apptest {

struct Spawned {
    pid_t pid = -1;
    explicit operator bool() const { return pid > 0; }
};

// Starts `args` with the current environment changed by `env` (an empty value unsets), its
// output appended to `output`.
Spawned spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
              const std::filesystem::path& output, const std::filesystem::path& stdin_file = {});
// The exit status (128 + signal when killed), or nothing while it still runs after `timeout_s`.
std::optional<int> wait_for_exit(pid_t pid, double timeout_s);
// SIGTERM, then SIGKILL when it has not ended within `grace_s`; reaps it.
void terminate(pid_t pid, double grace_s = 20);

// The server every in-process test talks to, started by main; the client's address is fixed per
// process.
extern test::ServerProcess* shared_server;

// An account on the shared server as the administrator command makes it (a rating of 0 leaves the
// server's default).
bool create_user(const std::string& handle, const std::string& password,
                 const std::string& language = "ja", double elo = 0);

// The lines of a file (empty when it cannot be read).
std::vector<std::string> read_lines(const std::filesystem::path& path);
// The tag of a boot-log line ("2024-05-01 10:00:00 +   0.12s (d  0.01s) tag" gives "tag").
std::string boot_tag(const std::string& line);
// A free loopback port number (bound once, then released).
unsigned short free_port();

}  // namespace jorvo::apptest
