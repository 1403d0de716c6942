/*
 * Turns one line of text into a ParsedQuery: the JSON is parsed, its id checked, and then it is
 * either recognised as an action or expanded into one AnalysisTask per requested turn. The helpers
 * throw FieldError at the first bad field, and parse_query catches it and turns it into a message.
 * Tasks are built only after all the fields have been checked, and each holds its own copy of the
 * position and limits. No state is kept between calls; configured values come in through
 * QueryDefaults.
 */
#include "analysis_query.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include "config_keys.h"
#include "core/go_game.h"
#include "core/gtp_vertex.h"

namespace jorvo::go_engine {

namespace {

using nlohmann::json;

// Top-level names that draw no typo warning. Listing a name does only that, so a new option needs
// an entry here and its own lookup in parse_query. Action queries return before this list is
// consulted, which is why action, terminateId and turnNumbers are absent.
const std::set<std::string> kKnownFields = {
    "id",
    "moves",
    "initialStones",
    "initialPlayer",
    "rules",
    "komi",
    "whiteHandicapBonus",
    "boardXSize",
    "boardYSize",
    "analyzeTurns",
    "maxVisits",
    "rootPolicyTemperature",
    "rootFpuReductionMax",
    "analysisPVLen",
    "includeOwnership",
    "includeOwnershipStdev",
    "includeMovesOwnership",
    "includeMovesOwnershipStdev",
    "includePolicy",
    "includePVVisits",
    "includeNoResultValue",
    "avoidMoves",
    "allowMoves",
    "overrideSettings",
    "reportDuringSearchEvery",
    "firstReportDuringSearchAfter",
    "priority",
    "priorities",
};

// Raised inside the parser for a field that makes the whole query unusable.
struct FieldError {
    // The top-level field to report. A bad key inside rules or overrideSettings is reported under
    // that outer name, with the detail in the message.
    std::string field;
    std::string message;
};

std::string lower(std::string s) {
    // The unsigned char parameter matters: std::tolower is undefined for negative values other
    // than EOF, and a plain char can be negative for the bytes of non-ASCII text.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Rules arrive as a name, matched without regard to case, or as an object with ko, scoring and
// suicide. Both forms end in the same GnuGoRules; any other JSON type, null included, is refused.
GnuGoRules parse_rules(const json& value) {
    GnuGoRules rules;
    if (value.is_string()) {
        const std::string name = lower(value.get<std::string>());
        if (name == "tromp-taylor") {
            // The three values are territory scoring, the ko rule and suicide, so this one means
            // area scoring, positional superko and suicide allowed.
            rules = {false, "positional", true};
        } else if (name == "chinese" || name == "stone-scoring") {
            rules = {false, "simple", false};
        } else if (name == "chinese-ogs" || name == "chinese-kgs") {
            rules = {false, "positional", false};
        } else if (name == "japanese" || name == "korean") {
            rules = {true, "simple", false};
        } else if (name == "aga" || name == "bga" || name == "aga-button") {
            rules = {false, "situational", false};
        } else if (name == "new-zealand") {
            rules = {false, "situational", true};
        } else {
            throw FieldError{"rules", "Could not parse rules: " + value.get<std::string>()};
        }
        return rules;
    }
    if (value.is_object()) {
        // Reads one optional text key. A missing key gives the fallback, so {"scoring":
        // "Territory"} means simple ko with territory scoring, while a key that is present with
        // another type is an error.
        auto text = [&](const char* key, const char* fallback) {
            auto it = value.find(key);
            if (it == value.end()) return std::string(fallback);
            if (!it->is_string()) throw FieldError{"rules", std::string("Could not parse ") + key};
            return lower(it->get<std::string>());
        };
        const std::string ko = text("ko", "simple");
        const std::string scoring = text("scoring", "area");
        if ((ko != "simple" && ko != "positional" && ko != "situational") ||
            (scoring != "area" && scoring != "territory")) {
            throw FieldError{"rules", "Could not parse rules: " + value.dump()};
        }
        rules.ko = ko;
        rules.territory_scoring = scoring == "territory";
        // Without this key the value that GnuGoRules starts with stays. Keys other than ko,
        // scoring and suicide are not looked at and draw no message.
        if (auto it = value.find("suicide"); it != value.end()) {
            if (!it->is_boolean()) throw FieldError{"rules", "Could not parse suicide"};
            rules.suicide = it->get<bool>();
        }
        return rules;
    }
    throw FieldError{"rules", "Could not parse rules: " + value.dump()};
}

// Reduces the accepted spellings to 'B' or 'W', the two values that later colour tests tell apart.
// A value that is not a string ends in the same error as an unknown name.
char parse_player(const json& value, const char* field) {
    if (value.is_string()) {
        std::string p = lower(value.get<std::string>());
        if (p == "b" || p == "black") return 'B';
        if (p == "w" || p == "white") return 'W';
    }
    throw FieldError{field, "Could not parse player: " + value.dump()};
}

// Keeps the input order, and one bad entry refuses the whole list. An empty array is valid and
// gives an empty list.
std::vector<std::pair<char, std::string>> parse_move_list(const json& value, const char* field,
                                                          int size) {
    if (!value.is_array()) throw FieldError{field, std::string(field) + " must be an array"};
    std::vector<std::pair<char, std::string>> moves;
    for (const auto& item : value) {
        if (!item.is_array() || item.size() != 2) {
            throw FieldError{field, "Each move must be a [player, location] pair: " + item.dump()};
        }
        char player = parse_player(item[0], field);
        if (!item[1].is_string()) {
            throw FieldError{field, "Could not parse board location: " + item[1].dump()};
        }
        // Normalised before the tests so that the comparison with "pass" and the stored vertex use
        // one spelling. A pass has no point on the board, so it must skip the vertex_index test,
        // which rejects whatever lies outside this board size.
        std::string location = normalize_move(item[1].get<std::string>());
        if (location != "pass" && vertex_index(location, size) < 0) {
            throw FieldError{field,
                             "Could not parse board location: " + item[1].get<std::string>()};
        }
        moves.emplace_back(player, location);
    }
    return moves;
}

// Only an absent field gives the fallback; null, 0 or "true" is an error.
bool get_bool(const json& query, const char* field, bool fallback) {
    auto it = query.find(field);
    if (it == query.end()) return fallback;
    if (!it->is_boolean()) throw FieldError{field, std::string(field) + " must be a boolean"};
    return it->get<bool>();
}

long long get_positive_int(const json& value, const char* field) {
    if (!value.is_number_integer() || value.get<long long>() < 1) {
        throw FieldError{field, std::string(field) + " must be a positive integer"};
    }
    // Larger counts are cut to 2^50 instead of being refused, so a request for 10^18 visits is
    // accepted. A number written as 5.0 fails the test above because JSON reads it as floating
    // point.
    return std::min(value.get<long long>(), 1LL << 50);
}

// The moves are checked as the rules engine of the client plays them: on 19 lines, simple ko,
// no suicide. Other rules and sizes are left to GNU Go.
void check_legality(const std::vector<std::pair<char, std::string>>& initial,
                    const std::vector<std::pair<char, std::string>>& moves, int size,
                    const GnuGoRules& rules) {
    if (size != BOARD_SIZE || rules.suicide || rules.ko != "simple") return;
    GoGame game;
    // Set-up stones go down first, because the legality of a move depends on the stones already on
    // the board.
    for (const auto& [player, vertex] : initial) {
        auto point = gtp_vertex_to_coords(vertex);
        if (point.kind == MoveAction::Move &&
            !game.place_setup_stone(point.x, point.y, player == 'B' ? BLACK : WHITE)) {
            throw FieldError{"initialStones", "Illegal initial stone: " + vertex};
        }
    }
    for (std::size_t i = 0; i < moves.size(); ++i) {
        const auto& [player, vertex] = moves[i];
        auto point = gtp_vertex_to_coords(vertex);
        // The colour comes from the move itself, so the list need not alternate: B, B, W is
        // checked with exactly those colours.
        game.current_player = player == 'B' ? BLACK : WHITE;
        if (point.kind != MoveAction::Move) continue;
        if (!game.place_stone(point.x, point.y).ok) {
            // The number counts from 0, so the third entry of moves is reported as move 2.
            throw FieldError{"moves", "Illegal move " + std::to_string(i) + ": " + vertex};
        }
    }
}

json field_error(const std::string& id, const FieldError& e) {
    return json{{"error", e.message}, {"field", e.field}, {"id", id}};
}

}  // namespace

// A refused query comes back with action None, no tasks and the reason as the last message.
// Warnings alone do not stop a query, so messages and tasks can both be filled.
ParsedQuery parse_query(const std::string& line, const QueryDefaults& defaults) {
    ParsedQuery parsed;
    json query;
    try {
        query = json::parse(line);
    } catch (const json::exception& e) {
        // No id is known at this point, so the reply quotes the input line to let the client find
        // the request.
        parsed.messages.push_back(
            {{"error",
              std::string(e.what()) + " - could not parse input line as json request: " + line}});
        return parsed;
    }
    if (!query.is_object()) {
        parsed.messages.push_back({{"error",
                                    "Request line was valid json but was not an object, "
                                    "ignoring: " +
                                        line}});
        return parsed;
    }
    auto id_it = query.find("id");
    if (id_it == query.end() || !id_it->is_string()) {
        parsed.messages.push_back({{"error", "Request must have a unique string id field"}});
        return parsed;
    }
    const std::string id = id_it->get<std::string>();

    // The presence of an action field decides the path: such a query is never analysed, whatever
    // other fields it carries.
    if (auto action = query.find("action"); action != query.end()) {
        const std::string name = action->is_string() ? action->get<std::string>() : "";
        // Copied before the name is examined, so echo is filled for an unknown action too. Whether
        // the request was accepted is told by action, not by echo.
        parsed.echo = query;
        if (name == "query_version") {
            parsed.action = ParsedQuery::Action::QueryVersion;
        } else if (name == "clear_cache") {
            parsed.action = ParsedQuery::Action::ClearCache;
        } else if (name == "terminate_all") {
            parsed.action = ParsedQuery::Action::TerminateAll;
        } else if (name == "terminate") {
            auto target = query.find("terminateId");
            if (target == query.end() || !target->is_string()) {
                parsed.messages.push_back(
                    field_error(id, {"terminateId", "terminate needs a string terminateId"}));
                return parsed;
            }
            parsed.action = ParsedQuery::Action::Terminate;
            parsed.terminate_id = target->get<std::string>();
            if (auto turns = query.find("turnNumbers"); turns != query.end()) {
                if (!turns->is_array()) {
                    // The action was already set to Terminate above. Left like that, the refused
                    // request would look like a valid terminate without a turn list.
                    parsed.action = ParsedQuery::Action::None;
                    parsed.messages.push_back(field_error(id, {"turnNumbers", "must be an array"}));
                    return parsed;
                }
                // An unset optional means that no turnNumbers was given; a set but empty list
                // means that it was given and named no turn. Entries that are not integers are
                // passed over, so [3, "x", 5] gives 3 and 5.
                parsed.terminate_turns.emplace();
                for (const auto& t : *turns) {
                    if (t.is_number_integer()) parsed.terminate_turns->push_back(t.get<int>());
                }
            }
        } else {
            parsed.messages.push_back(
                field_error(id, {"action", "Unknown action: " + action->dump()}));
        }
        return parsed;
    }

    try {
        for (const auto& [key, value] : query.items()) {
            // Runs before the fields are checked, so a query refused later still carries its
            // hints: boardXsize gives this warning and then the error that boardXSize must be
            // specified.
            if (defaults.warn_unused_fields && !kKnownFields.count(key)) {
                parsed.messages.push_back(
                    {{"field", key},
                     {"id", id},
                     {"warning",
                      "Unexpected or unused field, do you have a typo? (set "
                      "warnUnusedFields=false in the config to disable this warning)"}});
            }
        }
        auto size_field = [&](const char* field) {
            auto it = query.find(field);
            if (it == query.end())
                throw FieldError{field, std::string(field) + " must be specified"};
            if (!it->is_number_integer() || it->get<int>() < 2 || it->get<int>() > 19) {
                throw FieldError{field, std::string(field) + " must be an integer from 2 to 19"};
            }
            return it->get<int>();
        };
        const int x_size = size_field("boardXSize");
        const int y_size = size_field("boardYSize");
        if (x_size != y_size) {
            throw FieldError{"boardYSize",
                             "Rectangular boards are not supported by this engine "
                             "(GNU Go plays on square boards only)"};
        }
        auto rules_it = query.find("rules");
        if (rules_it == query.end()) throw FieldError{"rules", "rules must be specified"};
        const GnuGoRules rules = parse_rules(*rules_it);

        // The default depends on the scoring, so the rules have to be parsed first: japanese gives
        // 6.5, chinese 7.5.
        double komi = rules.territory_scoring ? 6.5 : 7.5;
        if (auto it = query.find("komi"); it != query.end()) {
            if (!it->is_number()) throw FieldError{"komi", "komi must be a number"};
            komi = it->get<double>();
            if (!std::isfinite(komi) || komi < -150 || komi > 150) {
                throw FieldError{"komi", "komi must be from -150 to 150"};
            }
            // Doubling makes each allowed value whole: 6.5 becomes 13 and passes, while 6.25
            // becomes 12.5, whose floor is 12, and is refused.
            if (std::floor(komi * 2) != komi * 2) {
                throw FieldError{"komi", "komi must be an integer or half-integer"};
            }
        }
        auto moves_it = query.find("moves");
        if (moves_it == query.end()) throw FieldError{"moves", "moves must be specified"};
        auto moves = parse_move_list(*moves_it, "moves", x_size);
        std::vector<std::pair<char, std::string>> initial;
        if (auto it = query.find("initialStones"); it != query.end()) {
            initial = parse_move_list(*it, "initialStones", x_size);
        }
        // Matters only for turn 0, where no move has been played yet. An explicit initialPlayer
        // comes first, then the colour of the first move, then Black.
        char initial_player = 'B';
        if (auto it = query.find("initialPlayer"); it != query.end()) {
            initial_player = parse_player(*it, "initialPlayer");
        } else if (!moves.empty()) {
            initial_player = moves.front().first;
        }
        check_legality(initial, moves, x_size, rules);

        // Without analyzeTurns only the position after the last move is analysed. An empty
        // analyzeTurns array yields an accepted query without tasks, and a turn listed twice
        // yields two tasks.
        std::vector<int> turns{static_cast<int>(moves.size())};
        if (auto it = query.find("analyzeTurns"); it != query.end()) {
            if (!it->is_array()) throw FieldError{"analyzeTurns", "analyzeTurns must be an array"};
            turns.clear();
            for (const auto& t : *it) {
                // With three moves, turns 0 to 3 are valid. This bound keeps the slice of moves
                // and the lookup of the last move in range below, and comparing as long long stops
                // a huge number from wrapping into range.
                if (!t.is_number_integer() || t.get<long long>() < 0 ||
                    t.get<long long>() > static_cast<long long>(moves.size())) {
                    throw FieldError{"analyzeTurns", "Invalid turn number: " + t.dump()};
                }
                turns.push_back(t.get<int>());
            }
        }
        long long max_visits = defaults.max_visits;
        std::optional<double> max_time = defaults.max_time;
        if (auto it = query.find("maxVisits"); it != query.end()) {
            max_visits = get_positive_int(*it, "maxVisits");
        }
        std::optional<HumanProfile> profile;
        if (auto it = query.find("overrideSettings"); it != query.end()) {
            if (!it->is_object()) {
                throw FieldError{"overrideSettings", "overrideSettings must be an object"};
            }
            // Read after the top-level maxVisits, so a value here replaces it. The JSON library
            // walks an object in key order, so maxVisits also wins over maxPlayouts when both are
            // given.
            for (const auto& [key, value] : it->items()) {
                if (key == "maxVisits" || key == "maxPlayouts") {
                    max_visits = get_positive_int(value, "overrideSettings");
                } else if (key == "maxTime") {
                    if (!value.is_number() || value.get<double>() < 0 ||
                        !std::isfinite(value.get<double>())) {
                        throw FieldError{"overrideSettings",
                                         "maxTime must be a non-negative number"};
                    }
                    // Zero passes the check but sets no limit of its own: a configured limit of 5
                    // seconds stays 5.
                    if (value.get<double>() > 0) max_time = value.get<double>();
                } else if (key == "humanSLProfile") {
                    const std::string name = value.is_string() ? value.get<std::string>() : "";
                    if (!name.empty()) {
                        profile = parse_human_profile(name);
                        if (!profile) {
                            throw FieldError{"overrideSettings", "Unknown humanSLProfile: " + name};
                        }
                    }
                } else if (!is_known_key(EngineMode::Analysis, key)) {
                    // An unknown setting is only a warning and the query goes on. It is given
                    // regardless of warn_unused_fields.
                    parsed.messages.push_back(
                        {{"field", "overrideSettings"},
                         {"id", id},
                         {"warning", "Unknown or unused setting in overrideSettings: " + key}});
                }
            }
        }
        const bool include_ownership = get_bool(query, "includeOwnership", false);
        const bool include_policy = get_bool(query, "includePolicy", false);
        int priority = 0;
        if (auto it = query.find("priority"); it != query.end()) {
            if (!it->is_number_integer())
                throw FieldError{"priority", "priority must be an integer"};
            priority = it->get<int>();
        }
        // Built once the turns are final, since priorities is matched by position: turns [10, 0]
        // with priorities [1, 5] give turn 10 priority 1 and turn 0 priority 5.
        std::vector<int> priorities(turns.size(), priority);
        if (auto it = query.find("priorities"); it != query.end()) {
            if (!it->is_array() || it->size() != turns.size()) {
                throw FieldError{"priorities",
                                 "priorities must have one integer per analyzed turn"};
            }
            for (std::size_t i = 0; i < turns.size(); ++i) {
                if (!(*it)[i].is_number_integer()) {
                    throw FieldError{"priorities", "priorities must be integers"};
                }
                priorities[i] = (*it)[i].get<int>();
            }
        }

        parsed.action = ParsedQuery::Action::Analyze;
        for (std::size_t t = 0; t < turns.size(); ++t) {
            AnalysisTask task;
            task.id = id;
            task.turn_number = turns[t];
            task.position.size = x_size;
            task.position.komi = komi;
            // Set-up stones and moves share one list, and setup_stones marks where the moves
            // begin. Two stones and turn 3 give five entries with setup_stones 2.
            task.position.moves = initial;
            task.position.moves.insert(task.position.moves.end(), moves.begin(),
                                       moves.begin() + turns[t]);
            // Taken from the colour of the last move played, not from the parity of the turn, so
            // it also holds for games that White opens.
            task.to_move =
                turns[t] == 0
                    ? initial_player
                    : (moves[static_cast<std::size_t>(turns[t] - 1)].first == 'B' ? 'W' : 'B');
            task.rules = rules;
            task.max_visits = max_visits;
            task.max_time = max_time;
            task.include_ownership = include_ownership;
            task.include_policy = include_policy;
            task.setup_stones = static_cast<int>(initial.size());
            // A name is stored as plain text because dump would put quotes around it; an object is
            // stored as JSON text.
            task.rules_text =
                rules_it->is_string() ? rules_it->get<std::string>() : rules_it->dump();
            task.profile = profile;
            task.priority = priorities[t];
            parsed.tasks.push_back(std::move(task));
        }
    } catch (const FieldError& e) {
        parsed.action = ParsedQuery::Action::None;
        // Cleared so that an exception raised while the tasks are being built cannot leave a
        // partial set behind.
        parsed.tasks.clear();
        parsed.messages.push_back(field_error(id, e));
    } catch (const json::exception& e) {
        parsed.action = ParsedQuery::Action::None;
        parsed.tasks.clear();
        // Errors from the JSON library do not say which query field was at fault, so this reply
        // has an id but no field entry.
        parsed.messages.push_back(
            {{"error", std::string("Could not parse query: ") + e.what()}, {"id", id}});
    }
    return parsed;
}

// The turn number is needed next to the id because all tasks of one query share that id.
nlohmann::json no_results_response(const AnalysisTask& task) {
    return {{"id", task.id},
            {"isDuringSearch", false},
            {"noResults", true},
            {"turnNumber", task.turn_number}};
}

}  // namespace jorvo::go_engine
