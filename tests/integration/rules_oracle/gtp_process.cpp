#include "gtp_process.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace jorvo::testing {

GtpProcess::GtpProcess(const std::vector<std::string>& argv) {
    int in_pipe[2];
    int out_pipe[2];
    if (pipe(in_pipe) != 0) return;
    if (pipe(out_pipe) != 0) {
        close(in_pipe[0]);
        close(in_pipe[1]);
        return;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    if (pid < 0) {
        close(in_pipe[1]);
        close(out_pipe[0]);
        return;
    }
    signal(SIGPIPE, SIG_IGN);
    pid_ = pid;
    to_engine_ = in_pipe[1];
    from_engine_ = out_pipe[0];
}

GtpProcess::~GtpProcess() {
    if (pid_ <= 0) return;
    close(to_engine_);  // end of input makes GTP engines quit
    close(from_engine_);
    int status = 0;
    for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i) usleep(20000);
    if (waitpid(pid_, &status, WNOHANG) == 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &status, 0);
    }
}

bool GtpProcess::read_line(std::string& line) {
    for (;;) {
        const auto newline = pending_.find('\n');
        if (newline != std::string::npos) {
            line = pending_.substr(0, newline);
            pending_.erase(0, newline + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        char buffer[4096];
        const ssize_t n = read(from_engine_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(n));
    }
}

GtpAnswer GtpProcess::send(const std::string& command) {
    GtpAnswer answer;
    if (pid_ <= 0) return answer;
    const std::string line = command + "\n";
    if (write(to_engine_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return answer;
    }
    std::string text;
    std::string response;
    bool started = false;
    while (read_line(text)) {
        if (!started) {
            if (text.empty()) continue;
            started = true;
            answer.ok = text[0] == '=';
            response = text.substr(1);
        } else if (text.empty()) {
            break;
        } else {
            response += "\n" + text;
        }
    }
    const auto first = response.find_first_not_of(" \t\n");
    const auto last = response.find_last_not_of(" \t\n");
    answer.text = first == std::string::npos ? "" : response.substr(first, last - first + 1);
    return answer;
}

}  // namespace jorvo::testing
