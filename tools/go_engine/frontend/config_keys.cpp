/*
 * Decides which configuration keys are recognised, by searching constant tables: one shared by
 * both modes and one for each mode. is_known_key does the search, and the other two functions
 * build on it. mark_known_keys_used has to run on a loaded configuration before
 * EngineConfig::unused_keys() is asked, so that recognised keys no lookup has read are left out of
 * that report.
 */
#include "config_keys.h"

#include <string_view>

namespace jorvo::go_engine {

namespace {

// Logging, data folder, neural-net back end and search parameters: both modes.
constexpr std::string_view kCommonKeys[] = {
    "logDir",
    "logFile",
    "logToStderr",
    "logSearchInfo",
    "logTimeStamp",
    "logConfigContents",
    "homeDataDir",
    "reportAnalysisWinratesAs",
    "maxVisits",
    "maxPlayouts",
    "maxTime",
    "numSearchThreads",
    "nnMaxBatchSize",
    "nnCacheSizePowerOfTwo",
    "nnMutexPoolSizePowerOfTwo",
    "nnRandomize",
    "nnRandSeed",
    "numNNServerThreadsPerModel",
    "nnPolicyTemperature",
    "cudaDeviceToUse",
    "cudaUseFP16",
    "cudaUseNHWC",
    "openclDeviceToUse",
    "openclUseFP16",
    "openclReTunePerBoardSize",
    "trtDeviceToUse",
    "trtUseFP16",
    "eigenUseFP16",
    "cpuctExploration",
    "cpuctExplorationLog",
    "cpuctExplorationBase",
    "cpuctUtilityStdevPrior",
    "cpuctUtilityStdevPriorWeight",
    "cpuctUtilityStdevScale",
    "fpuReductionMax",
    "rootFpuReductionMax",
    "fpuParentWeight",
    "fpuParentWeightByVisitedPolicy",
    "fpuLossProp",
    "rootNumSymmetriesToSample",
    "rootPolicyTemperature",
    "rootPolicyTemperatureEarly",
    "lcbStdevs",
    "minVisitPropForLCB",
    "winLossUtilityFactor",
    "staticScoreUtilityFactor",
    "dynamicScoreUtilityFactor",
    "dynamicScoreCenterZeroWeight",
    "dynamicScoreCenterScale",
    "noResultUtilityForWhite",
    "drawEquivalentWinsForWhite",
    "subtreeValueBiasFactor",
    "subtreeValueBiasWeightExponent",
    "subtreeValueBiasFreeProp",
    "useGraphSearch",
    "graphSearchRepBound",
    "graphSearchCatchUpLeakProb",
    "nodeTableShardsPowerOfTwo",
    "useNoisePruning",
    "noisePruneUtilityScale",
    "noisePruningCap",
    "useUncertainty",
    "uncertaintyCoeff",
    "uncertaintyExponent",
    "uncertaintyMaxWeight",
    "valueWeightExponent",
    "wideRootNoise",
    "ignorePreRootHistory",
    "searchRandSeed",
    "antiMirror",
    "rootEndingBonusPoints",
    "conservativePass",
    "playoutDoublingAdvantage",
    "playoutDoublingAdvantagePla",
    "chosenMoveTemperatureEarly",
    "chosenMoveTemperature",
    "chosenMoveTemperatureHalflife",
    "chosenMoveTemperatureOnlyBelowProb",
    "humanSLProfile",
    "humanSLChosenMoveProp",
    "humanSLChosenMoveIgnorePass",
    "humanSLChosenMovePiklLambda",
    "humanSLCpuctExploration",
    "humanSLCpuctPermanent",
    "humanSLRootExploreProbWeightless",
    "humanSLRootExploreProbWeightful",
    "humanSLPlaExploreProbWeightless",
    "humanSLPlaExploreProbWeightful",
    "humanSLOppExploreProbWeightless",
    "humanSLOppExploreProbWeightful",
};

// Searched in GTP mode only: "ponderingEnabled" is known there and unknown in analysis mode. A key
// that both modes should accept belongs in kCommonKeys, as neither mode looks in the other's
// table.
constexpr std::string_view kGtpKeys[] = {
    "logAllGTPCommunication",
    "logSearchInfoForChosenMove",
    "startupPrintMessageToStderr",
    "rules",
    "koRule",
    "scoringRule",
    "taxRule",
    "multiStoneSuicideLegal",
    "hasButton",
    "whiteHandicapBonus",
    "friendlyPassOk",
    "allowResignation",
    "resignThreshold",
    "resignConsecTurns",
    "resignMinScoreDifference",
    "resignMinMovesPerBoardArea",
    "ponderingEnabled",
    "maxVisitsPondering",
    "maxPlayoutsPondering",
    "maxTimePondering",
    "lagBuffer",
    "searchFactorAfterOnePass",
    "searchFactorAfterTwoPass",
    "searchFactorWhenWinning",
    "searchFactorWhenWinningThreshold",
    "analysisWideRootNoise",
    "analysisIgnorePreRootHistory",
    "genmoveAntiMirror",
    "delayMoveScale",
    "delayMoveMax",
    "ogsChatToStderr",
    "avoidMYTDaggerHack",
    "assumeMultipleStartingBlackMovesAreHandicap",
    "dynamicPlayoutDoublingAdvantageCapPerOppLead",
    "preventEncore",
    "maxTimeTotal",
    "midgameTimeFactor",
    "midgameTurnPeakTime",
    "endgameTurnTimeDecay",
};

// Searched in analysis mode only, so "numAnalysisThreads" in a GTP configuration is not
// recognised.
constexpr std::string_view kAnalysisKeys[] = {
    "logAllRequests",
    "logAllResponses",
    "logErrorsAndWarnings",
    "numAnalysisThreads",
    "numSearchThreadsPerAnalysisThread",
    "warnUnusedFields",
    "analysisPVLen",
};

// Taking the array by reference lets the compiler deduce N, so a table can grow without a length
// to keep in step. The comparison is exact and respects case: "logdir" does not match "logDir".
template <std::size_t N>
bool contains(const std::string_view (&keys)[N], const std::string& key) {
    for (auto k : keys) {
        if (k == key) return true;
    }
    return false;
}

}  // namespace

bool is_known_key(EngineMode mode, const std::string& key) {
    if (contains(kCommonKeys, key)) return true;
    // Any mode other than Gtp uses the analysis table, so a mode added to EngineMode would fall to
    // that table unless this choice is extended.
    return mode == EngineMode::Gtp ? contains(kGtpKeys, key) : contains(kAnalysisKeys, key);
}

// Searching backwards from position 0 makes rfind a test of the prefix alone.
// "humanSLCpuctPermanent" gives true, "humanSLProfile" is excluded by name, and an unlisted name
// such as "humanSLOther" gives false. The mode passed makes no difference while the humanSL keys
// all stand in kCommonKeys; one placed in kAnalysisKeys would not be found.
bool needs_human_model(const std::string& key) {
    return key.rfind("humanSL", 0) == 0 && key != "humanSLProfile" &&
           is_known_key(EngineMode::Gtp, key);
}

// Walks the keys of the configuration, not the tables, so listed keys that the configuration lacks
// are not recorded. Values are not examined: a malformed value of a known key raises nothing here,
// only when a typed lookup reads it. The configuration can be const because its record of used
// keys is mutable, and repeated calls add nothing new. With "logDir" and "other" set, only
// "logDir" is marked.
void mark_known_keys_used(EngineMode mode, const EngineConfig& config) {
    for (const auto& [key, value] : config.values()) {
        if (is_known_key(mode, key)) config.mark_used(key);
    }
}

}  // namespace jorvo::go_engine
