/*
 * Runs a real redis-server as a child process in a temporary folder and hands out URLs to its
 * numbered databases. The constructor picks a port and calls launch(), which forks, executes the
 * program and waits until it answers or, with TLS, until its log says it is ready. Only then is
 * pid_ set; a failure leaves its reason in problem_. fresh_url(), stop() and start_again() take
 * the same mutex, so a database is not handed out while the server is being stopped or restarted.
 */
#include "redis_test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "http_fixture_server.h"

namespace jorvo::test {

namespace fs = std::filesystem;

namespace {

// Passed to the server and used to pick numbers: fresh_url() hands out 1 to 15 and leaves 0 alone.
constexpr int databases = 16;

fs::path redis_server_program() {
    for (const char* candidate : {"/usr/bin/redis-server", "/usr/local/bin/redis-server"}) {
        if (::access(candidate, X_OK) == 0) return candidate;
    }
    // An empty path tells launch() that no executable was found.
    return {};
}

// Sends `request` (inline commands) to the server and reads until `expected` has come, something
// else has, or the connection ends.
bool exchange(unsigned short port, const std::string& request, const std::string& expected) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // Two seconds for each send or receive, so a silent server cannot block the caller for good.
    timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    remote.sin_port = htons(port);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
        char buffer[256];
        // A reply may come in pieces, so reading goes on until enough bytes are there: 7 for
        // "+PONG\r\n". A receive of 0 (closed) or -1 (error or timeout) ends it early.
        while (answer.size() < expected.size()) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            answer.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    // Must match exactly, so an error reply, a short one or surplus bytes all count as failure.
    return answer == expected;
}

std::string tail_of(const fs::path& log) {
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    auto all = text.str();
    // The last 2000 bytes keep a problem text short; a log that cannot be opened gives an empty
    // string.
    return all.size() > 2000 ? all.substr(all.size() - 2000) : all;
}

}  // namespace

RedisTestServer& RedisTestServer::shared() {
    // Started on the first call and destroyed at normal program exit, which stops the server and
    // removes its folder.
    static RedisTestServer server;
    return server;
}

RedisTestServer& RedisTestServer::secured() {
    static RedisTestServer server(true);
    return server;
}

RedisTestServer::RedisTestServer(bool secured) : secured_(secured) {
    std::string pattern = (fs::temp_directory_path() / "jorvo-redis-XXXXXX").string();
    // mkdtemp() writes the final name over the X characters, so it needs the string's own buffer.
    // On failure folder_ stays empty, which the destructor and start_again() test for.
    if (!::mkdtemp(pattern.data())) {
        problem_ = "cannot make a temporary folder for Redis";
        return;
    }
    folder_ = pattern;
    if (secured_) {
        const auto identity = jorvo::testing::make_self_signed_identity("localhost");
        // Each temporary stream closes at the end of its statement, so both files are complete
        // before the server reads them.
        std::ofstream(folder_ / "redis.crt") << identity.certificate_pem;
        std::ofstream(folder_ / "redis.key") << identity.private_key_pem;
    }
    // A port found free can be taken before the server binds it: then another one is tried.
    for (int attempt = 0; attempt < 3; ++attempt) {
        port_ = jorvo::testing::unused_loopback_port();
        if (launch()) return;
    }
}

RedisTestServer::~RedisTestServer() {
    // The server goes first, so that it is not still writing into the folder being removed. The
    // error code keeps remove_all() from throwing in a destructor.
    stop();
    std::error_code ec;
    if (!folder_.empty()) fs::remove_all(folder_, ec);
}

std::string RedisTestServer::url() const {
    if (secured_) {
        return std::string("rediss://:") + kSecuredPassword + "@localhost:" + std::to_string(port_);
    }
    return "redis://127.0.0.1:" + std::to_string(port_);
}

