#pragma once
// The user's game records kept by the server (token required, 10 s). The record list dialog
// calls these on the UI thread, which waits for the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorvo::net {

struct ServerRecordRow {
    std::int64_t game_id = 0;
    std::string recorded_at;  // ISO 8601 as the server sent it
    std::string black_name;
    std::string white_name;
    std::string result;
    std::string kind = "normal";  // "tournament" for a tournament game
};

// POST /api/kifu/list. Nothing when the request fails or `success` is not true; rows whose
// `game_id` is not a whole number of at least 0 are left out; missing texts are empty.
std::optional<std::vector<ServerRecordRow>> api_kifu_list(const std::string& base_url,
                                                          const std::string& token,
                                                          const std::string& handle_name);

// POST /api/kifu/sgf. The record's SGF text; nothing when the request fails, `success` is not
// true or the text is empty. A negative id sends no request.
std::optional<std::string> api_kifu_sgf(const std::string& base_url, const std::string& token,
                                        const std::string& handle_name, std::int64_t game_id);

}  // namespace jorvo::net
