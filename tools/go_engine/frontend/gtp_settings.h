#pragma once
// What both GTP front ends read from the configuration: GNU Go's level and rules for the GNU Go
// back end, and the resignation rule, logging and version answer for both.

#include <string>

#include "engine_setup.h"
#include "gnugo_session.h"
#include "gtp_protocol.h"

namespace jorvo::go_engine {

struct GtpSettings {
    int level = 10;
    GnuGoRules rules;
    bool allow_resignation = false;
    double resign_threshold = -1.0;  // on KataGo's win-loss scale, -1 (lost) … 1 (won)
    int resign_consec_turns = 3;
    double resign_min_score_difference = 0;
    double resign_min_moves_per_board_area = 0;
    bool log_all_communication = false;
    std::string override_version;
};

// Reads the GTP settings from the configuration (marking the keys used).
GtpSettings read_gtp_settings(EngineSetup& setup);

// The logger of every exchange when logAllGTPCommunication asks for it; none otherwise.
GtpLogger gtp_communication_log(EngineSetup& setup, const GtpSettings& settings);

}  // namespace jorvo::go_engine
