#pragma once
// When a robot game is handed to the user's own client (an offloaded robot), and how long the
// server waits for that client before its own engine plays the robot. From the server
// configuration, read at each game:
//   offload_min_kata_vps   the engine speed (visits per second) a client must have reported;
//                          absent: 200, which lets a robot of a few hundred visits answer in
//                          seconds; a negative value turns offloading off
//   offload_ready_sec      how long the clock waits for the client's "bot_ready" (60)
//   offload_move_sec       how long the robot's turn may last before the server takes over
//                          (90: the client's search limit of 45 s and its pause of up to 7 s)
//   robot_max_time_sec     the server's own search limit for a robot's move (20)

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace jorvo::server::realtime {

struct OffloadSettings {
    std::optional<double> min_kata_vps = 200.0;  // nothing: never offload
    std::chrono::milliseconds ready_limit{60'000};
    std::chrono::milliseconds move_limit{90'000};
    std::chrono::seconds server_max_time{20};

    // A client that reported `kata_vps` computes the robot's moves itself.
    bool offloads_to(std::optional<double> kata_vps) const {
        return min_kata_vps && kata_vps && *kata_vps > 0 && *kata_vps >= *min_kata_vps;
    }
};

OffloadSettings read_offload_settings(const nlohmann::json& server_config);

}  // namespace jorvo::server::realtime
