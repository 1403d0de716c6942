/*
 * Runs one KataGo child process and talks to it in GTP, one text command at a time. start() checks
 * the engine's files, builds the command line and launches the process; its output callbacks then
 * fill a line queue and a stderr buffer in Shared. Every command goes through send_command, which
 * writes a line and waits on that queue for the reply, so start() has to succeed first; before
 * that, or after stop(), commands return nullopt. genmove takes the move out of the reply, and
 * stop() ends the process by "quit" or, failing that, by a kill.
 */
#include "engine/katago_gtp.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <system_error>

#include "base/log.h"
#include "engine/child_process.h"
#include "engine/katago_files.h"
#include "engine/line_queue.h"
#include "engine/text_decoding.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return logging::channel("katago");
}

constexpr double kStopWaitSeconds = 3.0;
constexpr long long kHumanModelOkBytes = 104857600;  // 100 MiB: smaller is no real network

// The classic locale keeps the decimal separator a point whatever the program's locale is. The "n"
// in the search set catches "nan" and "inf", which must not gain a ".0"; 7 becomes "7.0".
std::string number_text(double value) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out.precision(17);
    out << value;
    std::string text = out.str();
    // The ordinary decimal form: 7.5 stays 7.5, a whole komi keeps its ".0".
    if (text.find_first_of(".eEn") == std::string::npos) text += ".0";
    return text;
}

// Whole numbers without a decimal part (100000000), others in their shortest form.
std::string lambda_text(double value) {
    // The finiteness test comes first because casting an infinity or NaN to an integer is
    // undefined; below 1e15 the cast is exact.
    if (std::isfinite(value) && value == std::trunc(value) && std::abs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value));
    }
    return number_text(value);
}

// Uses the error-code overload, so a missing file counts as 0 bytes instead of throwing.
long long file_size_or_zero(const fs::path& path) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    return ec ? 0 : static_cast<long long>(size);
}

}  // namespace

// What the reader threads share with the driver; it outlives the driver if they run longer.
struct KataGoGTP::Shared {
    // A copy of the path, so that the callbacks can log without touching the driver object.
    fs::path gtp_log;
    LineQueue stdout_lines;
    // Guards captured_stderr, which the stderr callback appends to while captured_stderr() may be
    // copying it.
    mutable std::mutex stderr_mutex;
    std::vector<std::string> captured_stderr;

    void log(const std::string& line) const { append_to_engine_log(gtp_log, line + "\n"); }
};

// Launches nothing; without an explicit fallback, the fallback visits equal the normal ones.
KataGoGTP::KataGoGTP(int visits_, std::string human_profile_, double human_lambda_,
                     std::optional<int> fallback_visits_, EngineEnvironment env)
    : visits(visits_),
      human_profile(std::move(human_profile_)),
      human_lambda(human_lambda_),
      fallback_visits(fallback_visits_.value_or(visits_)),
      env_(std::move(env)) {}

// May block for as long as stop() does: up to 3 seconds after "quit" and 2 more after a kill.
KataGoGTP::~KataGoGTP() {
    stop();
}

// Hands out a shared owner, so the process object stays valid for the caller even if stop() clears
// the member meanwhile.
std::shared_ptr<ChildProcess> KataGoGTP::current_process() const {
    std::lock_guard lock(process_mutex_);
    return process_;
}

// Before the first start() there is no Shared, so the same log path is derived from the
// environment.
void KataGoGTP::log_line(const std::string& line) const {
    if (shared_) {
        shared_->log(line);
    } else {
        append_to_engine_log(gtp_log_path(env_), line + "\n");
    }
}

// Returns a copy of the undecoded lines. They stay readable after stop(), which leaves shared_ in
// place, until the next start() replaces it.
std::vector<std::string> KataGoGTP::captured_stderr() const {
    if (!shared_) return {};
    std::lock_guard lock(shared_->stderr_mutex);
    return shared_->captured_stderr;
}

// One second per ten visits on top of 60, capped at 900: 500 visits give 110 seconds, 8400 or more
// give 900. Zero or negative visits count as 100, giving 70.
double KataGoGTP::genmove_timeout_s(int visits) {
    const int v = visits <= 0 ? 100 : visits;
    return static_cast<double>(std::max(60, std::min(900, 60 + v / 10)));
}

