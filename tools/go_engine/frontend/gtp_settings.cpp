/*
 * Derives the GTP front ends' settings from an EngineSetup that prepare_engine has already filled,
 * using both its configuration and its GNU Go model. The level is settled in stages: visits first,
 * then a human profile that replaces it, then maxTime applied to whichever resulted.
 */
#include "gtp_settings.h"

#include "adapter_model.h"
#include "gtp_protocol.h"

namespace jorvo::go_engine {

namespace {

std::string lower(const std::string& s) {
    return lower_ascii(s);
}

}  // namespace

GtpSettings read_gtp_settings(EngineSetup& setup) {
    const EngineConfig& config = *setup.config;
    GtpSettings settings;
    // maxVisits takes precedence and maxPlayouts is read only in its absence. With neither, the
    // count is 1 << 30, or 1073741824.
    const long long visits = config.contains("maxVisits")
                                 ? config.get_int("maxVisits", 1, 1 << 30)
                                 : config.int_or("maxPlayouts", 1, 1 << 30, 1 << 30);
    settings.level = level_for_visits(setup.model, visits);
    // Comes before the maxTime step so that a level taken from a profile is subject to the time
    // limit too.
    if (setup.has_human_model && config.contains("humanSLProfile")) {
        const std::string name = config.get_string("humanSLProfile");
        auto profile = parse_human_profile(name);
        if (!profile) throw ConfigAbort("Unknown humanSLProfile: " + name);
        settings.level = level_for_profile(setup.model, *profile);
    }
    if (config.contains("maxTime")) {
        settings.level =
            level_within_time(setup.model, settings.level, config.get_double("maxTime", 0, 1e20));
    }
    settings.rules.territory_scoring =
        lower(config.string_or("scoringRule", "AREA")) == "territory";
    const std::string ko = lower(config.string_or("koRule", "SIMPLE"));
    // Case is ignored, and any value other than positional or situational, recognised or not,
    // becomes simple.
    settings.rules.ko = ko == "positional"    ? "positional"
                        : ko == "situational" ? "situational"
                                              : "simple";
    settings.rules.suicide = config.bool_or("multiStoneSuicideLegal", false);
    settings.allow_resignation = config.bool_or("allowResignation", false);
    // When resignation is off, the related keys are not read and the defaults in GtpSettings
    // stand.
    if (settings.allow_resignation) {
        settings.resign_threshold = config.get_double("resignThreshold", -1.0, 0.0);
        settings.resign_consec_turns = config.int_or("resignConsecTurns", 1, 100, 3);
        settings.resign_min_score_difference =
            config.double_or("resignMinScoreDifference", 0, 1e10, 0);
        settings.resign_min_moves_per_board_area =
            config.double_or("resignMinMovesPerBoardArea", 0, 1, 0);
    }
    settings.log_all_communication = config.get_bool("logAllGTPCommunication");
    settings.override_version = setup.command_line.override_version;
    return settings;
}

GtpLogger gtp_communication_log(EngineSetup& setup, const GtpSettings& settings) {
    if (!settings.log_all_communication) return {};
    // The lambda holds setup by reference, so setup must outlive the logger. The empty function
    // returned above is what serve_gtp tests for before logging.
    return [&setup](const std::string& line) { setup.log.write(line); };
}

}  // namespace jorvo::go_engine
