/*
 * Answers the review window's questions from two sources: a local analysis engine, started lazily
 * under the mutex and shared by the calls, and the server's judge callback. evaluate picks its
 * route from the measured speed and from how long an earlier local evaluation took; hints and
 * ai_move use the engine alone, and judge turns to the server when there is no engine. The mutex
 * guards the engine state and the cached speed choice, but analyses run outside it. stop is final:
 * no engine is started after it.
 */
#include "engine/review_advisor.h"

#include <cmath>

#include "base/log.h"
#include "engine/katago_analysis.h"

namespace jorvo {

namespace {

auto logger() {
    return logging::channel("review");
}

}  // namespace

ReviewAdvisor::ReviewAdvisor(EngineStarter start_engine, ServerJudge server_judge, SpeedProbe speed)
    : start_engine_(std::move(start_engine)),
      server_judge_(std::move(server_judge)),
      speed_(std::move(speed)) {}

ReviewAdvisor::~ReviewAdvisor() {
    stop();
}

std::shared_ptr<KataGoAnalysisEngine> ReviewAdvisor::engine() {
    // Held while starting, so that the evaluation and the hints start one engine between them.
    std::lock_guard lock(mutex_);
    // The starter runs at most once, since the state leaves NotTried whatever the outcome. It runs
    // with the mutex held, so it must not call back into this object.
    if (engine_state_ == EngineState::NotTried) {
        try {
            engine_ = start_engine_ ? start_engine_() : nullptr;
        } catch (const std::exception& e) {
            logger()->warn("review engine failed to start: {}", e.what());
            engine_ = nullptr;
        }
        engine_state_ = engine_ ? EngineState::Started : EngineState::Failed;
    }
    // The caller gets its own share of the engine, which keeps the object alive even if stop()
    // drops the member during an analysis.
    return engine_state_ == EngineState::Started ? engine_ : nullptr;
}

bool ReviewAdvisor::engine_usable() const {
    std::lock_guard lock(mutex_);
    // An engine not yet tried counts as usable, so asking does not start one. After stop() the
    // answer is false too.
    return engine_state_ == EngineState::NotTried || engine_state_ == EngineState::Started;
}

void ReviewAdvisor::stop() {
    std::shared_ptr<KataGoAnalysisEngine> engine;
    {
        std::lock_guard lock(mutex_);
        // Taken out under the lock but stopped after it is released, so other threads need not
        // wait for the shutdown. A second call, such as the destructor's, finds a null pointer and
        // does nothing.
        engine = std::move(engine_);
        engine_state_ = EngineState::Stopped;
    }
    if (engine) engine->stop();
}

bool ReviewAdvisor::server_choice() {
    std::lock_guard lock(mutex_);
    if (!server_choice_) {
        const double vps = speed_ ? speed_() : 0.0;
        // A speed of 0 means unknown and stays local. With the limit of 300, 250 visits/s chooses
        // the server and 300 the engine. The choice is kept, so the probe is not repeated.
        server_choice_ = vps > 0 && vps < REVIEW_MIN_LOCAL_VPS;
        if (*server_choice_)
            logger()->info("review evaluates on the server ({:.0f} visits/s)", vps);
    }
    return *server_choice_;
}

bool ReviewAdvisor::route_to_server() const {
    std::lock_guard lock(mutex_);
    // Reads the choice without probing: before the first evaluation it is unset and counts as
    // local.
    return server_for_good_ || server_choice_.value_or(false);
}

std::optional<double> ReviewAdvisor::ask_server(const ReviewPosition& position) {
    if (!server_judge_) return std::nullopt;
    try {
        return server_judge_(_moves_to_katago(position.moves), position.komi);
    } catch (const std::exception& e) {
        logger()->warn("review judge failed: {}", e.what());
        return std::nullopt;
    }
}

ReviewEvaluation ReviewAdvisor::evaluate(const ReviewPosition& position) {
    const auto started = std::chrono::steady_clock::now();
    // Once the switch for good is set, the speed is no longer probed.
    const bool prefer_server = server_for_good_ || server_choice();
    ReviewEvaluation result;
    if (prefer_server) {
        result.black = ask_server(position);
        result.from_server = result.black.has_value();
    }
    if (!result.black && !prefer_server) {
        if (auto engine = this->engine()) {
            if (auto analysis = engine->analyze_position(position.moves, position.komi, 19,
                                                         "chinese", EVAL_VISITS, EVAL_SECONDS,
                                                         position.setup, position.side_to_move)) {
                result.black = analysis->black;
                result.lead = analysis->score_lead;
            }
        }
        // The local route falls back to the server when there is no engine or its analysis gave
        // nothing. On the server route this block is skipped, so a failed request leaves the
        // result empty.
        if (!result.black) {
            result.black = ask_server(position);
            result.from_server = result.black.has_value();
        }
    }
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Only the local route can trigger the switch, and not when the server supplied the answer. A
    // local evaluation of 6.5 s still returns its own result; the next one goes to the server.
    // exchange returns the old value, so overlapping slow evaluations log the switch once.
    if (!result.from_server && !prefer_server && took > REVIEW_SLOW_LOCAL_SEC &&
        !server_for_good_.exchange(true)) {
        logger()->info("review evaluation took {:.1f} s: the server evaluates from now on", took);
    }
    return result;
}

std::vector<Point> ReviewAdvisor::hints(const ReviewPosition& position) {
    std::vector<Point> points;
    auto engine = this->engine();
    if (!engine) return points;
    auto analysis =
        engine->analyze_position(position.moves, position.komi, 19, "chinese", MOVE_VISITS,
                                 HINT_SECONDS, position.setup, position.side_to_move);
    if (!analysis) return points;
    for (const ReviewCandidate& candidate : analysis->candidates) {
        const GtpVertex vertex = gtp_vertex_to_coords(candidate.move);
        // A pass or a vertex off the board cannot be shown as a point. It is skipped without using
        // up one of the three places.
        if (vertex.kind != MoveAction::Move || vertex.x < 0 || vertex.y < 0 ||
            vertex.x >= BOARD_SIZE || vertex.y >= BOARD_SIZE) {
            continue;
        }
        points.push_back({vertex.x, vertex.y});
        if (points.size() == 3) break;
    }
    return points;
}

std::optional<std::string> ReviewAdvisor::ai_move(const ReviewPosition& position) {
    auto engine = this->engine();
    if (!engine) return std::nullopt;
    if (position.setup.empty()) {
        return engine->best_move(position.moves, position.komi, 19, "chinese", {}, AI_MOVE_VISITS,
                                 AI_MOVE_SECONDS);
    }
    // best_move knows no stones set up before the first move; the analysis does.
    auto analysis =
        engine->analyze_position(position.moves, position.komi, 19, "chinese", AI_MOVE_VISITS,
                                 AI_MOVE_SECONDS, position.setup, position.side_to_move);
    if (!analysis || analysis->candidates.empty()) return std::nullopt;
    return analysis->candidates.front().move;
}

std::optional<PositionJudgement> ReviewAdvisor::judge(const ReviewPosition& position, int visits) {
    if (auto engine = this->engine()) {
        if (auto analysis =
                engine->analyze_position(position.moves, position.komi, 19, "chinese", visits,
                                         EVAL_SECONDS, position.setup, position.side_to_move)) {
            // The lead to the tenth of a point a record keeps, so that an analysis read back
            // from a saved record is the analysis that was shown.
            std::optional<double> lead = analysis->score_lead;
            // For example 3.46 becomes 34.6, rounds to 35 and is kept as 3.5.
            if (lead) lead = std::round(*lead * 10.0) / 10.0;
            return PositionJudgement{analysis->black, lead};
        }
        // With an engine running, a failed analysis gives nothing for this position; unlike
        // evaluate, the server is not asked.
        return std::nullopt;
    }
    if (auto black = ask_server(position)) return PositionJudgement{*black, std::nullopt};
    return std::nullopt;
}

}  // namespace jorvo
