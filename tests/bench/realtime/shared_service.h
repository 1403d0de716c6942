#pragma once
// Several jorvo_server processes acting as one service: they share a fresh database in the
// test PostgreSQL server and the test Redis, and each has its own data folder and port.

#include <memory>
#include <string>
#include <vector>

#include "server_process.h"

namespace jorvo::bench {

class SharedService {
  public:
    explicit SharedService(int processes);
    ~SharedService();

    // Starts PostgreSQL and Redis when they are not running yet and makes the service's
    // database; false (with `error` set) when either cannot be had.
    bool prepare(std::string& error);
    const std::string& database_uri() const { return database_uri_; }

    // Starts every process with `extra_args` after the shared database and Redis; false (with
    // `error` naming the process's output) when one does not start.
    bool start(const std::vector<std::string>& extra_args, std::string& error);
    std::vector<unsigned short> ports() const;
    // The server processes, and Redis when it can be found (it is shared by them).
    std::vector<pid_t> pids() const;
    void stop();

  private:
    std::vector<std::unique_ptr<test::ServerProcess>> processes_;
    std::string database_uri_;
    std::string redis_url_;
};

}  // namespace jorvo::bench
