/*
 * Sends a finished game to the referee and turns the reply into a count. The moves are first
 * converted to colour and vertex pairs, then posted with komi, rules and board size. The reply is
 * checked field by field, and each failed check gives nullopt, so the caller sees one kind of
 * failure whatever the cause.
 */
#include "engine/referee_score.h"

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "core/gtp_vertex.h"
#include "net/http_client.h"

namespace jorvo {

std::optional<CountResult> server_referee_score(const MoveHistory& move_history, double komi,
                                                const std::string& rules, int size,
                                                double timeout_s,
                                                std::optional<std::string> api_base_url) {
    std::string base = api_base_url ? *api_base_url : engine_environment().api_base_url;
    // An empty address passed in is not replaced by the environment's; it ends the call before any
    // request is made.
    if (base.empty()) return std::nullopt;
    while (!base.empty() && base.back() == '/') base.pop_back();

    nlohmann::json moves = nlohmann::json::array();
    for (const auto& [color, vertex] : _moves_to_katago(move_history, size)) {
        moves.push_back(nlohmann::json::array({color, vertex}));
    }
    const nlohmann::json body = {
        {"moves", moves}, {"komi", komi}, {"rules", rules}, {"size", size}};
    auto result = net::http_post_json(base + "/api/referee-score", body, timeout_s);
    if (!result.ok || !result.json || !result.json->is_object()) {
        auto log = logging::channel("katago.score");
        log->warn("server referee score unavailable; local fallback");
        log->debug("referee request failed: {}",
                   result.ok ? "answer is not a JSON object" : result.error);
        return std::nullopt;
    }
    const nlohmann::json& answer = *result.json;
    // A missing key and a value that is not a string both read as empty, which the check on the
    // count below rejects.
    auto text = [&](const char* key) {
        auto it = answer.find(key);
        return it != answer.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto ok = answer.find("ok");
    // The type is tested before get<bool>(), which throws on any other JSON type.
    if (ok == answer.end() || !ok->is_boolean() || !ok->get<bool>()) return std::nullopt;
    CountResult count{text("winner"), text("result_text")};
    if (count.winner.empty() || count.result_text.empty()) return std::nullopt;
    return count;
}

}  // namespace jorvo
