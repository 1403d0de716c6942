#pragma once
// What goes into a KataGo network and what comes out of it, for one position. The input
// features are filled by input_features.h from a position; the network (network.h) maps a batch
// of inputs to outputs. Points are indexed y * 19 + x from the top-left; 361 is pass.

#include <array>
#include <cstdint>

namespace jorvo::go_engine {

inline constexpr int kBoardSize = 19;
inline constexpr int kBoardPoints = kBoardSize * kBoardSize;
inline constexpr int kPassIndex = kBoardPoints;
inline constexpr int kPolicySize = kBoardPoints + 1;

// Input version 7: 22 planes and 19 global values.
inline constexpr int kSpatialFeatures = 22;
inline constexpr int kGlobalFeatures = 19;

struct NetInput {
    // Plane-major: spatial[plane * kBoardPoints + point].
    std::array<float, kSpatialFeatures * kBoardPoints> spatial{};
    std::array<float, kGlobalFeatures> global{};
    // Legal moves of the side to move (pass always legal); the policy is a distribution over
    // these only.
    std::array<bool, kPolicySize> legal{};
};

// All figures from the point of view of the side to move.
struct NetOutput {
    // Probabilities over the legal moves (summing to 1); -1 where the move is illegal.
    std::array<float, kPolicySize> policy{};
    // Sum to 1. KataGo reports win + no_result / 2 as the win rate ("rawWinrate").
    float win = 0, loss = 0, no_result = 0;
    float score_mean = 0;  // KataGo's "self-play" score, points
    float score_stdev = 0;
    float lead = 0;  // points the side to move leads by, komi included
    // -1 … 1, positive: the side to move's.
    std::array<float, kBoardPoints> ownership{};
};

}  // namespace jorvo::go_engine
