#pragma once
// How a search explores and values positions, and how far it goes. Every field has the KataGo
// configuration key it answers to beside it and KataGo's default for its GTP and analysis
// engines, so that a configuration written for KataGo searches the same way here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace jorvo::go_engine {

struct SearchParams {
    // Limits of one search.
    std::int64_t max_visits = std::int64_t{1} << 50;    // maxVisits: root visits, reused ones too
    std::int64_t max_playouts = std::int64_t{1} << 50;  // maxPlayouts: new visits of this search
    double max_time = 1.0e20;                           // maxTime, seconds
    int num_threads = 1;                                // numSearchThreads
    double min_playouts_per_thread = 8.0;               // minPlayoutsPerThread
    int max_batch_size = 8;                             // nnMaxBatchSize: leaves per evaluation
    double lag_buffer = 0.0;                            // lagBuffer, seconds kept for the wire

    // What a position is worth: win/loss plus two score terms.
    double win_loss_utility_factor = 1.0;           // winLossUtilityFactor
    double static_score_utility_factor = 0.1;       // staticScoreUtilityFactor
    double dynamic_score_utility_factor = 0.3;      // dynamicScoreUtilityFactor
    double dynamic_score_center_zero_weight = 0.2;  // dynamicScoreCenterZeroWeight
    double dynamic_score_center_scale = 0.75;       // dynamicScoreCenterScale
    double no_result_utility_for_white = 0.0;       // noResultUtilityForWhite
    double draw_equivalent_wins_for_white = 0.5;    // drawEquivalentWinsForWhite

    // Exploration (PUCT).
    double cpuct_exploration = 1.0;                        // cpuctExploration
    double cpuct_exploration_log = 0.45;                   // cpuctExplorationLog
    double cpuct_exploration_base = 500.0;                 // cpuctExplorationBase
    double cpuct_utility_stdev_prior = 0.40;               // cpuctUtilityStdevPrior
    double cpuct_utility_stdev_prior_weight = 2.0;         // cpuctUtilityStdevPriorWeight
    double cpuct_utility_stdev_scale = 0.85;               // cpuctUtilityStdevScale
    double fpu_reduction_max = 0.2;                        // fpuReductionMax
    double root_fpu_reduction_max = 0.1;                   // rootFpuReductionMax
    double fpu_loss_prop = 0.0;                            // fpuLossProp
    double root_fpu_loss_prop = 0.0;                       // rootFpuLossProp
    bool fpu_parent_weight_by_visited_policy = true;       // fpuParentWeightByVisitedPolicy
    double fpu_parent_weight_by_visited_policy_pow = 2.0;  // fpuParentWeightByVisitedPolicyPow
    double fpu_parent_weight = 0.0;                        // fpuParentWeight
    double num_virtual_losses_per_thread = 1.0;            // numVirtualLossesPerThread

    // How children's values are averaged into their parent's.
    double value_weight_exponent = 0.25;      // valueWeightExponent
    bool use_noise_pruning = true;            // useNoisePruning
    double noise_prune_utility_scale = 0.15;  // noisePruneUtilityScale
    double noise_pruning_cap = 1e50;          // noisePruningCap

    // Choosing the move to play.
    bool use_lcb_for_selection = true;             // useLcbForSelection
    double lcb_stdevs = 5.0;                       // lcbStdevs
    double min_visit_prop_for_lcb = 0.15;          // minVisitPropForLCB
    double chosen_move_temperature = 0.1;          // chosenMoveTemperature
    double chosen_move_temperature_early = 0.5;    // chosenMoveTemperatureEarly
    double chosen_move_temperature_halflife = 19;  // chosenMoveTemperatureHalflife
    double chosen_move_subtract = 0.0;             // chosenMoveSubtract
    double chosen_move_prune = 1.0;                // chosenMovePrune

    // Evaluations.
    int root_num_symmetries_to_sample = 1;  // rootNumSymmetriesToSample
    // The network sees no moves before the search's root (KataGo's analysis engine sets this,
    // its GTP engine does not).
    bool ignore_pre_root_history = false;  // ignorePreRootHistory
    // A pass at the root does not end the game in the search even where it would (KataGo's GTP
    // and analysis engines default to this): the position after it is judged by the network,
    // not counted, so that the engine does not pass out a game the count gets wrong.
    bool conservative_pass = true;  // conservativePass

    // Time management for play.
    double search_factor_after_one_pass = 1.0;  // searchFactorAfterOnePass
    double search_factor_after_two_pass = 1.0;  // searchFactorAfterTwoPass
    double overallocate_time_factor = 1.0;      // overallocateTimeFactor
    double midgame_time_factor = 1.0;           // midgameTimeFactor
    double midgame_turn_peak_time = 130.0;      // midgameTurnPeakTime
    double endgame_turn_time_decay = 100.0;     // endgameTurnTimeDecay

    int analysis_pv_len = 15;  // analysisPVLen: moves of a reported line after its first
};

// The configuration keys above, for reading a configuration key by key.
const std::vector<std::string_view>& search_param_keys();

// Sets the field a configuration key names from its text. Returns the reason when the key is
// unknown, the text is not of the field's kind or the value is outside the range KataGo
// accepts; nothing on success.
std::optional<std::string> set_search_param(SearchParams& params, std::string_view key,
                                            std::string_view value);

// The utility of a certain win for the side that wins (and of everything the search may see,
// in absolute value): the sum of the three utility factors.
double utility_radius(const SearchParams& params);

}  // namespace jorvo::go_engine