// Builds the single comma-separated argument that follows -override-config. An empty home_data_dir
// leaves homeDataDir out altogether.
std::string KataGoGTP::override_config(bool use_human, const std::string& home_data_dir) const {
    std::vector<std::string> items;
    if (!home_data_dir.empty()) items.push_back("homeDataDir=" + home_data_dir);
    if (use_human) {
        items.insert(
            items.end(),
            {"maxVisits=" + std::to_string(visits), "numSearchThreads=1", "ponderingEnabled=false",
             "allowResignation=false", "humanSLProfile=" + human_profile,
             "humanSLOpponentProfile=" + human_profile, "humanSLChosenMoveProp=1.0",
             "humanSLChosenMoveIgnorePass=false",
             "humanSLChosenMovePiklLambda=" + lambda_text(human_lambda),
             "chosenMoveTemperatureEarly=0.85", "chosenMoveTemperature=0.70",
             "chosenMoveTemperatureHalflife=80", "chosenMoveTemperatureOnlyBelowProb=0.01"});
    } else {
        // A profile without use_human means the human model is missing, so the fallback count
        // applies: visits 1 with fallback 200 gives maxVisits=200.
        const int effective = human_profile.empty() ? visits : fallback_visits;
        items.insert(items.end(), {"maxVisits=" + std::to_string(effective), "numSearchThreads=1",
                                   "ponderingEnabled=false"});
    }
    // Shared by both modes. maxTime=30.0 lies below the 60-second floor of genmove_timeout_s, so
    // the engine's own search limit falls due before the driver gives up.
    items.insert(items.end(),
                 {"rootEndingBonusPoints=1.0", "conservativePass=false", "friendlyPassOk=true",
                  "allowResignation=true", "resignThreshold=-0.99", "resignConsecTurns=20",
                  "resignMinScoreDifference=40", "koRule=SIMPLE", "scoringRule=AREA",
                  "taxRule=NONE", "multiStoneSuicideLegal=false", "hasButton=false",
                  "whiteHandicapBonus=0", "maxTime=30.0", "lagBuffer=2.0"});
    std::string joined;
    for (const auto& item : items) joined += (joined.empty() ? "" : ",") + item;
    return joined;
}

