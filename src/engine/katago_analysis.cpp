/*
 * Puts questions about Go positions to a KataGo analysis process and turns its JSON answers into a
 * move, a review or an evaluation. Each public question builds a query and passes it to run_query,
 * which registers a waiter under a fresh id, writes one line to the engine and sleeps. The reader
 * thread stores each answer under its id in the Shared state and wakes the matching waiter.
 * start() has to succeed first: without a live engine the questions return nullopt at once.
 * Several threads may have queries under way together, since only the writing is serialized.
 */
#include "engine/katago_analysis.h"

#include <algorithm>
#include <cmath>
#include <system_error>

#include "base/log.h"
#include "engine/child_process.h"
#include "engine/katago_files.h"
#include "engine/katago_gtp.h"
#include "engine/text_decoding.h"

namespace jorvo {

namespace fs = std::filesystem;
using nlohmann::json;

// Process-wide switch that _gen reads on each query allowing an early pass; atomic, so it can
// change while another thread is choosing a move.
std::atomic<bool> _EARLY_PASS_ENABLED{true};

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return logging::channel("katago.analysis");
}

// Rank given to a move without a numeric order: 1073741824, far above real ranks, so such moves
// sort last but can still be chosen when nothing else is there.
constexpr long long kMissingOrder = 1LL << 30;
// Column letters of Go coordinates, which skip I: index 7 is H and index 8 is J. There are 19
// letters, so a column index must stay below 19.
constexpr std::string_view kColumns = "ABCDEFGHJKLMNOPQRST";

double round1(double value) {
    return std::round(value * 10.0) / 10.0;
}

long long order_of(const json& info) {
    auto it = info.find("order");
    return it != info.end() && it->is_number() ? it->get<long long>() : kMissingOrder;
}

std::optional<double> number_field(const json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

// A missing field and one that is not text both give an empty string, so callers need to test for
// emptiness only.
std::string text_field(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

json engine_moves_json(const EngineMoveList& moves) {
    json list = json::array();
    for (const auto& [color, vertex] : moves) list.push_back(json::array({color, vertex}));
    return list;
}

// A query about the position after all the moves.
json position_query(const EngineMoveList& moves, const std::string& rules, double komi, int size,
                    int max_visits, bool include_policy, bool include_ownership) {
    // Turns count the moves played: with 3 moves turn 3 is the final position, and an empty list
    // gives turn 0. Asking for a single turn matters because run_query hands out one response per
    // id.
    return {{"moves", engine_moves_json(moves)},
            {"rules", rules},
            {"komi", komi},
            {"boardXSize", size},
            {"boardYSize", size},
            {"analyzeTurns", json::array({moves.size()})},
            {"maxVisits", max_visits},
            {"includePolicy", include_policy},
            {"includeOwnership", include_ownership}};
}

// Stones standing before the first move, and who moves first when the list is empty.
void add_setup(json& query, const SetupStones& setup, int first_player, int size) {
    if (!setup.empty()) {
        json stones = json::array();
        for (const SetupStone& stone : setup) {
            stones.push_back(json::array(
                {stone.color == BLACK ? "B" : "W", coords_to_gtp_vertex(stone.x, stone.y, size)}));
        }
        query["initialStones"] = std::move(stones);
    }
    // Any value other than BLACK or WHITE leaves initialPlayer out of the query.
    if (first_player == BLACK || first_player == WHITE) {
        query["initialPlayer"] = first_player == BLACK ? "B" : "W";
    }
}

std::chrono::milliseconds seconds(double s) {
    return std::chrono::milliseconds(static_cast<long long>(s * 1000.0));
}

// A lone warning line precedes the real answer of the same query (KataGo's unused-field
// warning); waking the query for it would hand it an answer without any analysis.
bool is_warning_only(const json& response) {
    // A line that carries analysis data beside its warning still counts as the answer, and an
    // error must get through too, or the caller would sit out its whole limit.
    return response.contains("warning") && !response.contains("error") &&
           !response.contains("moveInfos") && !response.contains("rootInfo") &&
           !response.contains("noResults");
}

}  // namespace

// A one-shot wake-up for a single query. The flag is kept, so a signal that comes before wait() is
// not lost, and a spurious wake-up goes back to sleep. It is never reset, so each query needs its
// own.
struct Waiter {
    std::mutex mutex;
    std::condition_variable changed;
    bool signaled = false;

    void signal() {
        {
            std::lock_guard lock(mutex);
            signaled = true;
        }
        changed.notify_all();
    }
    void wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        changed.wait_for(lock, limit, [this] { return signaled; });
    }
};

