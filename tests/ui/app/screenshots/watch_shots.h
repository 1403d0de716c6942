#pragma once
// Screenshots of watching and tournament play, on the game server the environment names: the
// list of running games, a watched game with the server's win rates, and, after the first round
// of a four-player tournament (made with the server's administrator command for the purpose),
// the two tournament windows of the finalist and the login screen of the finalist and of the
// beaten player.

#include <filesystem>
#include <string>

namespace jorvo::shots {

struct WatchCast {
    std::string lang;
    std::string user;        // the App's user
    std::string players[4];  // two headless games: players[0] against [1], [2] against [3]
    std::string entrant;     // the App's user in the tournament, with this headless player and
    std::string rival;       // the first two of the games
};

// "LANG:USER:P1:P2:P3:P4:ENTRANT:RIVAL"; an empty lang when the text is not that.
WatchCast parse_watch_cast(const std::string& text);

// "spectator_list_LANG", "watching_LANG", "tournament_request_LANG", "tournament_offer_LANG",
// "login_tournament_LANG" and "login_tournament_out_LANG".
// `server_data` is the running server's data folder, for its administrator command. False
// (after saying why on standard error) when a step does not happen.
bool shoot_watching(const WatchCast& cast, const std::string& password,
                    const std::filesystem::path& server_data, const std::filesystem::path& out);

}  // namespace jorvo::shots
