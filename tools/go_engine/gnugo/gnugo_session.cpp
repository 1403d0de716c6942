/*
 * Launches GNU Go as a child process and exchanges GTP commands with it over its standard input
 * and output. The rules become command-line flags at launch, and one trial exchange decides
 * whether the session is handed out. After that, each command writes one line and reads until the
 * blank line that ends a GTP answer. A failed write, the end of the output or a passed deadline
 * clears alive_ for good, and later commands then return Dead at once, so the caller has to start
 * a new session.
 */
#include "gnugo_session.h"

#include <algorithm>
#include <cctype>

namespace jorvo::go_engine {

std::unique_ptr<GnuGoSession> GnuGoSession::start(const std::filesystem::path& program, int level,
                                                  const GnuGoRules& rules, std::string* error) {
    ProcessSpec spec;
    spec.argv = {program.string(), "--mode", "gtp", "--quiet", "--level", std::to_string(level),
                 rules.territory_scoring ? "--japanese-rules" : "--chinese-rules",
                 // Resignation is the adapter's decision, made by KataGo's settings.
                 "--never-resign"};
    if (rules.ko == "positional") spec.argv.push_back("--positional-superko");
    if (rules.ko == "situational") spec.argv.push_back("--situational-superko");
    if (rules.suicide) spec.argv.push_back("--allow-suicide");
    spec.discard_stderr = true;
    auto started = ChildProcess::start(spec);
    if (!started.process) {
        if (error) *error = "Could not start GNU Go: " + started.error;
        return nullptr;
    }
    std::unique_ptr<GnuGoSession> session(new GnuGoSession());
    session->process_ = std::move(started.process);
    session->rules_ = rules;
    session->level_ = level;
    // Has to be set before the first exchange, because command() refuses to write while the
    // session is not alive.
    session->alive_ = true;
    // A first exchange proves that the program really is a GTP engine.
    if (!session->command("protocol_version", Clock::now() + std::chrono::seconds(30)).ok()) {
        if (error) *error = "GNU Go did not answer at " + program.string();
        return nullptr;
    }
    return session;
}

GtpReply GnuGoSession::command(const std::string& cmd, std::optional<Clock::time_point> deadline) {
    GtpReply reply;
    if (!alive_) return reply;
    if (!process_->write(cmd + "\n")) {
        alive_ = false;
        return reply;
    }
    bool in_answer = false;
    std::string text;
    for (;;) {
        // This is the longest single wait, not a limit on the answer: after a timeout the loop
        // goes round and checks the deadline again. Without a deadline it waits until an answer or
        // the end of the output.
        auto limit = std::chrono::milliseconds(60'000);
        if (deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                process_->kill();
                alive_ = false;
                reply.status = GtpReply::Status::TimedOut;
                return reply;
            }
            limit = std::min(limit, left);
        }
        auto line = process_->read_stdout_line(limit);
        if (line.status == ReadLineResult::Status::Timeout) continue;
        if (line.status == ReadLineResult::Status::End) {
            alive_ = false;
            reply.status = GtpReply::Status::Dead;
            return reply;
        }
        if (!in_answer) {
            // Blank lines and stray output before the status line are skipped, so they are not
            // taken for the end of the answer.
            if (line.line.empty() || (line.line[0] != '=' && line.line[0] != '?')) continue;
            in_answer = true;
            reply.status = line.line[0] == '=' ? GtpReply::Status::Ok : GtpReply::Status::Refused;
            // Skips an optional command id and one blank. "=12 B+3.5" and "= B+3.5" both leave
            // "B+3.5", and a number in the answer itself survives because the blank stops the
            // digit loop.
            std::size_t pos = 1;
            while (pos < line.line.size() &&
                   std::isdigit(static_cast<unsigned char>(line.line[pos])))
                ++pos;
            if (pos < line.line.size() && line.line[pos] == ' ') ++pos;
            text = line.line.substr(pos);
            continue;
        }
        if (line.line.empty()) break;
        // When the status line holds nothing more, as before a grid, the text starts with a line
        // break that the parsers must tolerate.
        text += "\n" + line.line;
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n')) text.pop_back();
    reply.text = std::move(text);
    return reply;
}

// Leaves alive_ alone: the command that next fails to write or meets the end of the output clears
// it.
void GnuGoSession::interrupt() {
    if (process_) process_->kill();
}

bool GnuGoSession::set_level(int level) {
    if (level == level_) return true;
    if (!command("level " + std::to_string(level)).ok()) return false;
    // Recorded after GNU Go accepts it, so a refused level is sent again on the next call.
    level_ = level;
    return true;
}

}  // namespace jorvo::go_engine
