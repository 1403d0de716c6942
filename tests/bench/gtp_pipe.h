#pragma once
// A GTP engine process spoken to directly, one command at a time, for the benchmarks that time
// an engine beside the client's way of driving it. A process that does not start or stops
// answering throws.

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/child_process.h"

namespace jorvo::bench {

class GtpPipe {
  public:
    explicit GtpPipe(const ProcessSpec& spec) {
        auto started = ChildProcess::start(spec);
        if (!started.process) throw std::runtime_error("did not start: " + started.error);
        process_ = std::move(started.process);
    }
    ~GtpPipe() {
        command_or_nothing("quit");
        process_->wait_for_exit(std::chrono::seconds(3));
    }
    GtpPipe(const GtpPipe&) = delete;
    GtpPipe& operator=(const GtpPipe&) = delete;

    // The answer's lines joined, up to the empty line that ends it.
    std::string command(const std::string& cmd) {
        process_->write(cmd + "\n");
        std::string answer;
        for (;;) {
            auto line = process_->read_stdout_line(std::chrono::seconds(120));
            if (line.status != ReadLineResult::Status::Line) {
                throw std::runtime_error("no answer to " + cmd);
            }
            if (line.line.empty()) {
                if (!answer.empty()) return answer;
                continue;
            }
            answer += line.line;
        }
    }

  private:
    void command_or_nothing(const std::string& cmd) {
        try {
            command(cmd);
        } catch (const std::exception&) {
        }
    }

    std::unique_ptr<ChildProcess> process_;
};

// GNU Go itself at `level`, as the adapter starts it.
inline ProcessSpec direct_gnugo_spec(int level) {
    const auto gnugo = find_executable("gnugo", {"/usr/games"});
    if (!gnugo) throw std::runtime_error("gnugo is not installed");
    return {{gnugo->string(), "--mode", "gtp", "--quiet", "--level", std::to_string(level),
             "--chinese-rules", "--never-resign"},
            {},
            true};
}

}  // namespace jorvo::bench
