/*
 * Runs the server binary as child processes on one temporary data folder: a lasting one that
 * serves, and a short one for each administrator command. Starting learns the port from a file the
 * child writes, and stopping or killing reaps the child and resets the process id, so the same
 * object can be started again on the same data. Mail is read straight from the outbox in that
 * folder. The raw exchange uses a plain socket, so a test can send bytes that are not valid HTTP.
 */
#include "server_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

extern char** environ;

namespace jorvo::test {

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts args[0], which must be a path because PATH is not searched, and returns its process id,
// or -1 when it could not be started. An empty `stdin_file` gives the child /dev/null.
pid_t spawn(const std::vector<std::string>& args, const fs::path& stdin_file,
            const fs::path& output_file) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(
        &actions, 0, stdin_file.empty() ? "/dev/null" : stdin_file.c_str(), O_RDONLY, 0);
    // Appending keeps the output of earlier runs when a server is started again on the same
    // folder.
    posix_spawn_file_actions_addopen(&actions, 1, output_file.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so descriptor 1 is already the output file
    // when 2 is made a copy of it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    // These pointers borrow the strings in `args`, which outlive the call; the list has to end
    // with a null pointer.
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The exit status, or nothing when the process is still running after `timeout_s`.
std::optional<int> wait_for(pid_t pid, double timeout_s) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout_s);
    while (true) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        // A death by signal is told apart from an ordinary exit as a shell does it: SIGKILL (9)
        // gives 137.
        if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        // waitpid fails when there is no such child, for instance because it was already reaped.
        // That counts as ended with -1, not as still running.
        if (done < 0) return -1;
        // Checked after waitpid, so a timeout of 0 still looks at the process once.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Every test connects from 127.0.0.1, and a busy test program registers, resets and uploads
// more from there in an hour than a production server allows one address. Those limits are
// raised unless the test's own configuration sets them; a test of a limit sets it itself. The
// processes of one service share a secret, as in production.
void write_test_defaults(const fs::path& config_file) {
    nlohmann::json config = nlohmann::json::object();
    {
        std::ifstream in(config_file);
        // With exceptions off, broken JSON gives a discarded value, which is not an object, so the
        // next line starts from an empty configuration.
        if (in) config = nlohmann::json::parse(in, nullptr, false);
        if (!config.is_object()) config = nlohmann::json::object();
    }
    for (const char* key :
         {"registrations_per_address_per_hour", "reset_requests_per_address_per_hour",
          "code_checks_per_address_per_hour", "email_changes_per_address_per_hour",
          "client_log_mb_per_address_per_hour", "client_log_requests_per_address_per_hour"}) {
        if (!config.contains(key)) config[key] = 1000000;
    }
    // Processes of one service in a test share this, as an administrator's would share theirs.
    if (!config.contains("cluster_secret")) config["cluster_secret"] = "a-test-service-secret";
    // Written in full beside the target and then renamed over it, so the configuration is never
    // seen half written.
    const auto temporary = fs::path(config_file.string() + ".new");
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << config.dump(2) << "\n";
    }
    std::error_code ec;
    fs::rename(temporary, config_file, ec);
}

}  // namespace

fs::path server_binary() {
    return JORVO_SERVER_BINARY;
}

ServerProcess::ServerProcess() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp writes the chosen name over the X's in place, hence the writable, null-terminated
    // copy. If it fails, data_dir_ stays empty and the destructor removes nothing.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/jorvo-server-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data())) data_dir_ = buffer.data();
}

ServerProcess::~ServerProcess() {
    // The child has to be gone before its folder is removed, or it could still be writing files
    // there.
    if (pid_ > 0) kill_hard();
    std::error_code ec;
    if (!data_dir_.empty()) fs::remove_all(data_dir_, ec);
}

