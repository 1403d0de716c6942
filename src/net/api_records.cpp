/*
 * Fetches a user's game records from the server: the list of rows first, then the SGF text of one
 * game by its id. Both calls post the token and handle, and give nullopt unless the answer arrived
 * and reports success. The JSON is read defensively through text_field and whole_number, so a
 * field of the wrong type does not throw.
 */
#include "net/api_records.h"

#include <cmath>

#include "net/api_common.h"
#include "net/http_client.h"

namespace jorvo::net {

namespace {

std::string text_field(const nlohmann::json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Accepts an id written as an integer or as a float without a fraction: 12 and 12.0 both give 12,
// 12.5 gives nothing. The bound of 9e15 lies just below 2^53, where doubles still hold every whole
// number exactly, and keeps the cast in range.
std::optional<std::int64_t> whole_number(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::isfinite(number) && number == std::floor(number) && std::abs(number) < 9e15) {
            return static_cast<std::int64_t>(number);
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<ServerRecordRow>> api_kifu_list(const std::string& base_url,
                                                          const std::string& token,
                                                          const std::string& handle_name) {
    auto answer = to_api_answer(http_post_json(api_url(base_url, "/api/kifu/list"),
                                               {{"token", token}, {"handle_name", handle_name}},
                                               kRecordsTimeoutS));
    if (!answer.reached || !answer.success()) return std::nullopt;
    auto records = answer.body.find("records");
    // A missing list is a failure, while an empty array gives an empty vector: the user has no
    // records.
    if (records == answer.body.end() || !records->is_array()) return std::nullopt;
    std::vector<ServerRecordRow> rows;
    for (const auto& record : *records) {
        // An unusable row is skipped and the others are kept. The key must be checked first,
        // because operator[] on a const object may not be used with an absent key.
        if (!record.is_object() || !record.contains("game_id")) continue;
        auto id = whole_number(record["game_id"]);
        if (!id || *id < 0) continue;
        ServerRecordRow row;
        row.game_id = *id;
        row.recorded_at = text_field(record, "recorded_at");
        row.black_name = text_field(record, "black_name");
        row.white_name = text_field(record, "white_name");
        row.result = text_field(record, "result");
        // Without a kind in the answer, the row keeps its default.
        if (auto kind = text_field(record, "kind"); !kind.empty()) row.kind = kind;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<std::string> api_kifu_sgf(const std::string& base_url, const std::string& token,
                                        const std::string& handle_name, std::int64_t game_id) {
    if (game_id < 0) return std::nullopt;
    auto answer = to_api_answer(http_post_json(
        api_url(base_url, "/api/kifu/sgf"),
        {{"token", token}, {"handle_name", handle_name}, {"game_id", game_id}}, kRecordsTimeoutS));
    if (!answer.reached || !answer.success()) return std::nullopt;
    auto sgf = text_field(answer.body, "sgf");
    // An empty or non-text SGF counts as a failure, so a returned string is never empty.
    if (sgf.empty()) return std::nullopt;
    return sgf;
}

}  // namespace jorvo::net
