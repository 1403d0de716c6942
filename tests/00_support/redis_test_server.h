#pragma once
// A throwaway Redis server for tests: redis-server from the Debian package on a free loopback
// port, in a temporary folder, keeping nothing on disk; started on first use and stopped when
// the test program ends (or dies: the server is killed when the thread that started it goes, so
// start it from the main thread). Tests that must not see each other's keys each take a database
// of their own with fresh_url().

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>

namespace jorvo::test {

class RedisTestServer {
  public:
    // The program's one server, started on the first call.
    static RedisTestServer& shared();
    // Another, which takes only TLS connections (a self-signed certificate for "localhost") and
    // only logins with a password, as a Redis on another machine would be set up.
    static RedisTestServer& secured();

    ~RedisTestServer();
    RedisTestServer(const RedisTestServer&) = delete;
    RedisTestServer& operator=(const RedisTestServer&) = delete;

    bool ready() const { return pid_.load() > 0; }
    // Why the server could not be started (or a database not be emptied), with its log's tail.
    const std::string& problem() const { return problem_; }

    unsigned short port() const { return port_; }
    // "redis://127.0.0.1:PORT" (database 0).
    std::string url() const;
    // The URL of the next of databases 1 to 15, in turn, emptied first; empty (see problem())
    // when the server is not running. For the secured server: "rediss://" with the password
    // and the certificate to check the server's with, and not emptied (nothing else uses it).
    std::string fresh_url();

    // Kills the server (its connections close at once, as in a crash); false if none was running.
    bool stop();
    // Starts it again on the same port, empty; false (see problem()) when it does not answer.
    bool start_again();

    static constexpr const char* kSecuredPassword = "a-redis-password";

  private:
    explicit RedisTestServer(bool secured = false);
    bool launch();
    bool wait_ready(pid_t pid);

    std::mutex mutex_;
    std::filesystem::path folder_;
    std::atomic<pid_t> pid_{-1};
    unsigned short port_ = 0;
    int next_database_ = 0;
    std::string problem_;
    const bool secured_;
};

}  // namespace jorvo::test
