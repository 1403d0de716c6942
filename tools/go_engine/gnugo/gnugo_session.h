#pragma once
// One GNU Go process in GTP mode, spoken to one command at a time.

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "engine/child_process.h"

namespace jorvo::go_engine {

// GNU Go's rules are fixed at start-up; everything else can change between commands.
struct GnuGoRules {
    bool territory_scoring = false;  // --japanese-rules instead of --chinese-rules
    std::string ko = "simple";       // simple, positional or situational
    bool suicide = false;            // multi-stone suicide allowed
    friend bool operator==(const GnuGoRules&, const GnuGoRules&) = default;
};

struct GtpReply {
    enum class Status { Ok, Refused, TimedOut, Dead };
    Status status = Status::Dead;
    std::string text;  // the answer after "= " or "? ", lines joined by '\n'
    bool ok() const { return status == Status::Ok; }
};

using Clock = std::chrono::steady_clock;

class GnuGoSession {
  public:
    static std::unique_ptr<GnuGoSession> start(const std::filesystem::path& program, int level,
                                               const GnuGoRules& rules, std::string* error);

    // Sends one command and reads its answer. Past the deadline the process is killed (its
    // late answer would put every later exchange out of step) and the session is dead.
    GtpReply command(const std::string& cmd, std::optional<Clock::time_point> deadline = {});

    bool alive() const { return alive_; }
    // Kills the process from another thread, ending a command that is waiting for it.
    void interrupt();
    int level() const { return level_; }
    pid_t pid() const { return process_ ? process_->pid() : -1; }
    bool set_level(int level);
    const GnuGoRules& rules() const { return rules_; }

  private:
    GnuGoSession() = default;
    std::unique_ptr<ChildProcess> process_;
    GnuGoRules rules_;
    int level_ = 0;
    std::atomic<bool> alive_ = false;
};

}  // namespace jorvo::go_engine
