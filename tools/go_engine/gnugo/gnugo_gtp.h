#pragma once
// GTP mode without a network (or for a human kyu profile): KataGo's GTP commands (those the
// client sends, plus the usual administrative ones), answered by one GNU Go process with the rules
// and strength the configuration asks for. The game is also kept here as a move list, to restart
// GNU Go where it stopped and to judge resignation the way KataGo's allowResignation,
// resignThreshold, resignConsecTurns and resignMinScoreDifference describe.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine_setup.h"
#include "game_count.h"
#include "gnugo_position.h"
#include "gnugo_session.h"
#include "gtp_protocol.h"
#include "gtp_settings.h"
#include "resign_watch.h"

namespace jorvo::go_engine {

class GnuGoGtpFrontend {
  public:
    GnuGoGtpFrontend(EngineSetup& setup, GtpSettings settings);
    // Serves commands until "quit" or end of input; returns the exit code.
    int run(std::istream& in, std::ostream& out);

  private:
    GtpAnswer handle(const std::string& name, const std::vector<std::string>& args, bool& quit);
    GtpAnswer forward(const std::string& command);
    GtpAnswer genmove(char color);
    GtpAnswer final_score();
    GtpAnswer final_status_list(const std::string& status);
    std::optional<GameCount> count();
    bool ensure_session();
    bool should_resign(char color);

    EngineSetup& setup_;
    GtpSettings settings_;
    std::unique_ptr<GnuGoSession> session_;
    PositionRecord game_;       // the game as the controller sees it
    PositionRecord on_engine_;  // what the GNU Go process holds
    std::string gnugo_version_;
    bool has_overtime_ = false;
    std::unique_ptr<ResignWatch> watch_;
    long last_judgement_[2] = {0, 0};
    int losing_turns_[2] = {0, 0};
};

}  // namespace jorvo::go_engine