// Returns true only with pid_ set and problem_ cleared. On false, any child that was started has
// been reaped, so the caller may try again.
bool RedisTestServer::launch() {
    const auto program = redis_server_program();
    if (program.empty()) {
        problem_ =
            "redis-server is not installed: install the Debian package redis-server "
            "(scripts/bootstrap)";
        return false;
    }
    const auto log = folder_ / "redis.log";
    // Everything the child needs is made before fork: after it, only calls safe in a child of
    // a threaded program.
    std::vector<std::string> args{program.string(),
                                  "--port",
                                  std::to_string(port_),
                                  "--bind",
                                  "127.0.0.1",
                                  "--save",
                                  "",
                                  "--appendonly",
                                  "no",
                                  "--dir",
                                  folder_.string(),
                                  "--databases",
                                  std::to_string(databases),
                                  "--daemonize",
                                  "no"};
    if (secured_) {
        // No plain port at all; TLS on the port, and a password for every login.
        args[2] = "0";
        args.insert(args.end(), {"--tls-port", std::to_string(port_), "--tls-cert-file",
                                 (folder_ / "redis.crt").string(), "--tls-key-file",
                                 (folder_ / "redis.key").string(), "--tls-auth-clients", "no",
                                 "--requirepass", kSecuredPassword});
    }
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not change from here until execv().
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto log_path = log.string();
    // Taken before the fork, so the child can compare it with its parent later.
    const pid_t parent = ::getpid();

    const pid_t pid = ::fork();
    if (pid < 0) {
        problem_ = "cannot start redis-server (fork failed)";
        return false;
    }
    if (pid == 0) {
        // Appending keeps the output of earlier attempts, as retries and restarts use the same
        // file.
        const int out = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
            ::dup2(out, STDERR_FILENO);
        }
        const int null_in = ::open("/dev/null", O_RDONLY);
        if (null_in >= 0) ::dup2(null_in, STDIN_FILENO);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // The death signal covers only a parent that dies after prctl(). If it died between fork()
        // and that call, the parent id has already changed and the child leaves by itself.
        if (::getppid() != parent) _exit(0);
        ::execv(argv[0], argv.data());
        // Reached only when execv() fails. _exit() skips the exit handlers and stream buffers
        // copied from the test program; the waiting parent then sees the child end.
        _exit(127);
    }

    // exchange() speaks plain TCP and cannot ping a TLS port.
    if (secured_) return wait_ready(pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (exchange(port_, "PING\r\n", "+PONG\r\n")) {
            pid_ = pid;
            problem_.clear();
            return true;
        }
        // WNOHANG gives 0 while the child runs. Its pid means that it has ended and is now reaped,
        // for instance because the port was taken, and the constructor then tries another.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            problem_ = "redis-server stopped at once on port " + std::to_string(port_) + ":\n" +
                       tail_of(log);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    problem_ = "redis-server did not answer within 30 s:\n" + tail_of(log);
    return false;
}

// A server without a plain port is ready once it says so in its log.
bool RedisTestServer::wait_ready(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        // Only the last 2000 bytes are searched, so the message must still be near the end of the
        // log.
        if (tail_of(folder_ / "redis.log").find("Ready to accept connections") !=
            std::string::npos) {
            pid_ = pid;
            problem_.clear();
            return true;
        }
        // Without this check a server that fails at startup would cost the full 30 seconds.
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            problem_ = "redis-server stopped at once:\n" + tail_of(folder_ / "redis.log");
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    problem_ = "redis-server did not get ready within 30 s:\n" + tail_of(folder_ / "redis.log");
    return false;
}

std::string RedisTestServer::fresh_url() {
    std::lock_guard lock(mutex_);
    if (!ready()) return {};
    if (secured_) {
        // Only the number moves on here: no command is sent to the server. The URL carries the
        // certificate file as its own CA.
        const int database = ++next_database_ % (databases - 1) + 1;
        return url() + "/" + std::to_string(database) + "?ca=" + (folder_ / "redis.crt").string();
    }
    // Counter values 0 to 14 give databases 1 to 15, and 15 gives 1 again. The sixteenth call
    // therefore empties and reuses the first one's database.
    const int database = next_database_ % (databases - 1) + 1;
    ++next_database_;
    // Both commands go over one connection, since SELECT holds only for the connection that sent
    // it and FLUSHDB empties the selected database. Hence two OK replies.
    const auto select = "SELECT " + std::to_string(database) + "\r\nFLUSHDB\r\n";
    if (!exchange(port_, select, "+OK\r\n+OK\r\n")) {
        problem_ = "cannot empty database " + std::to_string(database) + ":\n" +
                   tail_of(folder_ / "redis.log");
        return {};
    }
    return url() + "/" + std::to_string(database);
}

bool RedisTestServer::stop() {
    std::lock_guard lock(mutex_);
    // Taking the pid and leaving -1 in one step makes a second stop() return false instead of
    // signalling a process that is gone.
    const pid_t pid = pid_.exchange(-1);
    // This guard matters beyond the return value: kill() with -1 would signal every process the
    // user may signal.
    if (pid <= 0) return false;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return true;
}

bool RedisTestServer::start_again() {
    std::lock_guard lock(mutex_);
    // Already running counts as success.
    if (ready()) return true;
    if (folder_.empty() || port_ == 0) return false;
    // Uses the same port and folder, so URLs handed out earlier lead to the new process. The mutex
    // stays locked meanwhile, so fresh_url() can wait as long as the start takes.
    return launch();
}

}  // namespace jorvo::test
