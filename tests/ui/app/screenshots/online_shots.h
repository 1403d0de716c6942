#pragma once
// Screenshots of online play: the real client against headless players on the game server the
// environment names (JORVO_SERVER_HOST / JORVO_SERVER_PORT).

#include <filesystem>
#include <string>

namespace jorvo::shots {

// The accounts of one run, all with the same password. `user` is rated just below the first dan
// rank of `lang`'s table, so that beating `offerer` promotes them.
struct OnlineCast {
    std::string lang;
    std::string user;
    std::string offerer;  // offers while the match dialog is open; later the opponent
    std::string second;   // a second offer in the offers dialog
};

// "ja:sakura:takeshi:yuki" gives the cast; nothing usable gives an empty `lang`.
OnlineCast parse_cast(const std::string& text);

// The match dialog with an offer, the offers dialog with two, a running game, the opponent-away
// countdown, the won game and the promotion popup, saved as NAME_LANG.png. False (after saying
// why on standard error) when a step does not happen.
bool shoot_online_play(const OnlineCast& cast, const std::string& password,
                       const std::filesystem::path& out);

}  // namespace jorvo::shots