void KataGoGTP::start() {
    const fs::path engine_dir = env_.engine_dir;
    const KataGoPaths paths = katago_paths(engine_dir);
    std::error_code ec;
    if (!fs::exists(paths.exe, ec))
        throw KataGoStartError("KataGoが見つかりません: " + paths.exe.string(), "ai_err_no_engine",
                               paths.exe.string());
    if (!fs::exists(paths.model, ec)) {
        throw KataGoStartError("モデルファイルが見つかりません: " + paths.model.string(),
                               "ai_err_no_model", paths.model.string());
    }
    // Unlike the binary and the model, a missing configuration is not fatal: it is written in
    // place, and only a failed write throws.
    if (!fs::exists(paths.gtp_config, ec)) {
        logger()->warn("default_gtp.cfg not found at {} — creating minimal config",
                       paths.gtp_config.string());
        std::string error;
        if (!write_minimal_gtp_config(paths.gtp_config, &error)) {
            throw KataGoStartError("default_gtp.cfg の生成に失敗しました: " + error,
                                   "ai_err_config", error);
        }
    }

    // Each start gets a fresh Shared, and the callbacks capture it instead of the driver. A reader
    // still finishing from an earlier run therefore cannot push its lines into the new queue.
    auto shared = std::make_shared<Shared>();
    shared->gtp_log = gtp_log_path(env_);
    shared_ = shared;

    const bool human_model_exists = fs::exists(paths.human_model, ec);
    const bool use_human = !human_profile.empty() && human_model_exists;
    if (!human_profile.empty() && !human_model_exists) {
        logger()->warn(
            "human_model.bin not found at {} — falling back to standard mode "
            "(visits: {} → {})",
            paths.human_model.string(), visits, fallback_visits);
    }

    // The sizes serve only the log; use_human depends on the file's existence alone. Exactly
    // 104857600 bytes prints as 100MB but is still marked WARN, since OK needs more than that.
    const long long model_bytes = file_size_or_zero(paths.model);
    const long long human_bytes = file_size_or_zero(paths.human_model);
    shared->log("=== KataGo init diag ===");
    shared->log("human_profile=" + human_profile + ", use_human=" + flag_text(use_human));
    shared->log("model.bin: " + std::to_string(model_bytes) + " bytes (" +
                std::to_string(model_bytes / 1048576) + "MB)");
    shared->log("human_model.bin: " + std::to_string(human_bytes) + " bytes (" +
                std::to_string(human_bytes / 1048576) + "MB) [" +
                (human_bytes > kHumanModelOkBytes ? "OK" : "WARN_too_small_or_missing") + "]");
    shared->log("visits=" + std::to_string(visits) + ", fallback_visits=" +
                std::to_string(fallback_visits) + ", human_lambda=" + lambda_text(human_lambda));
    shared->log("katago_exe=" + paths.exe.string());

    std::vector<std::string> argv{paths.exe.string(),        "gtp",    "-config",
                                  paths.gtp_config.string(), "-model", paths.model.string()};
    if (use_human) argv.insert(argv.end(), {"-human-model", paths.human_model.string()});
    argv.insert(argv.end(),
                {"-override-config", override_config(use_human, _katago_home_data_dir(env_))});
    logger()->debug("KataGo start: human_profile={}, visits={}, use_human={}", human_profile,
                    visits, flag_text(use_human));

    ProcessCallbacks callbacks;
    // With the line end stripped, a blank line arrives as an empty string, which send_command
    // skips.
    callbacks.on_stdout_line = [shared](std::string_view raw) {
        shared->stdout_lines.push(std::string(strip_line_end(decode_utf8_lossy(raw))));
    };
    callbacks.on_stdout_end = [shared] { shared->stdout_lines.push_end(); };
    // The raw bytes are stored in their own scope so that stderr_mutex is released before the file
    // write.
    callbacks.on_stderr_line = [shared](std::string_view raw) {
        {
            std::lock_guard lock(shared->stderr_mutex);
            shared->captured_stderr.emplace_back(raw);
        }
        shared->log("[stderr] " + std::string(strip_line_end(decode_utf8_lossy(raw))));
    };
    // Repeats the whole capture as one block once stderr closes. Here stderr_mutex is held while
    // the log's lock is taken, so code holding the log's lock must not ask for stderr_mutex.
    callbacks.on_stderr_end = [shared] {
        std::string block = "\n--- KataGo GTP stderr " + local_time_text() + " ---\n";
        std::lock_guard lock(shared->stderr_mutex);
        for (const auto& line : shared->captured_stderr) block += decode_utf8_lossy(line);
        append_to_engine_log(shared->gtp_log, block);
    };
    auto started = ChildProcess::start(ProcessSpec{argv, engine_dir, false}, std::move(callbacks));
    // process_ is set only after a successful launch, so after a failed first start send_command
    // takes its dead-process branch.
    if (!started.process) {
        logger()->error("KataGo launch failed: {}", started.error);
        throw std::system_error(started.error_code, std::generic_category(), started.error);
    }
    {
        std::lock_guard lock(process_mutex_);
        process_ = std::move(started.process);
    }
    command_line_ = argv;
    std::string joined;
    for (const auto& arg : argv) joined += (joined.empty() ? "" : " ") + arg;
    shared->log("--- KataGo session " + local_time_text() + " ---");
    shared->log("cmd: " + joined);
}

