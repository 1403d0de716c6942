#pragma once
// Helpers of the application's integration tests: child processes with their own environment,
// the real game server on a free loopback port with a temporary data folder, and boot logs.

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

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

class GameServer {
  public:
    GameServer();
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Starts `jorvo_server serve` on a free loopback port; false when it does not come up.
    bool start();
    void stop();

    // An account made with the administrator command; the password goes in on standard input.
    bool create_user(const std::string& handle, const std::string& password,
                     const std::string& language = "ja", double elo = 0) const;

    // `jorvo_server admin --data DIR args...`: the exit status and everything it printed.
    std::pair<int, std::string> admin(const std::vector<std::string>& args) const;

    unsigned short port() const { return port_; }
    const std::filesystem::path& data_dir() const { return data_dir_; }

  private:
    std::filesystem::path data_dir_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

// The lines of a file (empty when it cannot be read).
std::vector<std::string> read_lines(const std::filesystem::path& path);
// The tag of a boot-log line ("2024-05-01 10:00:00 +   0.12s (d  0.01s) tag" gives "tag").
std::string boot_tag(const std::string& line);
// A free loopback port number (bound once, then released).
unsigned short free_port();

}  // namespace jorvo::apptest