bool ServerProcess::start(const std::vector<std::string>& extra_args) {
    const auto port_file = data_dir_ / "port";
    std::error_code ec;
    // A port file left by an earlier run would be read below as the new server's port.
    fs::remove(port_file, ec);
    std::vector<std::string> args = {server_binary().string(),
                                     "serve",
                                     "--data",
                                     data_dir_.string(),
                                     "--port",
                                     "0",
                                     "--port-file",
                                     port_file.string()};
    // Every test client comes from 127.0.0.1, so the limits per address would be shared by all
    // of a test's players; a test of those limits sets its own after these.
    args.insert(args.end(), {"--max-connections-per-address", "100000",
                             "--engine-requests-per-address", "1000"});
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    // Done at every start and before the child exists. A test that wants its own settings writes
    // server_config.json before calling start(), and they are kept.
    write_test_defaults(data_dir_ / "server_config.json");
    pid_ = spawn(args, {}, data_dir_ / "server_output.txt");
    if (pid_ <= 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (std::chrono::steady_clock::now() < deadline) {
        // The file may be seen before its number is written.
        std::istringstream text(read_file(port_file));
        int port = 0;
        if (text >> port && port > 0) {
            port_ = static_cast<unsigned short>(port);
            return true;
        }
        // A server that exits early ends the wait at once instead of using up the two minutes.
        // wait_for has already reaped it, so the id must be forgotten: the system may give it to
        // another process.
        if (wait_for(pid_, 0)) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

int ServerProcess::stop() {
    if (pid_ <= 0) return -1;
    ::kill(pid_, SIGTERM);
    auto status = wait_for(pid_, 60);
    // No exit within a minute of SIGTERM: the server is killed, and -1 tells the test that it did
    // not shut down by itself.
    if (!status) {
        kill_hard();
        return -1;
    }
    pid_ = -1;
    return *status;
}

void ServerProcess::kill_hard() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    // Reaping keeps the child from staying behind as a zombie and makes sure it has ended before
    // the caller goes on.
    wait_for(pid_, 60);
    pid_ = -1;
}

CommandResult ServerProcess::admin(const std::vector<std::string>& args,
                                   const std::string& input) const {
    static int serial = 0;
    // The process id and a counter keep the names of successive calls apart, as in
    // "admin-4321-1.in" and "admin-4321-2.in".
    const auto stem =
        data_dir_ / ("admin-" + std::to_string(getpid()) + "-" + std::to_string(++serial));
    const auto in_file = fs::path(stem.string() + ".in");
    const auto out_file = fs::path(stem.string() + ".out");
    {
        // Input and output pass through files rather than pipes, so neither side can block on a
        // full pipe, however long the text is.
        std::ofstream in(in_file, std::ios::binary);
        in << input;
    }
    std::vector<std::string> full = {server_binary().string(), "admin", "--data",
                                     data_dir_.string()};
    full.insert(full.end(), args.begin(), args.end());
    CommandResult result;
    const pid_t pid = spawn(full, in_file, out_file);
    // A command that could not be started and one still running after 120 seconds both give -1.
    if (pid > 0) result.exit_code = wait_for(pid, 120).value_or(-1);
    result.output = read_file(out_file);
    std::error_code ec;
    fs::remove(in_file, ec);
    fs::remove(out_file, ec);
    return result;
}

std::string ServerProcess::base_url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::optional<std::string> ServerProcess::newest_in_mail_to(const std::string& address,
                                                            const std::regex& pattern) const {
    std::vector<fs::path> mails;
    std::error_code ec;
    // With an error code, a missing outbox is an empty range rather than an exception, so the
    // answer is then "no mail".
    for (const auto& entry : fs::directory_iterator(data_dir_ / "outbox", ec)) {
        if (entry.path().extension() == ".eml") mails.push_back(entry.path());
    }
    // Names begin with the time; among mails of the same second, the newest file wins.
    std::sort(mails.begin(), mails.end(), [](const fs::path& a, const fs::path& b) {
        std::error_code e;
        return fs::last_write_time(a, e) < fs::last_write_time(b, e);
    });
    for (auto it = mails.rbegin(); it != mails.rend(); ++it) {
        const auto text = read_file(*it);
        if (text.find("\r\nTo: " + address + "\r\n") == std::string::npos) continue;
        std::smatch match;
        // Newer mails to the address that lack the pattern are passed over, so a notice sent after
        // a code does not hide the code.
        if (std::regex_search(text, match, pattern)) return match[1].str();
    }
    return std::nullopt;
}

std::optional<std::string> ServerProcess::newest_code_for(const std::string& address) const {
    // The code must follow a colon and a space and end its line: ": 123456" matches, ": 1234567"
    // does not.
    static const std::regex code(R"(: (\d{6})\r\n)");
    return newest_in_mail_to(address, code);
}

std::optional<std::string> ServerProcess::newest_recovery_key_for(
    const std::string& address) const {
    // Four groups of five joined by hyphens, at the end of a line, such as
    // "ABCDE-23456-FGHJK-789MN"; the digits 0 and 1 do not match.
    static const std::regex key(R"(\s([A-Z2-9]{5}(?:-[A-Z2-9]{5}){3})\r\n)");
    return newest_in_mail_to(address, key);
}

std::size_t ServerProcess::outbox_size() const {
    std::size_t count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(data_dir_ / "outbox", ec)) {
        if (entry.path().extension() == ".eml") ++count;
    }
    return count;
}

bool create_user(const ServerProcess& server, const NewAccount& account) {
    std::vector<std::string> args = {"create-user", account.handle};
    const auto add = [&](const char* option, const std::string& value) {
        if (value.empty()) return;
        args.push_back(option);
        args.push_back(value);
    };
    std::ostringstream elo_text;
    // A stream writes 1500 as "1500", where std::to_string would give "1500.000000". A rating of 0
    // or less leaves the text empty, so the option is left out.
    if (account.elo > 0) elo_text << account.elo;
    add("--email", account.email);
    add("--real-name", "Test Player");
    add("--elo", elo_text.str());
    add("--rank", account.rank);
    add("--language", account.language);
    // The password goes in on standard input, ended by a newline, and so does not appear among the
    // command's arguments.
    return server.admin(args, account.password + "\n").exit_code == 0;
}

bool create_user(const ServerProcess& server, const std::string& handle,
                 const std::string& password, double elo, const std::string& email) {
    NewAccount account;
    account.handle = handle;
    account.password = password;
    account.elo = elo;
    account.email = email;
    return create_user(server, account);
}

std::string raw_exchange(unsigned short port, const std::string& bytes, double timeout_s,
                         const std::string& source) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    if (!source.empty()) {
        // The port stays 0, so the system picks a free one; only the source address is fixed.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        if (inet_pton(AF_INET, source.c_str(), &local.sin_addr) != 1 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            ::close(fd);
            return {};
        }
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{};
    limit.tv_sec = static_cast<long>(timeout_s);
    // A timeout of 1.5 becomes 1 second and 500000 microseconds. The limit applies to each send or
    // receive call, not to the exchange as a whole, and 0 would mean no limit.
    limit.tv_usec = static_cast<long>((timeout_s - static_cast<double>(limit.tv_sec)) * 1e6);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    std::string response;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            // Without MSG_NOSIGNAL, a server that closes early would end the test program with
            // SIGPIPE. Here sending just stops, and whatever the server answered is still read.
            const auto n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        char buffer[4096];
        while (true) {
            const auto n = ::recv(fd, buffer, sizeof buffer, 0);
            // Zero means the server closed, a negative value an error or the time limit; either
            // way the bytes received so far are returned. A connection the server keeps open
            // therefore costs the full timeout.
            if (n <= 0) break;
            response.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return response;
}

int status_of(const std::string& response) {
    // "HTTP/1.1 404 Not Found" gives 404; an empty answer, as after a failed connection, gives 0.
    static const std::regex status_line(R"(^HTTP/1\.[01] (\d{3}))");
    std::smatch match;
    if (!std::regex_search(response, match, status_line)) return 0;
    return std::stoi(match[1].str());
}

}  // namespace jorvo::test