// State shared by the engine object and the reader callbacks of one process. start() makes a new
// one each time, so the late end of an older process cannot mark its successor dead.
// response_mutex guards both maps; alive is read without it.
struct KataGoAnalysisEngine::Shared {
    std::mutex response_mutex;
    std::map<std::string, json> responses;
    std::map<std::string, std::shared_ptr<Waiter>> waiters;
    std::atomic<bool> alive{false};

    void on_line(std::string_view raw) {
        const std::string text(trim_ascii(decode_utf8_lossy(raw)));
        if (text.empty()) return;
        // With exceptions off, a malformed line yields a discarded value and is skipped, and the
        // reader goes on to the next line.
        json response = json::parse(text, nullptr, false);
        if (response.is_discarded() || !response.is_object()) return;
        auto id_it = response.find("id");
        if (id_it == response.end()) return;
        const std::string id = id_it->is_string() ? id_it->get<std::string>() : id_it->dump();
        if (is_warning_only(response)) {
            logger()->warn("Analysis query {} warning: {}", id, text_field(response, "warning"));
            return;
        }
        std::shared_ptr<Waiter> waiter;
        {
            std::lock_guard lock(response_mutex);
            responses[id] = std::move(response);
            if (auto it = waiters.find(id); it != waiters.end()) waiter = it->second;
        }
        // The response is already in the map, so the woken caller finds it. Signalling after
        // response_mutex is released spares that caller from blocking on the lock it takes next.
        if (waiter) waiter->signal();
    }

    void on_end() {
        // Cleared before the waiters are collected. A query registering at the same moment is then
        // either in the collected list and woken, or registered later and sees alive as false
        // before it waits. In the other order it could sleep for its full limit.
        alive = false;
        std::vector<std::shared_ptr<Waiter>> everyone;
        {
            std::lock_guard lock(response_mutex);
            // Copies of the shared pointers keep each waiter valid even if its query times out and
            // erases the entry before the signal below.
            for (auto& [id, waiter] : waiters) everyone.push_back(waiter);
        }
        for (auto& waiter : everyone) waiter->signal();
    }
};

KataGoAnalysisEngine::KataGoAnalysisEngine(EngineEnvironment env)
    : env_(std::move(env)), shared_(std::make_shared<Shared>()) {}

KataGoAnalysisEngine::~KataGoAnalysisEngine() {
    stop();
}

bool KataGoAnalysisEngine::alive() const {
    std::lock_guard lock(process_mutex_);
    return process_ && shared_->alive;
}

