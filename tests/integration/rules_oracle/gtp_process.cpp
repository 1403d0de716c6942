/*
 * Runs a GTP engine as a child process and turns its line-based answers into GtpAnswer values. The
 * constructor starts the child, send writes one command and blocks until the matching answer is
 * complete, and the destructor asks the engine to quit before ending it. Commands and answers must
 * stay in step on the same pipes, so one send has to finish before the next begins.
 */
#include "gtp_process.h"

#include <chrono>

namespace jorvo::testing {

namespace {

// Far beyond what GNU Go needs for any command the oracle sends, on a loaded machine too.
constexpr std::chrono::seconds kAnswerLimit{120};

}  // namespace

GtpProcess::GtpProcess(const std::vector<std::string>& argv) {
    ProcessSpec spec;
    spec.argv = argv;
    spec.discard_stderr = true;
    process_ = ChildProcess::start(spec).process;
}

GtpProcess::~GtpProcess() {
    // The pointer is null when the start failed; send then returns a default answer with ok false.
    if (!process_) return;
    process_->write("quit\n");
    process_->close_stdin();
    process_->terminate_and_wait(std::chrono::seconds(3));
}

GtpAnswer GtpProcess::send(const std::string& command) {
    GtpAnswer answer;
    if (!process_ || !process_->write(command + "\n")) return answer;
    std::string response;
    bool started = false;
    for (;;) {
        auto read = process_->read_stdout_line(kAnswerLimit);
        // Returns a fresh answer, not the partly filled one, so an engine that dies after its "="
        // line still gives ok false.
        if (read.status != ReadLineResult::Status::Line) return {};
        const std::string& text = read.line;
        if (!started) {
            // Blank lines before the status line are skipped, while the first blank line after it
            // ends the answer, as GTP prescribes.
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
