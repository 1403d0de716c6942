/*
 * Counts finished games on worker threads: request() queues a game, and a worker takes the oldest,
 * counts it without holding the lock and hands the outcome to the deliver function. One mutex
 * guards the queue and the stop flag. The count itself is a referee request built from the moves,
 * whose answer becomes a result only if it is complete.
 */
#include "realtime/game_count.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "engine/referee_service.h"
#include "metrics/server_instruments.h"

namespace jorvo::server::realtime {

GameCounter::GameCounter(Count count, Deliver deliver, std::size_t threads)
    : count_(std::move(count)), deliver_(std::move(deliver)) {
    // At least one thread, even when 0 is asked for; otherwise games would be accepted and never
    // counted.
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) {
        threads_.emplace_back([this] { run(); });
    }
}

GameCounter::~GameCounter() {
    {
        // Set under the lock, so that a worker between its check and its sleep cannot miss the
        // wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

bool GameCounter::request(int no, EngineMoveList moves, double komi) {
    {
        std::lock_guard lock(mutex_);
        // Only games still in the queue count towards the limit, not those a worker has taken out.
        if (stopping_ || waiting_.size() >= kMaxWaiting) return false;
        waiting_.push_back(Game{no, std::move(moves), komi});
        metrics::instruments().counts_waiting.set(static_cast<std::int64_t>(waiting_.size()));
    }
    wake_.notify_one();
    return true;
}

void GameCounter::run() {
    for (;;) {
        Game game;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            game = std::move(waiting_.front());
            waiting_.pop_front();
            metrics::instruments().counts_waiting.set(static_cast<std::int64_t>(waiting_.size()));
        }
        // Runs unlocked, so that new requests need not wait for a count. An empty count is
        // delivered too.
        auto count = count_(game.moves, game.komi);
        deliver_(game.no, std::move(count));
    }
}

std::optional<CountResult> referee_count(AnalysisEnginePool& engines, const EngineMoveList& moves,
                                         double komi) {
    nlohmann::json listed = nlohmann::json::array();
    for (const auto& [color, vertex] : moves) listed.push_back({color, vertex});
    const nlohmann::json body = {
        {"moves", listed}, {"komi", komi}, {"rules", "chinese"}, {"size", 19}};
    RefereeLimits limits;
    limits.engine_wait = std::chrono::milliseconds(10'000);
    const auto answer = answer_referee_request(engines, body, limits);
    // A missing or non-string member reads as empty text, which the check below turns into no
    // count.
    const auto text = [&](const char* key) {
        auto found = answer.find(key);
        return found != answer.end() && found->is_string() ? found->get<std::string>()
                                                           : std::string();
    };
    auto ok = answer.find("ok");
    if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
    CountResult count{text("winner"), text("result_text")};
    if (count.winner.empty() || count.result_text.empty()) return std::nullopt;
    return count;
}

std::string counted_result_text(const CountResult& count) {
    if (count.winner == WINNER_DRAW) return std::string(DRAW_RESULT);
    return count.winner + count.result_text;
}

}  // namespace jorvo::server::realtime
