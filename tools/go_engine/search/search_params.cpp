/*
 * Maps configuration keys to SearchParams fields through one table that holds, for each key, a
 * pointer to the member, its kind and its allowed range. set_search_param finds the row by name,
 * parses the text as the row's kind, checks the range and only then writes through the member
 * pointer. search_param_keys lists the names of the same table, so a key that is listed can also
 * be set. The tables are constant statics built on first use; the only state changed is the
 * SearchParams the caller passes in.
 */
#include "search/search_params.h"

#include <charconv>
#include <cmath>
#include <variant>

namespace jorvo::go_engine {

namespace {

// The member pointer names a field without an object; params.*member picks it out of the caller's
// struct. Both bounds are inclusive, here and in the integer kinds.
struct DoubleField {
    double SearchParams::*member;
    double min, max;
};
struct IntField {
    int SearchParams::*member;
    int min, max;
};
struct Int64Field {
    std::int64_t SearchParams::*member;
    std::int64_t min, max;
};
struct BoolField {
    bool SearchParams::*member;
};
using Field = std::variant<DoubleField, IntField, Int64Field, BoolField>;

// The name is a view, so it must refer to text that outlives the table, as the string literals
// below do.
struct Key {
    std::string_view name;
    Field field;
};

// Equal to the default of max_visits and max_playouts, so writing the default out as text is
// accepted. At 2^50 a count is still exact when converted to double.
constexpr std::int64_t kMaxCount = std::int64_t{1} << 50;

// The ranges are the ones KataGo's configuration reader accepts.
const std::vector<Key>& keys() {
    using P = SearchParams;
    // A new row makes its key both listed and settable with no other change, as long as its kind
    // is one of the four. The kind must match the member's type, or the row does not compile.
    static const std::vector<Key> table = {
        {"maxVisits", Int64Field{&P::max_visits, 1, kMaxCount}},
        {"maxPlayouts", Int64Field{&P::max_playouts, 1, kMaxCount}},
        {"maxTime", DoubleField{&P::max_time, 0.0, 1.0e20}},
        {"numSearchThreads", IntField{&P::num_threads, 1, 4096}},
        {"minPlayoutsPerThread", DoubleField{&P::min_playouts_per_thread, 0.0, 1.0e20}},
        {"nnMaxBatchSize", IntField{&P::max_batch_size, 1, 65536}},
        {"lagBuffer", DoubleField{&P::lag_buffer, 0.0, 3600.0}},
        {"winLossUtilityFactor", DoubleField{&P::win_loss_utility_factor, 0.0, 1.0}},
        {"staticScoreUtilityFactor", DoubleField{&P::static_score_utility_factor, 0.0, 1.0}},
        {"dynamicScoreUtilityFactor", DoubleField{&P::dynamic_score_utility_factor, 0.0, 1.0}},
        {"dynamicScoreCenterZeroWeight",
         DoubleField{&P::dynamic_score_center_zero_weight, 0.0, 1.0}},
        {"dynamicScoreCenterScale", DoubleField{&P::dynamic_score_center_scale, 0.2, 5.0}},
        {"noResultUtilityForWhite", DoubleField{&P::no_result_utility_for_white, -1.0, 1.0}},
        {"drawEquivalentWinsForWhite", DoubleField{&P::draw_equivalent_wins_for_white, 0.0, 1.0}},
        {"cpuctExploration", DoubleField{&P::cpuct_exploration, 0.0, 10.0}},
        {"cpuctExplorationLog", DoubleField{&P::cpuct_exploration_log, 0.0, 10.0}},
        {"cpuctExplorationBase", DoubleField{&P::cpuct_exploration_base, 10.0, 100000.0}},
        {"cpuctUtilityStdevPrior", DoubleField{&P::cpuct_utility_stdev_prior, 1e-8, 10.0}},
        {"cpuctUtilityStdevPriorWeight",
         DoubleField{&P::cpuct_utility_stdev_prior_weight, 0.0, 100.0}},
        {"cpuctUtilityStdevScale", DoubleField{&P::cpuct_utility_stdev_scale, 0.0, 1.0}},
        {"fpuReductionMax", DoubleField{&P::fpu_reduction_max, 0.0, 2.0}},
        {"rootFpuReductionMax", DoubleField{&P::root_fpu_reduction_max, 0.0, 2.0}},
        {"fpuLossProp", DoubleField{&P::fpu_loss_prop, 0.0, 1.0}},
        {"rootFpuLossProp", DoubleField{&P::root_fpu_loss_prop, 0.0, 1.0}},
        {"fpuParentWeightByVisitedPolicy", BoolField{&P::fpu_parent_weight_by_visited_policy}},
        {"fpuParentWeightByVisitedPolicyPow",
         DoubleField{&P::fpu_parent_weight_by_visited_policy_pow, 0.0, 5.0}},
        {"fpuParentWeight", DoubleField{&P::fpu_parent_weight, 0.0, 1.0}},
        {"numVirtualLossesPerThread", DoubleField{&P::num_virtual_losses_per_thread, 0.01, 1000.0}},
        {"valueWeightExponent", DoubleField{&P::value_weight_exponent, 0.0, 1.0}},
        {"useNoisePruning", BoolField{&P::use_noise_pruning}},
        {"noisePruneUtilityScale", DoubleField{&P::noise_prune_utility_scale, 0.001, 10.0}},
        {"noisePruningCap", DoubleField{&P::noise_pruning_cap, 0.0, 1e50}},
        {"useLcbForSelection", BoolField{&P::use_lcb_for_selection}},
        {"lcbStdevs", DoubleField{&P::lcb_stdevs, 1.0, 12.0}},
        {"minVisitPropForLCB", DoubleField{&P::min_visit_prop_for_lcb, 0.0, 1.0}},
        {"chosenMoveTemperature", DoubleField{&P::chosen_move_temperature, 0.0, 5.0}},
        {"chosenMoveTemperatureEarly", DoubleField{&P::chosen_move_temperature_early, 0.0, 5.0}},
        {"chosenMoveTemperatureHalflife",
         DoubleField{&P::chosen_move_temperature_halflife, 0.1, 100000.0}},
        {"chosenMoveSubtract", DoubleField{&P::chosen_move_subtract, 0.0, 1.0e10}},
        {"chosenMovePrune", DoubleField{&P::chosen_move_prune, 0.0, 1.0e10}},
        {"rootNumSymmetriesToSample", IntField{&P::root_num_symmetries_to_sample, 1, 8}},
        {"ignorePreRootHistory", BoolField{&P::ignore_pre_root_history}},
        {"conservativePass", BoolField{&P::conservative_pass}},
        {"searchFactorAfterOnePass", DoubleField{&P::search_factor_after_one_pass, 0.0, 1.0}},
        {"searchFactorAfterTwoPass", DoubleField{&P::search_factor_after_two_pass, 0.0, 1.0}},
        {"overallocateTimeFactor", DoubleField{&P::overallocate_time_factor, 0.01, 100.0}},
        {"midgameTimeFactor", DoubleField{&P::midgame_time_factor, 0.01, 100.0}},
        {"midgameTurnPeakTime", DoubleField{&P::midgame_turn_peak_time, 0.0, 1000.0}},
        {"endgameTurnTimeDecay", DoubleField{&P::endgame_turn_time_decay, 0.0, 1000.0}},
        {"analysisPVLen", IntField{&P::analysis_pv_len, 1, 1000}},
    };
    return table;
}

// Returns a value only when the whole text is one number. from_chars ignores the locale and skips
// no leading spaces, and it takes no plus sign, so " 8" and "+8" are refused.
template <typename T>
std::optional<T> parse_number(std::string_view text) {
    T value{};
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The first test catches empty text and numbers too large for T; the second catches leftovers,
    // such as the "k" of "12k" or the ".0" of "8.0" read as an integer.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
    return value;
}

std::string out_of_range(std::string_view key, std::string_view value) {
    return "Key '" + std::string(key) + "' has value '" + std::string(value) +
           "' outside the allowed range";
}

}  // namespace

const std::vector<std::string_view>& search_param_keys() {
    // The lambda runs once, on the first call, and keeps the table's order; later calls return the
    // same vector.
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> result;
        for (const auto& key : keys()) result.push_back(key.name);
        return result;
    }();
    return names;
}

