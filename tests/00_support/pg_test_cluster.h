#pragma once
// A throwaway PostgreSQL server for tests: initdb into a temporary folder and the server on a
// free loopback port, started on first use and stopped when the test program ends (or dies:
// the server is told to stop when its parent goes). When the program runs as root, the server
// runs as the `postgres` user, because PostgreSQL refuses to run as root.

#include <sys/types.h>

#include <filesystem>
#include <mutex>
#include <string>

namespace jorvo::test {

class PgTestCluster {
  public:
    // The program's one cluster, started on the first call.
    static PgTestCluster& shared();

    ~PgTestCluster();
    PgTestCluster(const PgTestCluster&) = delete;
    PgTestCluster& operator=(const PgTestCluster&) = delete;

    bool ready() const { return pid_ > 0; }
    // Why the cluster (or the last database) could not be made, with the server's log.
    const std::string& problem() const { return problem_; }

    // A fresh empty database and its URI; empty (see problem()) on failure.
    std::string create_database();

    unsigned short port() const { return port_; }

  private:
    PgTestCluster();
    bool start();

    std::mutex mutex_;
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    unsigned short port_ = 0;
    int databases_ = 0;
    std::string problem_;
};

}  // namespace jorvo::test