// Failures leave as exceptions, not as a false return: KataGoStartError names a missing file,
// system_error carries the errno of the launch. The members are replaced only after a successful
// launch, so a failed start leaves them as they were.
bool KataGoAnalysisEngine::start() {
    const KataGoPaths paths = katago_paths(env_.engine_dir);
    // With an error code, exists() gives false instead of throwing when a path cannot be examined,
    // so such a file is treated as missing.
    std::error_code ec;
    // The same texts as the GTP engine's: whoever shows the failure names what is missing.
    if (!fs::exists(paths.exe, ec)) {
        throw KataGoStartError("KataGo analysis engine: binary not found: " + paths.exe.string(),
                               "ai_err_no_engine", paths.exe.string());
    }
    if (!fs::exists(paths.model, ec)) {
        throw KataGoStartError("KataGo analysis engine: model not found: " + paths.model.string(),
                               "ai_err_no_model", paths.model.string());
    }
    const fs::path config = _ensure_analysis_config(env_.engine_dir, env_);
    std::vector<std::string> argv{paths.exe.string(), "analysis", "-config",
                                  config.string(),    "-model",   paths.model.string()};
    // This model is optional. If a query with a human profile then brings no move, best_move asks
    // again without the profile.
    if (fs::exists(paths.human_model, ec)) {
        argv.insert(argv.end(), {"-human-model", paths.human_model.string()});
        logger()->info("Analysis engine: -human-model ENABLED ({})", paths.human_model.string());
    } else {
        logger()->info("Analysis engine: human_model.bin missing, running without -human-model");
    }
    std::string joined;
    // The joined text is only for the log; the launch takes argv itself, so a space in a path
    // splits nothing.
    for (const auto& arg : argv) joined += (joined.empty() ? "" : " ") + arg;
    logger()->info("Analysis engine starting: {}", joined);

    auto shared = std::make_shared<Shared>();
    ProcessCallbacks callbacks;
    // The callbacks hold their own reference to the shared state, because the reader thread may
    // still deliver lines after this engine object is gone.
    callbacks.on_stdout_line = [shared](std::string_view raw) { shared->on_line(raw); };
    callbacks.on_stdout_end = [shared] { shared->on_end(); };
    // Reading the error stream also keeps its pipe from filling up, which would block the engine
    // in the middle of its work.
    callbacks.on_stderr_line = [](std::string_view raw) {
        std::string text = decode_utf8_lossy(raw);
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
            text.pop_back();
        if (!text.empty()) logger()->info("[katago-stderr] {}", text);
    };
    // Set before the launch, because an engine that quits at once may reach on_end() before
    // start() returns. Setting it afterwards would overwrite that false and make a dead engine
    // look alive.
    shared->alive = true;
    auto started =
        ChildProcess::start(ProcessSpec{argv, env_.engine_dir, false}, std::move(callbacks));
    if (!started.process) {
        shared->alive = false;
        logger()->error("Analysis engine launch failed: {}", started.error);
        throw std::system_error(started.error_code, std::generic_category(), started.error);
    }
    std::lock_guard lock(process_mutex_);
    shared_ = shared;
    process_ = std::move(started.process);
    return true;
}

void KataGoAnalysisEngine::stop() {
    std::shared_ptr<ChildProcess> process;
    std::shared_ptr<Shared> shared;
    {
        std::lock_guard lock(process_mutex_);
        // Taking the handle out under the lock lets only one of several concurrent calls end the
        // process; the others find null and return. Waiting queries are not woken here but by
        // on_end(), once the engine's output closes.
        process.swap(process_);
        shared = shared_;
    }
    shared->alive = false;
    if (!process) return;
    process->close_stdin();
    process->terminate();
}

// Sends one query and waits for its answer. Nullopt covers no live engine, a failed write, a
// timeout and an engine that ended meanwhile. id_out stays untouched when the query was not sent,
// so a caller's log then shows an empty id.
std::optional<json> KataGoAnalysisEngine::run_query(json query, const std::string& id_prefix,
                                                    std::chrono::milliseconds wait_limit,
                                                    std::string* id_out) {
    std::shared_ptr<ChildProcess> process;
    std::shared_ptr<Shared> shared;
    {
        // Own references to both objects tie the query to the engine it was sent to, even if
        // stop() or a new start() swaps the members while it waits.
        std::lock_guard lock(process_mutex_);
        process = process_;
        shared = shared_;
    }
    if (!process || !shared->alive) return std::nullopt;
    auto waiter = std::make_shared<Waiter>();
    std::string id;
    {
        // Covers both the counter and the write, so ids are unique and lines of two threads cannot
        // mix. It is released before the wait. With the counter at 6, the next review query is
        // "rv7"; all prefixes share the counter.
        std::lock_guard send_lock(send_mutex_);
        id = id_prefix + std::to_string(++counter_);
        query["id"] = id;
        {
            // Registered before the write, since the answer may arrive before write() returns;
            // on_line() would then find nobody to wake.
            std::lock_guard lock(shared->response_mutex);
            shared->waiters[id] = waiter;
        }
        // Without indentation the dump stays on one line, which the line-based protocol needs.
        // Invalid UTF-8 is replaced rather than raising an exception.
        const std::string line = query.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
        if (!process->write(line)) {
            std::lock_guard lock(shared->response_mutex);
            shared->waiters.erase(id);
            logger()->warn("Analysis query {}: write to the engine failed", id);
            return std::nullopt;
        }
    }
    if (id_out) *id_out = id;
    // An engine that died before the query was registered has woken nobody.
    if (shared->alive) waiter->wait(wait_limit);
    // The map is searched whether the wait was signalled or timed out, so an answer that arrives
    // just at the limit is still used.
    std::lock_guard lock(shared->response_mutex);
    shared->waiters.erase(id);
    auto it = shared->responses.find(id);
    if (it == shared->responses.end()) return std::nullopt;
    json response = std::move(it->second);
    shared->responses.erase(it);
    return response;
}