std::optional<std::string> set_search_param(SearchParams& params, std::string_view key,
                                            std::string_view value) {
    for (const auto& entry : keys()) {
        // Names are compared exactly, upper and lower case included. Each branch below ends the
        // search at the matching row.
        if (entry.name != key) continue;
        const std::string not_a =
            "Could not parse '" + std::string(value) + "' for key '" + std::string(key) + "' as ";
        if (const auto* f = std::get_if<DoubleField>(&entry.field)) {
            auto parsed = parse_number<double>(value);
            // from_chars reads "inf" and "nan" as valid doubles. NaN has to be stopped here, since
            // both range comparisons below are false for it and would let it through.
            if (!parsed || !std::isfinite(*parsed)) return not_a + "a number";
            if (*parsed < f->min || *parsed > f->max) return out_of_range(key, value);
            // Written only after every check, so a refused value leaves the field as it was.
            params.*(f->member) = *parsed;
        } else if (const auto* i = std::get_if<IntField>(&entry.field)) {
            auto parsed = parse_number<int>(value);
            // A number too large for int ends here as unparsable, not as out of range: with a
            // 32-bit int, numSearchThreads of 5000 gets the range message but 3000000000 gets this
            // one.
            if (!parsed) return not_a + "an integer";
            if (*parsed < i->min || *parsed > i->max) return out_of_range(key, value);
            params.*(i->member) = *parsed;
        } else if (const auto* l = std::get_if<Int64Field>(&entry.field)) {
            auto parsed = parse_number<std::int64_t>(value);
            if (!parsed) return not_a + "an integer";
            if (*parsed < l->min || *parsed > l->max) return out_of_range(key, value);
            params.*(l->member) = *parsed;
        } else {
            // Whatever is left is taken to be a BoolField; a fifth kind added to the variant
            // without a branch of its own would make std::get throw.
            const auto& b = std::get<BoolField>(entry.field);
            // Only these three spellings of each value count; "1", "yes" or "tRUE" is reported as
            // not a boolean.
            if (value == "true" || value == "True" || value == "TRUE") {
                params.*(b.member) = true;
            } else if (value == "false" || value == "False" || value == "FALSE") {
                params.*(b.member) = false;
            } else {
                return not_a + "a boolean";
            }
        }
        return std::nullopt;
    }
    return "Unknown search key '" + std::string(key) + "'";
}

// With the default factors this is 1.0 + 0.1 + 0.3 = 1.4. The no-result utility is not part of the
// sum.
double utility_radius(const SearchParams& params) {
    return params.win_loss_utility_factor + params.static_score_utility_factor +
           params.dynamic_score_utility_factor;
}

}  // namespace jorvo::go_engine
