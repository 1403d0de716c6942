#pragma once
// One line of KataGo's JSON analysis protocol read and checked: the positions to analyse, or
// the error and warning responses KataGo gives for a query it cannot or will not fully use.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "adapter_model.h"
#include "gnugo_position.h"
#include "gnugo_session.h"

namespace jorvo::go_engine {

enum class Perspective { Black, White, SideToMove };

struct QueryDefaults {
    long long max_visits = 1 << 30;
    std::optional<double> max_time;
    bool warn_unused_fields = true;
};

struct AnalysisTask {
    std::string id;
    int turn_number = 0;
    PositionRecord position;  // the set-up stones, then the moves up to the turn
    int setup_stones = 0;     // how many of position.moves are set-up stones (initialStones)
    std::string rules_text;   // the rules as the query gave them: a name or a JSON object
    char to_move = 'B';
    GnuGoRules rules;
    long long max_visits = 1;
    std::optional<double> max_time;
    bool include_ownership = false;
    bool include_policy = false;
    std::optional<HumanProfile> profile;
    int priority = 0;
    long sequence = 0;  // arrival order, for equal priorities
};

struct ParsedQuery {
    enum class Action { Analyze, QueryVersion, ClearCache, Terminate, TerminateAll, None };
    Action action = Action::None;
    std::vector<nlohmann::json> messages;  // errors and warnings, to be written first
    std::vector<AnalysisTask> tasks;       // empty when the query was refused
    nlohmann::json echo;                   // the action query, answered by echoing it
    std::string terminate_id;
    std::optional<std::vector<int>> terminate_turns;
};

ParsedQuery parse_query(const std::string& line, const QueryDefaults& defaults);

// KataGo's answer for a task that was dropped or could not be computed in time.
nlohmann::json no_results_response(const AnalysisTask& task);

}  // namespace jorvo::go_engine