// The second attempt has a time limit of its own, so a call with a profile can take up to twice as
// long. If the engine has died, that attempt returns at once.
std::optional<std::string> KataGoAnalysisEngine::best_move(
    const MoveHistory& move_history, double komi, int size, const std::string& rules,
    const std::string& human_profile, int max_visits, std::optional<double> max_time,
    bool allow_early_pass) {
    auto move = _gen(move_history, komi, size, rules, human_profile, max_visits, max_time,
                     allow_early_pass);
    if (!move && !human_profile.empty()) {
        logger()->warn(
            "Analysis humanSLProfile={} query produced no move; retrying without profile",
            human_profile);
        move = _gen(move_history, komi, size, rules, "", max_visits, max_time, allow_early_pass);
    }
    return move;
}

// Settles the move in a fixed order: an early pass in a decided position, then a pass chosen by
// the search, then the strongest policy point for a human profile, and last the search's own move.
std::optional<std::string> KataGoAnalysisEngine::_gen(const MoveHistory& move_history, double komi,
                                                      int size, const std::string& rules,
                                                      const std::string& human_profile,
                                                      int max_visits,
                                                      std::optional<double> max_time,
                                                      bool allow_early_pass) {
    if (!alive()) return std::nullopt;
    const EngineMoveList moves = _moves_to_katago(move_history, size);
    json query = position_query(moves, rules, komi, size, max_visits, true, true);
    json overrides = json::object();
    if (!human_profile.empty()) overrides["humanSLProfile"] = human_profile;
    if (max_time && *max_time != 0) overrides["maxTime"] = static_cast<double>(*max_time);
    if (!overrides.empty()) query["overrideSettings"] = overrides;

    // The wait outlasts the search limit so that an answer finished at that limit can still
    // arrive: a max_time of 5 waits 35000 ms, and no max_time waits ten minutes.
    const auto limit = max_time ? seconds(*max_time + 30) : std::chrono::milliseconds(600'000);
    std::string qid;
    auto response = run_query(std::move(query), "gen", limit, &qid);
    if (!response) {
        logger()->warn("Analysis query {}: no response within timeout", qid);
        return std::nullopt;
    }
    // This only logs. Whether the answer is usable depends on moveInfos below, so a warning that
    // comes with moves still leads to a move.
    if (response->contains("error") || response->contains("warning")) {
        json problem = response->contains("error") ? (*response)["error"] : (*response)["warning"];
        logger()->warn("Analysis query {} returned error: {}", qid,
                       problem.is_string() ? problem.get<std::string>() : problem.dump());
    }
    auto infos_it = response->find("moveInfos");
    if (infos_it == response->end() || !infos_it->is_array() || infos_it->empty()) {
        std::vector<std::string> keys;
        for (const auto& [key, value] : response->items()) keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        logger()->warn("Analysis query {}: empty moveInfos (resp keys={})", qid, json(keys).dump());
        return std::nullopt;
    }
    const json& infos = *infos_it;
    const json* choice = nullptr;
    for (const auto& info : infos) {
        if (order_of(info) == 0) {
            choice = &info;
            break;
        }
    }
    // Without a move of order 0 the lowest order wins, and the first one on a tie: orders 3, none,
    // 1 pick the last. The list is not empty, so choice is set after this.
    if (!choice) {
        for (const auto& info : infos) {
            if (!choice || order_of(info) < order_of(*choice)) choice = &info;
        }
    }
    const std::string search_move = choice->is_object() ? text_field(*choice, "move") : "";

    if (allow_early_pass && _EARLY_PASS_ENABLED) {
        try {
            std::lock_guard lock(early_pass_mutex_);
            const std::size_t n = moves.size();
            // Fewer moves than at the last query means moves were taken back or another game
            // began, for example 118 after 120, so the earlier streak no longer counts.
            if (n < early_pass_move_count_) early_pass_streak_ = 0;
            early_pass_move_count_ = n;
            std::optional<double> own_min;
            int n_mid = 0;
            if (auto own = response->find("ownership"); own != response->end() && own->is_array()) {
                for (const auto& v : *own) {
                    if (!v.is_number()) continue;
                    // The sign of an ownership value tells the side and its size the certainty, so
                    // the smallest absolute value belongs to the least decided point.
                    const double a = std::abs(v.get<double>());
                    own_min = own_min ? std::min(*own_min, a) : a;
                    if (a > 0.2 && a < 0.8) ++n_mid;
                }
            }
            const auto best_lead = number_field(*choice, "scoreLead");
            // Every point must be at least 0.9 certain and the lead at least 10 for either side:
            // 0.93 with a lead of -14.5 counts. One such answer makes the streak 1 and play goes
            // on; the next in a row passes. Without ownership data the streak falls back to 0.
            const bool settled = own_min && *own_min >= 0.9 && n_mid == 0 && best_lead &&
                                 std::abs(*best_lead) >= 10.0;
            early_pass_streak_ = settled ? early_pass_streak_ + 1 : 0;
            if (early_pass_streak_ >= 2) {
                logger()->info(
                    "[earlypass] FIRE qid={} nmoves={} own_min={:.3f} best_lead={:.1f} "
                    "streak={}",
                    qid, n, *own_min, *best_lead, early_pass_streak_);
                return "pass";
            }
        } catch (const std::exception& e) {
            // A failure in this check costs only the early pass; the ordinary choice of a move
            // follows.
            logger()->debug("[earlypass] check failed: {}", e.what());
        }
    }

    std::string trimmed(trim_ascii(search_move));
    std::string lowered = trimmed;
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lowered == "pass") return "pass";

    if (!human_profile.empty()) {
        const std::size_t points = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
        auto usable = [&](const char* key) -> const json* {
            auto it = response->find(key);
            // A policy has one entry per point and a last one for passing, so a 19x19 board needs
            // 361 + 1 = 362 entries; a shorter array is not used.
            return it != response->end() && it->is_array() && it->size() >= points + 1 ? &*it
                                                                                       : nullptr;
        };
        const json* policy = usable("humanPolicy");
        if (!policy) policy = usable("policy");
        if (policy) {
            // KataGo marks illegal moves with -1, and the strict comparison keeps them from being
            // chosen. If no entry is above -1, best_index stays empty and the search move is used.
            double best_value = -1.0;
            std::optional<std::size_t> best_index;
            for (std::size_t i = 0; i <= points; ++i) {
                const json& v = (*policy)[i];
                if (v.is_number() && v.get<double>() > best_value) {
                    best_value = v.get<double>();
                    best_index = i;
                }
            }
            if (best_index) {
                if (*best_index == points) return "pass";
                // Entries run row by row from the top edge, while coordinates count rows from the
                // bottom. On a 19x19 board index 60 is column 3 and row 3, which gives D and 19 -
                // 3 = 16: "D16".
                const std::size_t column = *best_index % static_cast<std::size_t>(size);
                const std::size_t row = *best_index / static_cast<std::size_t>(size);
                return std::string(1, kColumns[column]) +
                       std::to_string(static_cast<std::size_t>(size) - row);
            }
        }
        logger()->info("Analysis query {}: no usable policy for profile {}; using the search move",
                       qid, human_profile);
    }
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

// Returns win rates as percentages with one decimal, so 0.5537 becomes 55.4. The rate is not
// turned by side to move here; it is passed on from the side the engine reports for.
std::optional<ReviewAnalysis> KataGoAnalysisEngine::analyze_position(
    const MoveHistory& move_history, double komi, int size, const std::string& rules,
    int max_visits, std::optional<double> max_time, const SetupStones& setup, int first_player) {
    if (!alive()) return std::nullopt;
    const EngineMoveList moves = _moves_to_katago(move_history, size);
    json query = position_query(moves, rules, komi, size, max_visits, false, false);
    add_setup(query, setup, first_player, size);
    if (max_time) query["overrideSettings"] = {{"maxTime", static_cast<double>(*max_time)}};
    const auto limit = max_time ? seconds(*max_time + 30) : std::chrono::milliseconds(120'000);
    std::string qid;
    auto response = run_query(std::move(query), "rv", limit, &qid);
    if (!response) {
        logger()->warn("Review analysis {}: no response within timeout", qid);
        return std::nullopt;
    }
    auto root = response->find("rootInfo");
    auto winrate = root != response->end() ? number_field(*root, "winrate") : std::nullopt;
    if (!winrate) return std::nullopt;
    ReviewAnalysis analysis;
    analysis.black = round1(*winrate * 100.0);
    analysis.score_lead = number_field(*root, "scoreLead");
    // These pointers lead into response, which stays unchanged until the function returns.
    std::vector<const json*> infos;
    if (auto it = response->find("moveInfos"); it != response->end() && it->is_array()) {
        for (const auto& info : *it) {
            if (info.is_object() && !text_field(info, "move").empty()) infos.push_back(&info);
        }
    }
    // The stable sort leaves moves of equal or missing order in the sequence in which the engine
    // sent them.
    std::stable_sort(infos.begin(), infos.end(),
                     [](const json* a, const json* b) { return order_of(*a) < order_of(*b); });
    for (const json* info : infos) {
        analysis.candidates.push_back({text_field(*info, "move"),
                                       round1(number_field(*info, "winrate").value_or(0) * 100.0)});
    }
    return analysis;
}

// Unlike the other questions, this one takes moves already in engine form and a wait limit of its
// own; max_time does not extend that limit, so the caller must leave enough room.
std::optional<PositionEvaluation> KataGoAnalysisEngine::evaluate(
    const EngineMoveList& moves, double komi, const std::string& rules, int size, int max_visits,
    std::optional<double> max_time, bool include_ownership, std::chrono::milliseconds wait_limit) {
    if (!alive()) return std::nullopt;
    json query = position_query(moves, rules, komi, size, max_visits, false, include_ownership);
    if (max_time) query["overrideSettings"] = {{"maxTime", static_cast<double>(*max_time)}};
    std::string qid;
    auto response = run_query(std::move(query), "ev", wait_limit, &qid);
    if (!response) {
        logger()->warn("Evaluation {}: no response within timeout", qid);
        return std::nullopt;
    }
    // Stricter than _gen: an error ends the evaluation here, even if other data came with it.
    if (response->contains("error") || response->contains("noResults")) {
        logger()->warn("Evaluation {}: the engine gave no result: {}", qid, response->dump());
        return std::nullopt;
    }
    auto root = response->find("rootInfo");
    if (root == response->end()) return std::nullopt;
    auto lead = number_field(*root, "scoreLead");
    auto winrate = number_field(*root, "winrate");
    if (!lead || !winrate) return std::nullopt;
    PositionEvaluation evaluation;
    evaluation.score_lead = *lead;
    // Stays a fraction between 0 and 1, not a percentage as in analyze_position.
    evaluation.winrate = *winrate;
    if (auto it = response->find("moveInfos"); it != response->end() && it->is_array()) {
        const json* best = nullptr;
        for (const auto& info : *it) {
            if (info.is_object() && (!best || order_of(info) < order_of(*best))) best = &info;
        }
        // A missing move list does not fail the evaluation; best_move then keeps its initial
        // value.
        if (best) evaluation.best_move = text_field(*best, "move");
    }
    if (auto it = response->find("ownership"); it != response->end() && it->is_array()) {
        // A value that is not a number becomes 0.0 instead of being skipped, so each index still
        // matches its board point.
        for (const auto& v : *it)
            evaluation.ownership.push_back(v.is_number() ? v.get<double>() : 0.0);
    }
    return evaluation;
}

}  // namespace jorvo
