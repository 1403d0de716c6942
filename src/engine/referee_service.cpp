/*
 * Answers two questions about a Go game from a shared pool of engines: who wins by score, and how
 * likely Black is to win. Both answers take the same path: the body is parsed and checked, an
 * engine is leased within a limited wait, the position is evaluated with limited visits and time,
 * and the result is shaped as JSON. A refusal at any of these steps becomes a JSON object too,
 * under the flag name that the endpoint uses. The lease is a local variable, so it lasts until the
 * answer has been built.
 */
#include "engine/referee_service.h"

#include <cmath>
#include <string_view>

#include "base/log.h"
#include "core/result_text.h"

namespace jorvo {

using nlohmann::json;

namespace {

std::shared_ptr<spdlog::logger> logger() {
    return logging::channel("katago.referee");
}

// Accepts "pass" or a capital column letter followed by a row. The letters skip I, so J has index
// 8 and K index 9: on a 9x9 board "J9" is valid and "K1" is not.
bool valid_vertex(const std::string& vertex, int size) {
    if (vertex == "pass") return true;
    static constexpr std::string_view kColumns = "ABCDEFGHJKLMNOPQRST";
    // This bound makes the index reads below valid and limits the row to two digits, so the sum
    // cannot overflow.
    if (vertex.size() < 2 || vertex.size() > 3) return false;
    auto column = kColumns.find(vertex[0]);
    if (column == std::string_view::npos || static_cast<int>(column) >= size) return false;
    int row = 0;
    for (char c : vertex.substr(1)) {
        if (c < '0' || c > '9') return false;
        row = row * 10 + (c - '0');
    }
    // A leading zero is refused even when the number fits, as in "A01", so each point has a single
    // spelling.
    return vertex[1] != '0' && row >= 1 && row <= size;
}

json refusal(const char* flag, const std::string& message) {
    // Comparing with a std::string compares the characters; two plain char pointers would compare
    // addresses.
    return {{flag, false}, {flag == std::string("ok") ? "error" : "message", message}};
}

}  // namespace

// Size is read before the moves because each vertex is checked against it. Fields that are absent
// or null keep the defaults of RefereeRequest, but moves must be present. `error` may be null and
// is written only on failure.
std::optional<RefereeRequest> parse_referee_request(const json& body, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<RefereeRequest> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    if (!body.is_object()) return fail("the request must be a JSON object");
    RefereeRequest request;
    if (auto it = body.find("size"); it != body.end() && !it->is_null()) {
        // Read as long long so that a value too large for int is refused before the narrowing
        // below. A number written as 19.0 is a float in JSON and is refused too.
        if (!it->is_number_integer() || it->get<long long>() < 2 || it->get<long long>() > 19) {
            return fail("size must be a whole number from 2 to 19");
        }
        request.size = it->get<int>();
    }
    if (auto it = body.find("komi"); it != body.end() && !it->is_null()) {
        // NaN compares false with 150, so the range test alone would let it through.
        if (!it->is_number() || !std::isfinite(it->get<double>()) ||
            std::abs(it->get<double>()) > 150) {
            return fail("komi must be a number from -150 to 150");
        }
        request.komi = it->get<double>();
    }
    if (auto it = body.find("rules"); it != body.end() && !it->is_null()) {
        if (!it->is_string() || (*it != "chinese" && *it != "japanese")) {
            return fail("rules must be \"chinese\" or \"japanese\"");
        }
        request.rules = it->get<std::string>();
    }
    auto moves = body.find("moves");
    if (moves == body.end() || !moves->is_array()) return fail("moves must be an array");
    // Tested before the loop, so an oversized list is refused without looking at its moves.
    if (moves->size() > REFEREE_MAX_MOVES) return fail("too many moves");
    for (const auto& move : *moves) {
        if (!move.is_array() || move.size() != 2 || !move[0].is_string() || !move[1].is_string()) {
            return fail("each move must be [colour, vertex]");
        }
        const std::string color = move[0].get<std::string>();
        const std::string vertex = move[1].get<std::string>();
        if ((color != "B" && color != "W") || !valid_vertex(vertex, request.size)) {
            return fail("bad move [" + color + ", " + vertex + "]");
        }
        request.moves.emplace_back(color, vertex);
    }
    return request;
}

json answer_referee_request(AnalysisEnginePool& pool, const json& body,
                            const RefereeLimits& limits) {
    std::string error;
    auto request = parse_referee_request(body, &error);
    if (!request) {
        logger()->info("referee request refused: {}", error);
        return refusal("ok", error);
    }
    // Acquired only after parsing succeeded, so a malformed request never occupies an engine.
    auto lease = pool.acquire(limits.engine_wait);
    if (!lease) {
        logger()->warn("referee: no engine free within {} ms", limits.engine_wait.count());
        return refusal("ok", "no engine available");
    }
    auto evaluation =
        lease->engine().evaluate(request->moves, request->komi, request->rules, request->size,
                                 limits.max_visits, std::nullopt, false, limits.answer_wait);
    if (!evaluation) return refusal("ok", "the engine gave no answer");
    const CountResult count = score_lead_to_result(evaluation->score_lead, request->komi);
    return {{"ok", true}, {"winner", count.winner}, {"result_text", count.result_text}};
}

RefereeLimits review_judge_limits() {
    RefereeLimits limits;
    limits.max_visits = 300;
    return limits;
}

json answer_review_judge(AnalysisEnginePool& pool, const json& body, const RefereeLimits& limits) {
    std::string error;
    auto request = parse_referee_request(body, &error);
    if (!request) return refusal("success", error);
    auto lease = pool.acquire(limits.engine_wait);
    if (!lease) return refusal("success", "no engine available");
    auto evaluation =
        lease->engine().evaluate(request->moves, request->komi, request->rules, request->size,
                                 limits.max_visits, std::nullopt, false, limits.answer_wait);
    if (!evaluation) return refusal("success", "the engine gave no answer");
    // Rounds to one decimal of a percent: 0.4567 becomes 456.7, rounds to 457 and gives 45.7.
    return {{"success", true}, {"black", std::round(evaluation->winrate * 1000.0) / 10.0}};
}

}  // namespace jorvo
