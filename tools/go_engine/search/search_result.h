#pragma once
// What a search found, in plain values for the protocol front ends. Every figure is from the
// point of view of the side to move at the root (the front ends turn them to Black's or White's
// as their settings ask). Points are 0..360 (y * 19 + x from the top-left), 361 is pass.

#include <array>
#include <cstdint>
#include <vector>

#include "board/stone.h"
#include "network/net_io.h"

namespace jorvo::go_engine {

// The root: the search's averages and the network's own figures for the position.
struct RootSummary {
    Color to_move = Color::Black;
    std::int64_t visits = 0;
    double weight = 0;
    double winrate = 0.5;       // 0..1
    double lead = 0;            // points
    double score_selfplay = 0;  // KataGo's self-play score mean
    double score_stdev = 0;
    double utility = 0;
    double raw_winrate = 0.5;  // the network's, for the root position alone
    double raw_lead = 0;
    double raw_score_selfplay = 0;
    double raw_score_selfplay_stdev = 0;
    double raw_no_result = 0;
};

// One move of the root that the search tried.
struct MoveSummary {
    int move = kPassIndex;
    int order = 0;            // 0 = the move the search would play
    std::int64_t visits = 0;  // visits of the move's subtree
    double weight = 0;
    double winrate = 0.5;
    double lead = 0;
    double score_selfplay = 0;
    double score_stdev = 0;
    double prior = 0;  // the network's policy for the move
    double utility = 0;
    double lcb = 0;  // lower confidence bound on the win rate scale
    double utility_lcb = 0;
    double play_selection_value = 0;  // what the move is chosen by (visits, LCB adjusted)
    std::vector<int> pv;              // the move and the best reply line after it
};

struct SearchResult {
    bool ok = false;  // false: the root was never evaluated (no network output)
    RootSummary root;
    std::vector<MoveSummary> moves;  // by order
    // The network's policy at the root: probability per point and pass, -1 where illegal.
    std::array<float, kPolicySize> policy{};
    // Ownership averaged over the search as KataGo weights it (-1..1, positive: the side to
    // move's), and its standard deviation over the same weights.
    std::array<float, kBoardPoints> ownership{};
    std::array<float, kBoardPoints> ownership_stdev{};
    // The move chosen for play (by the play selection values and the temperature).
    int chosen_move = kPassIndex;
    std::int64_t playouts = 0;  // new visits of this search
    double seconds = 0;         // time this search took
};

}  // namespace jorvo::go_engine
