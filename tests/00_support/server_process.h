#pragma once
// The real jorvo_server, started on a free loopback port with a temporary data folder, and the
// administrator command on that folder.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace jorvo::test {

struct CommandResult {
    int exit_code = -1;
    std::string output;  // standard output and standard error together
};

class ServerProcess {
  public:
    // A fresh temporary data folder, removed again by the destructor.
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts `serve` and waits (generously) until it listens; false when it does not. The limits
    // per address are lifted (all test clients share 127.0.0.1); `extra_args` come after and
    // win over them.
    bool start(const std::vector<std::string>& extra_args = {});
    // SIGTERM and wait; the exit status (or -1 when it had to be killed).
    int stop();
    // SIGKILL and reap.
    void kill_hard();
    bool running() const { return pid_ > 0; }
    // The process id while it runs, -1 otherwise.
    pid_t pid() const { return pid_; }

    // `jorvo_server admin --data DIR …` with `input` on standard input.
    CommandResult admin(const std::vector<std::string>& args, const std::string& input = "") const;

    const std::filesystem::path& data_dir() const { return data_dir_; }
    unsigned short port() const { return port_; }
    std::string base_url() const;

    // The six-digit code of the newest mail to `address` in the outbox, if any.
    std::optional<std::string> newest_code_for(const std::string& address) const;
    // The recovery key of the newest mail to `address` that carries one, if any.
    std::optional<std::string> newest_recovery_key_for(const std::string& address) const;
    // How many mails the outbox holds.
    std::size_t outbox_size() const;

  private:
    // The first group of `pattern` in the newest mail to `address` that matches it.
    std::optional<std::string> newest_in_mail_to(const std::string& address,
                                                 const std::regex& pattern) const;

    std::filesystem::path data_dir_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
};

// An account as the administrator command makes it; empty texts and a rating of 0 leave the
// server's own defaults.
struct NewAccount {
    std::string handle;
    std::string password;
    double elo = 1500;
    std::string rank = "1級";
    std::string email = "player@example.com";
    std::string language;
};

// Creates an account through the admin command (fast, no HTTP).
bool create_user(const ServerProcess& server, const NewAccount& account);
bool create_user(const ServerProcess& server, const std::string& handle,
                 const std::string& password, double elo = 1500,
                 const std::string& email = "player@example.com");

// Sends raw bytes to the server and reads until it closes or `timeout_s` passes. `source`, when
// given, is the loopback address the connection comes from (127.x.y.z), so that tests of
// per-address limits can speak as several addresses.
std::string raw_exchange(unsigned short port, const std::string& bytes, double timeout_s = 30,
                         const std::string& source = "");
// The status code of a raw HTTP answer, 0 when there is none.
int status_of(const std::string& response);

std::filesystem::path server_binary();

}  // namespace jorvo::test