// Returns the non-empty lines up to and including the first that begins with "=" or "?". A "?"
// reply is a refusal by the engine but is returned like any other, so callers must look at the
// first character. Without timeout_s the wait lasts until a reply, the end of stdout or the
// process's exit.
std::optional<std::string> KataGoGTP::send_command(const std::string& cmd,
                                                   std::optional<double> timeout_s) {
    auto process = current_process();
    std::optional<ProcessExit> exit = process ? process->poll_exit() : std::nullopt;
    if (!process || exit) {
        const std::string exit_text = exit ? exit->describe() : "None";
        logger()->warn("GTP send_command skipped (proc dead, exit={}): {}", exit_text, cmd);
        log_line("[send_command] proc dead exit=" + exit_text + " cmd=" + cmd);
        return std::nullopt;
    }
    // Held until the reply is complete, so that two threads cannot take each other's answers.
    // stop() does not need this lock and can end the process under a waiting command.
    std::lock_guard lock(command_mutex_);
    auto& lines = shared_->stdout_lines;
    // Lines nobody asked for (the tail of an earlier answer) must not open this one.
    while (lines.pop(std::chrono::milliseconds(0)).kind == LineQueue::Item::Kind::Line) {
    }
    log_line("[send_command] >> " + cmd);
    if (!process->write(cmd + "\n")) {
        logger()->warn("GTP send_command failed: {}", "write to the engine failed (broken pipe)");
        log_line("[send_command] exception cmd=" + cmd);
        return std::nullopt;
    }
    using Clock = std::chrono::steady_clock;
    // A fixed point on the steady clock, so incoming lines do not extend the allowance and clock
    // changes do not matter.
    std::optional<Clock::time_point> deadline;
    if (timeout_s) {
        deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(*timeout_s));
    }
    std::vector<std::string> kept;
    for (;;) {
        // Waiting in slices of at most a second lets the loop notice a dead process. A timeout of
        // 2.5 seconds is waited as about 1000, 1000 and 500 ms.
        auto wait = std::chrono::milliseconds(1000);
        if (deadline) {
            auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
            if (left.count() <= 0) {
                logger()->warn("GTP send_command timeout: {}", cmd);
                log_line("[send_command] timeout cmd=" + cmd);
                return std::nullopt;
            }
            wait = std::min(wait, left);
        }
        auto item = lines.pop(wait);
        if (item.kind == LineQueue::Item::Kind::Timeout) {
            if (process->poll_exit()) return std::nullopt;
            continue;
        }
        if (item.kind == LineQueue::Item::Kind::End) {
            log_line("[send_command] stdout closed cmd=" + cmd);
            return std::nullopt;
        }
        if (item.line.empty()) continue;
        kept.push_back(item.line);
        log_line("[send_command] << " + item.line);
        std::string_view head = trim_ascii(item.line);
        if (!head.empty() && (head.front() == '=' || head.front() == '?')) break;
    }
    std::string response;
    for (const auto& line : kept) response += (response.empty() ? "" : "\n") + line;
    return response;
}

// Like the other setters below, this passes no timeout and returns the raw reply, refusals
// included.
std::optional<std::string> KataGoGTP::set_boardsize(int size) {
    return send_command("boardsize " + std::to_string(size));
}

// A komi of 7 is sent as "komi 7.0".
std::optional<std::string> KataGoGTP::set_komi(double komi) {
    return send_command("komi " + number_text(komi));
}

std::optional<std::string> KataGoGTP::clear_board() {
    return send_command("clear_board");
}

std::optional<std::string> KataGoGTP::play(const std::string& color, const std::string& vertex) {
    return send_command("play " + color + " " + vertex);
}

// Both numbers are cut towards zero, so 29.9 seconds are sent as 29.
std::optional<std::string> KataGoGTP::time_left(const std::string& color, double seconds,
                                                double stones) {
    auto whole = [](double v) { return std::to_string(static_cast<long long>(std::trunc(v))); };
    return send_command("time_left " + color + " " + whole(seconds) + " " + whole(stones));
}

// The move is the last word of a successful reply: "= D4" gives "D4", and "pass" or "resign" come
// back the same way. A refusal, a timeout or a bare "=" gives nullopt.
std::optional<std::string> KataGoGTP::genmove(const std::string& color) {
    auto response = send_command("genmove " + color, genmove_timeout_s(visits));
    if (!response || response->empty() || response->front() != '=') return std::nullopt;
    std::string_view text = trim_ascii(*response);
    auto last_space = text.find_last_of(" \t\n");
    std::string_view token =
        last_space == std::string_view::npos ? text : text.substr(last_space + 1);
    if (token.empty() || token == "=") return std::nullopt;
    return std::string(token);
}

// Taking the pointer out under the lock makes a second or concurrent call return at once, and the
// slow waiting happens without blocking current_process().
void KataGoGTP::stop() {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard lock(process_mutex_);
        process.swap(process_);
    }
    if (!process) return;
    const bool written = process->write("quit\n");
    auto wait = std::chrono::milliseconds(static_cast<long long>(kStopWaitSeconds * 1000));
    // If "quit" could not be written there is nothing to wait for, so the kill follows
    // immediately.
    if (!written || !process->wait_for_exit(wait)) {
        process->kill();
        if (!process->wait_for_exit(std::chrono::seconds(2))) {
            logger()->debug("KataGo kill did not end process {}", process->pid());
        }
    }
}

}  // namespace jorvo
