#pragma once
// GTP mode on the network search: the commands the client and the usual controllers send, with
// the rules, strength (maxVisits, maxTime), clocks and resignation rule of the configuration.
// The game is kept as a move list (set-up stones first) and replayed into the search's position;
// the search keeps its tree from one move to the next.

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/rules.h"
#include "engine_setup.h"
#include "gtp_clock.h"
#include "gtp_protocol.h"
#include "gtp_settings.h"
#include "network_engine.h"
#include "position_record.h"
#include "search/search.h"

namespace jorvo::go_engine {

class SearchGtpFrontend {
  public:
    SearchGtpFrontend(EngineSetup& setup, GtpSettings settings, const NetworkEngine& engine);
    int run(std::istream& in, std::ostream& out);

  private:
    GtpAnswer handle(const std::string& name, const std::vector<std::string>& args, bool& quit);
    GtpAnswer play(const std::vector<std::string>& args);
    GtpAnswer genmove(char color);
    GtpAnswer final_score();
    GtpAnswer final_status_list(const std::string& status);
    GtpAnswer handicap(const std::string& name, const std::vector<std::string>& args);
    GtpAnswer showboard() const;
    std::optional<Position> current(char to_move) const;
    char next_to_move() const;
    struct Count;
    std::optional<Count> count();
    bool should_resign(char color, const SearchResult& result);

    EngineSetup& setup_;
    GtpSettings settings_;
    const NetworkEngine& engine_;
    Rules rules_;
    PositionRecord game_;
    int setup_stones_ = 0;
    GtpClock clock_;
    std::unique_ptr<Search> search_;
    int losing_turns_[2] = {0, 0};
};

// The rules of a GTP game from the configuration's koRule, scoringRule, taxRule,
// multiStoneSuicideLegal, hasButton and whiteHandicapBonus (KataGo's defaults otherwise).
Rules gtp_rules(const EngineConfig& config);

}  // namespace jorvo::go_engine
