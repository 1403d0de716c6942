#pragma once
// KataGoGTP: one engine process in GTP mode for the length of one game against the AI. It is
// launched with the program's fixed engine settings, spoken to one command at a time (a lock
// keeps each exchange whole) and stopped explicitly. Every exchange is written to the GTP log.

#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine_environment.h"

namespace jorvo {

class ChildProcess;

// A start failure. Its message is the Japanese text the logs keep; `text_key` names the same
// text in the language tables and `detail` fills its placeholder (a path, an error), so that
// the user reads it in their own language.
class KataGoStartError : public std::runtime_error {
  public:
    explicit KataGoStartError(const std::string& message, std::string text_key = {},
                              std::string detail = {})
        : std::runtime_error(message), text_key_(std::move(text_key)), detail_(std::move(detail)) {}
    const std::string& text_key() const { return text_key_; }
    const std::string& detail() const { return detail_; }

  private:
    std::string text_key_;
    std::string detail_;
};

class KataGoGTP {
  public:
    // `fallback_visits` defaults to `visits`.
    explicit KataGoGTP(int visits = 50, std::string human_profile = {},
                       double human_lambda = 100000000.0,
                       std::optional<int> fallback_visits = std::nullopt,
                       EngineEnvironment env = engine_environment());
    ~KataGoGTP();
    KataGoGTP(const KataGoGTP&) = delete;
    KataGoGTP& operator=(const KataGoGTP&) = delete;

    // Launches the engine; does not wait for it. Throws KataGoStartError for a missing engine,
    // model or unwritable default configuration, and std::system_error when the launch fails.
    void start();

    // Sends one command and returns the response ("= ..." or "? ..."), or nullopt for a dead
    // process, a time-out, a closed output or a pipe error. Without a limit it waits as long as
    // the process lives.
    std::optional<std::string> send_command(const std::string& cmd,
                                            std::optional<double> timeout_s = std::nullopt);

    std::optional<std::string> set_boardsize(int size = 19);
    std::optional<std::string> set_komi(double komi = 7.5);
    std::optional<std::string> clear_board();
    std::optional<std::string> play(const std::string& color, const std::string& vertex);
    std::optional<std::string> time_left(const std::string& color, double seconds,
                                         double stones = 0);
    // The engine's move (a vertex, "pass" or "resign"), or nullopt.
    std::optional<std::string> genmove(const std::string& color);
    // "quit", up to 3 seconds for the end, then kill. Does not take the command lock.
    void stop();

    // The limit genmove waits: max(60, min(900, 60 + visits / 10)) seconds.
    static double genmove_timeout_s(int visits);
    // The override list of the launch, in the order the engine receives it.
    std::string override_config(bool use_human, const std::string& home_data_dir) const;

    // What the last start launched, and the engine's standard error so far.
    const std::vector<std::string>& command_line() const { return command_line_; }
    std::vector<std::string> captured_stderr() const;

    int visits;
    std::string human_profile;
    double human_lambda;
    int fallback_visits;

  private:
    struct Shared;
    std::shared_ptr<ChildProcess> current_process() const;
    void log_line(const std::string& line) const;

    EngineEnvironment env_;
    std::shared_ptr<Shared> shared_;
    mutable std::mutex process_mutex_;
    std::shared_ptr<ChildProcess> process_;
    std::mutex command_mutex_;
    std::vector<std::string> command_line_;
};

}  // namespace jorvo
