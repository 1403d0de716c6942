/*
 * Starts a private PostgreSQL server in a temporary folder and hands out fresh databases on it.
 * The constructor runs start(), which finds the server programs, creates the data folder with
 * initdb, launches the server and polls until a connection succeeds. A failure does not throw: it
 * leaves a message in problem_ and no running server, and create_database() then returns an empty
 * string. The destructor stops the server and removes the folder, and the databases go with it.
 */
#include "pg_test_cluster.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <pqxx/pqxx>
#include <sstream>
#include <thread>
#include <vector>

namespace jorvo::test {

namespace fs = std::filesystem;

namespace {

// Takes the last folder that holds a postgres program, with paths compared as text: of 15 and 16,
// 16 is used. The error code turns a missing directory into an empty result instead of an
// exception.
fs::path server_programs() {
    std::error_code ec;
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        if (fs::exists(entry.path() / "bin" / "postgres")) found.push_back(entry.path() / "bin");
    }
    if (found.empty()) return {};
    std::sort(found.begin(), found.end());
    return found.back();
}

// Binds to port 0 so the system picks a port, reads it back and closes the socket. Gives 0 on
// failure. Nothing reserves the port afterwards.
unsigned short free_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof local;
    unsigned short port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) == 0) {
        port = ntohs(local.sin_port);
    }
    ::close(fd);
    return port;
}

// Runs `args` as `user` (when not null) with its output appended to `log`; `stop_with_parent`
// makes the child end when this process does.
pid_t spawn_as(const passwd* user, const std::vector<std::string>& args, const fs::path& log,
               bool stop_with_parent) {
    // Taken before the fork, so the child can later tell whether its parent is still the same
    // process.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    // The caller gets the child's id, or -1 when the fork failed. What follows runs in the child,
    // which leaves by execv or _exit.
    if (pid != 0) return pid;
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
        ::dup2(out, STDOUT_FILENO);
        ::dup2(out, STDERR_FILENO);
    }
    const int null_in = ::open("/dev/null", O_RDONLY);
    if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
    // The group changes first: once the user is no longer root, the process may not change its
    // group.
    if (user && (::setgid(user->pw_gid) != 0 || ::setuid(user->pw_uid) != 0)) _exit(126);
    // Set after the change of user, which clears it. SIGINT is the server's fast shutdown.
    if (stop_with_parent) {
        ::prctl(PR_SET_PDEATHSIG, SIGINT);
        // A parent that ended before prctl() sends no signal, so a changed parent id is checked
        // for here.
        if (::getppid() != parent) _exit(0);
    }
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    // Reached only when execv failed. _exit skips the exit handlers and static destructors copied
    // from the test process.
    _exit(127);
}

std::string tail_of(const fs::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    auto all = text.str();
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

std::string uri_for(unsigned short port, const std::string& database) {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port) + "/" + database;
}

}  // namespace

// Created on first use and destroyed at normal program exit, so callers share one server and its
// start-up cost.
PgTestCluster& PgTestCluster::shared() {
    static PgTestCluster cluster;
    return cluster;
}

PgTestCluster::PgTestCluster() {
    start();
}

PgTestCluster::~PgTestCluster() {
    // A pid of -1 must not get through: kill() would take it as every process it may signal.
    if (pid_ > 0) {
        ::kill(pid_, SIGINT);
        // Waits for the server to end before its folder is removed, so that it is not still
        // writing there.
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

bool PgTestCluster::start() {
    const auto bin = server_programs();
    if (bin.empty()) {
        problem_ =
            "PostgreSQL's server programs are not in /usr/lib/postgresql/*/bin: install the Debian "
            "package postgresql (scripts/bootstrap)";
        return false;
    }
    const passwd* user = nullptr;
    // PostgreSQL refuses to run as root, so root hands both programs to the postgres user.
    if (::geteuid() == 0) {
        user = ::getpwnam("postgres");
        if (!user) {
            problem_ = "running as root and there is no postgres user to run PostgreSQL as";
            return false;
        }
    }
    std::string pattern = (fs::temp_directory_path() / "jorvo-pg-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the pattern holds the real path afterwards. The folder
    // is open to its owner alone, which is why it is handed over below.
    if (!::mkdtemp(pattern.data())) {
        problem_ = "cannot make a temporary folder for PostgreSQL";
        return false;
    }
    folder_ = pattern;
    if (user && ::chown(folder_.c_str(), user->pw_uid, user->pw_gid) != 0) {
        problem_ = "cannot give " + folder_.string() + " to the postgres user";
        return false;
    }
    const auto data = folder_ / "data";
    const auto log = folder_ / "postgres.log";
    // The trust method lets the tests connect without a password. Skipping the sync saves time on
    // data that is thrown away.
    const pid_t initdb = spawn_as(user,
                                  {(bin / "initdb").string(), "-D", data.string(), "-A", "trust",
                                   "-U", "postgres", "-E", "UTF8", "--locale=C", "--no-sync"},
                                  log, false);
    int status = 0;
    if (initdb < 0 || ::waitpid(initdb, &status, 0) != initdb || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
        problem_ = "initdb failed:\n" + tail_of(log);
        return false;
    }
    // A port found free can be taken before the server binds it: then another one is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = free_port();
        // Durability settings are off for speed, as the data need not survive a crash. The Unix
        // socket goes into the temporary folder, away from other servers.
        pid_ =
            spawn_as(user,
                     {(bin / "postgres").string(), "-D", data.string(), "-p", std::to_string(port_),
                      "-k", folder_.string(), "-c", "listen_addresses=127.0.0.1", "-c", "fsync=off",
                      "-c", "synchronous_commit=off", "-c", "full_page_writes=off"},
                     log, true);
        const auto conninfo = "host=127.0.0.1 port=" + std::to_string(port_) +
                              " user=postgres dbname=postgres connect_timeout=5";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            try {
                pqxx::connection probe(conninfo);
                return true;
            } catch (const std::exception&) {
                // not accepting connections yet
            }
            // Ends the polling early when the server has exited, for example because its port was
            // taken. This call also reaps it, so the check below gets -1 and not 0.
            if (::waitpid(pid_, &status, WNOHANG) == pid_) break;  // it stopped
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Zero means the server still runs but accepted no connection within the 60 seconds; it is
        // killed and reaped before the next attempt.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }
    problem_ = "the PostgreSQL server did not start:\n" + tail_of(log);
    return false;
}

std::string PgTestCluster::create_database() {
    // Guards the counter and problem_ when tests on several threads ask for databases.
    std::lock_guard lock(mutex_);
    if (pid_ <= 0) return {};
    // The process id and a counter make the name unique within the cluster, such as
    // jorvo_test_4321_1. A failed creation still uses up its number.
    const auto name =
        "jorvo_test_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_);
    try {
        pqxx::connection admin(uri_for(port_, "postgres"));
        // CREATE DATABASE cannot run inside a transaction block, so an ordinary pqxx transaction
        // would fail.
        pqxx::nontransaction tx(admin);
        tx.exec("CREATE DATABASE " + tx.quote_name(name));
    } catch (const std::exception& e) {
        problem_ = std::string("cannot create a database: ") + e.what();
        return {};
    }
    return uri_for(port_, name);
}

}  // namespace jorvo::test
