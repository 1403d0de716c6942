// The default engine's reading of GNU Go's answers and its analysis queries.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "analysis_query.h"
#include "board_count.h"
#include "gnugo_readings.h"

namespace jorvo::go_engine {
namespace {

using nlohmann::json;

TEST(GnuGoReadings, ScoresAreBlacksLead) {
    EXPECT_EQ(parse_score_text("B+3.5"), 3.5);
    EXPECT_EQ(parse_score_text("W+2"), -2.0);
    EXPECT_EQ(parse_score_text("0"), 0.0);
    // Unreadable text gives no value. A 0 here would look like the even score just above.
    EXPECT_FALSE(parse_score_text("?"));
    EXPECT_FALSE(parse_score_text("B+x"));
    auto estimate = parse_estimate_score("W+44.5 (upper bound: 102.4, lower: -13.5)");
    ASSERT_TRUE(estimate);
    EXPECT_DOUBLE_EQ(estimate->lead_black, -44.5);
    // The spread is the distance between the bounds: 102.4 - (-13.5) = 115.9. The tolerance
    // absorbs the rounding of that subtraction.
    EXPECT_NEAR(estimate->spread, 115.9, 1e-9);
    auto moves = parse_top_moves("J5 43.76 E5 27.51 PASS 1.0");
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].first, "J5");
    // The pass is given in lower case whatever its spelling in the answer, so callers compare with
    // one form.
    EXPECT_EQ(moves[2].first, "pass");
}

TEST(GnuGoReadings, VerticesAndGridsAreRowMajorFromTheTopLeft) {
    EXPECT_EQ(vertex_index("A19", 19), 0);
    // The index is row * size + column, with row 0 at the top. Columns skip the letter I, so J is
    // column 8 and T column 18: T1 gives 18 * 19 + 18 = 360.
    EXPECT_EQ(vertex_index("T1", 19), 360);
    EXPECT_EQ(vertex_index("j10", 19), 9 * 19 + 8);
    EXPECT_EQ(vertex_index("I5", 19), -1);
    // The row is checked against the board in use: 10 is fine on 19x19 but outside 9x9. Bad
    // vertices give -1.
    EXPECT_EQ(vertex_index("K10", 9), -1);
    EXPECT_EQ(vertex_index("A0", 19), -1);
    EXPECT_EQ(index_vertex(9 * 19 + 8, 19), "J10");
    EXPECT_TRUE(parse_value_grid("1 2\n3 4", 2));
    // A grid of size 2 needs 4 numbers, and a shorter one is refused rather than filled up.
    EXPECT_FALSE(parse_value_grid("1 2 3", 2));
}

// A 5x5 board: Black owns the left, White the right, one dead white stone inside Black's area
// and one dame point on the border between them.
// . B . W .      row 0
// W B . W .      row 1: the white stone at the left edge is dead
// . B W W .
// . B W . .
// . B W . .
const StoneGrid kSplitBoard = {0, 1, 0, 2, 0,  //
                               2, 1, 0, 2, 0,  //
                               0, 1, 2, 2, 0,  //
                               0, 1, 2, 0, 0,  //
                               0, 1, 2, 0, 0};

std::vector<bool> split_board_dead() {
    std::vector<bool> dead(25, false);
    // Index 5 is row 1, column 0 on a board of width 5.
    dead[5] = true;
    return dead;
}

TEST(GnuGoReadings, OwnershipCountsDeadStonesForTheirCapturer) {
    const StoneGrid stones = kSplitBoard;
    const std::vector<bool> dead = split_board_dead();
    // Dead stones are treated as if they were lifted. The left column then forms one region that
    // touches only Black, which is why both index 0 and the dead stone at index 5 come out as 1.0.
    auto own = ownership_from_status(5, stones, dead);
    EXPECT_EQ(own[0], 1.0);  // Black's territory
    EXPECT_EQ(own[5], 1.0);  // the dead white stone
    EXPECT_EQ(own[2], 0.0);  // touches both colours
    EXPECT_EQ(own[7], 0.0);
    EXPECT_EQ(own[4], -1.0);   // White's territory
    EXPECT_EQ(own[12], -1.0);  // a live white stone
    // Points 2 and 7 form one empty region between the colours and stay at 0.0.
    EXPECT_EQ(unsettled_points(own), 2);

    // GNU Go's territory values are White-positive and up to 2 on a dead stone.
    std::vector<double> territory(25, 0.0);
    territory[0] = -1.0;
    territory[5] = -2.0;
    territory[4] = 0.7;
    // The sign is turned to make Black positive, and the size is limited to 1: -2.0 at index 5
    // becomes 1.0, while 0.7 at index 4 becomes -0.7. The live stones have 0.0 in the input and
    // take their value from their colour.
    auto estimated = ownership_from_territory(territory, stones);
    EXPECT_EQ(estimated[0], 1.0);
    EXPECT_EQ(estimated[5], 1.0);
    EXPECT_DOUBLE_EQ(estimated[4], -0.7);
    EXPECT_EQ(estimated[1], 1.0);    // live black stone
    EXPECT_EQ(estimated[12], -1.0);  // live white stone
}

// The same board counted by both scorings: the score is what the ownership says, by construction.
TEST(GnuGoReadings, TheCountIsTheOwnershipLessKomi) {
    const StoneGrid stones = kSplitBoard;
    const std::vector<bool> dead = split_board_dead();
    // Area: Black 5 stones and 5 points of the left column, White 6 stones and 7 points.
    BoardCountInput input{5, stones, dead, 0.5, false, 2, 1};
    BoardCount area = count_board(input);
    EXPECT_EQ(area.lead_black, 10 - 13 - 0.5);
    double owned = 0;
    for (double v : area.ownership) owned += v;
    // The points add up to 10 - 13 = -3, with the two neutral ones adding nothing, and komi brings
    // that to -3.5. Values of 0, 1 and 0.5 are exact in floating point, so plain equality works.
    EXPECT_EQ(owned - input.komi, area.lead_black);
    // Territory: Black's 5 points and 3 prisoners (the dead stone and two taken in the game),
    // White's 7 points and 1 prisoner.
    input.territory_scoring = true;
    // The prisoner counts 2 and 1 were in the input for the area count as well, where they changed
    // nothing. They matter once territory scoring is on.
    EXPECT_EQ(count_board(input).lead_black, 8 - 8 - 0.5);

    // Only the status "dead" counts. A critical dragon is left out together with the vertices that
    // follow its status, and the order of the answer is kept.
    EXPECT_EQ(parse_dead_dragons("D4: alive\nQ16: dead\nK13: critical K12 J14\nC3: dead\n"),
              (std::vector<std::string>{"Q16", "C3"}));
    EXPECT_TRUE(parse_dead_dragons("").empty());
}

TEST(GnuGoReadings, WinRateFollowsTheLeadAndHowMuchIsUndecided) {
    EXPECT_DOUBLE_EQ(black_winrate(0, 100), 0.5);
    EXPECT_GT(black_winrate(3, 0), 0.99);
    // The second argument is how many points are undecided. A lead of 7 with 361 open is worth
    // about 0.72, whereas 3 with none open is nearly a certain win.
    EXPECT_NEAR(black_winrate(7, 361), 0.72, 0.02);
    EXPECT_LT(black_winrate(-40, 100), 0.001);
    // Swapping the colours must give the complement, whatever the curve in between.
    EXPECT_NEAR(black_winrate(5, 50) + black_winrate(-5, 50), 1.0, 1e-12);
}

QueryDefaults defaults() {
    // Value-initialises the settings, so the queries below run with the defaults of the type
    // itself.
    return {};
}

// The queries a real KataGo was given, and what it answered to the bad ones.
TEST(AnalysisQuery, RefusesBadQueriesAsKataGoDid) {
    std::ifstream queries(std::string(JORVO_SHARED_DATA_DIR) + "/katago/analysis-queries.jsonl");
    std::ifstream answers(std::string(JORVO_SHARED_DATA_DIR) + "/katago/analysis-responses.jsonl");
    ASSERT_TRUE(queries && answers);
    std::map<std::string, json> real;
    std::vector<json> general_errors;
    for (std::string line; std::getline(answers, line);) {
        json j = json::parse(line);
        // Only answers that carry an error or a warning are kept, under their id. Those without an
        // id go to a separate list, since they cannot be matched to a query by name.
        if (j.contains("id") && (j.contains("error") || j.contains("warning"))) {
            real[j["id"].get<std::string>()] = j;
        } else if (!j.contains("id")) {
            general_errors.push_back(j);
        }
    }
    int analysed = 0;
    for (std::string line; std::getline(queries, line);) {
        // Has to cope with malformed lines itself. The second parse, with exceptions turned off,
        // only tells the test which kind of line this was.
        ParsedQuery parsed = parse_query(line, defaults());
        json q = json::parse(line, nullptr, false);
        if (q.is_discarded()) {
            ASSERT_EQ(parsed.messages.size(), 1u);
            EXPECT_EQ(parsed.messages[0], general_errors.at(0));
            continue;
        }
        const std::string id = q["id"];
        if (real.count(id)) {
            ASSERT_FALSE(parsed.messages.empty()) << id;
            // Compares the whole JSON object, so wording and field names must match and not just
            // the fact of a refusal.
            EXPECT_EQ(parsed.messages[0], real[id]) << id;
        }
        if (!parsed.tasks.empty()) ++analysed;
        if (id == "bad1" || id == "bad2") {
            EXPECT_TRUE(parsed.tasks.empty());
        }
        if (id == "warn1") {
            // A warning does not stop the query: it comes with a task, unlike the errors just
            // above.
            EXPECT_EQ(parsed.tasks.size(), 1u);
        }
    }
    EXPECT_EQ(analysed, 4);  // score, gen1, rv3 and warn1
}

TEST(AnalysisQuery, ReadsPositionsTurnsAndSettings) {
    auto parsed = parse_query(
        R"({"id":"q","rules":"japanese","boardXSize":19,"boardYSize":19,
            "moves":[["B","Q16"],["W","D4"],["B","pass"]],"analyzeTurns":[0,3],"maxVisits":300,
            "includeOwnership":true,"overrideSettings":{"maxTime":2.5,"humanSLProfile":"rank_5k"},
            "priorities":[1,2]})",
        defaults());
    // The streamed part is evaluated only when the assertion fails, so messages[0] is not touched
    // while the list is empty.
    ASSERT_TRUE(parsed.messages.empty()) << parsed.messages[0].dump();
    // One task per entry of analyzeTurns, each with the moves up to its turn. Turn 0 has none and
    // Black to play, and turn 3 has all three, with White to play after Black's pass.
    ASSERT_EQ(parsed.tasks.size(), 2u);
    const auto& first = parsed.tasks[0];
    EXPECT_EQ(first.turn_number, 0);
    EXPECT_TRUE(first.position.moves.empty());
    EXPECT_EQ(first.to_move, 'B');
    EXPECT_DOUBLE_EQ(first.position.komi, 6.5);  // territory scoring's default
    EXPECT_TRUE(first.rules.territory_scoring);
    const auto& last = parsed.tasks[1];
    EXPECT_EQ(last.position.moves.size(), 3u);
    EXPECT_EQ(last.to_move, 'W');
    EXPECT_EQ(last.max_visits, 300);
    EXPECT_EQ(last.max_time, 2.5);
    EXPECT_TRUE(last.include_ownership);
    ASSERT_TRUE(last.profile);
    // Priorities are matched to the turns by position, so the second turn gets the second value.
    EXPECT_EQ(last.priority, 2);
}

TEST(AnalysisQuery, ErrorsNameTheFieldAndKeepTheId) {
    // Pairs a query with the field its error must name. The queries break one rule at a time: a
    // 19x13 board is blamed on the second size, while 25x25 is blamed on the first. A komi of 7.3
    // is refused although it is a number.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19})", "moves"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":"x"})", "moves"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":[["X","D4"]]})",
         "moves"},
        {R"({"id":"a","rules":"chinese","boardXSize":"19","boardYSize":19,"moves":[]})",
         "boardXSize"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":13,"moves":[]})",
         "boardYSize"},
        {R"({"id":"a","rules":"chinese","boardXSize":25,"boardYSize":25,"moves":[]})",
         "boardXSize"},
        {R"({"id":"a","rules":"go","boardXSize":19,"boardYSize":19,"moves":[]})", "rules"},
        {R"({"id":"a","rules":"chinese","komi":"7","boardXSize":19,"boardYSize":19,"moves":[]})",
         "komi"},
        {R"({"id":"a","rules":"chinese","komi":7.3,"boardXSize":19,"boardYSize":19,"moves":[]})",
         "komi"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":[],"analyzeTurns":[1]})",
         "analyzeTurns"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":[],"maxVisits":0})",
         "maxVisits"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":[],
             "overrideSettings":{"humanSLProfile":"rank_99x"}})",
         "overrideSettings"},
        {R"({"id":"a","rules":"chinese","boardXSize":19,"boardYSize":19,"moves":[],
             "includeOwnership":"yes"})",
         "includeOwnership"},
    };
    for (auto [line, field] : cases) {
        auto parsed = parse_query(line, defaults());
        EXPECT_TRUE(parsed.tasks.empty()) << line;
        ASSERT_EQ(parsed.messages.size(), 1u) << line;
        // The empty default turns an absent field into a failed comparison instead of an
        // exception, so the remaining cases still run.
        EXPECT_EQ(parsed.messages[0].value("field", ""), field) << line;
        EXPECT_EQ(parsed.messages[0].value("id", ""), "a") << line;
        EXPECT_TRUE(parsed.messages[0].contains("error")) << line;
    }
    // An array, a missing id and an id that is not text. The error then goes out without an id, so
    // the number 5 is not echoed.
    for (const char* line : {"[1,2]", R"({"moves":[]})", R"({"id":5})"}) {
        auto parsed = parse_query(line, defaults());
        ASSERT_EQ(parsed.messages.size(), 1u) << line;
        EXPECT_FALSE(parsed.messages[0].contains("id")) << line;
    }
}

TEST(AnalysisQuery, ActionsAreEchoed) {
    // An action query needs no rules, board or moves, though an ordinary query is refused without
    // them.
    auto version = parse_query(R"({"id":"v","action":"query_version"})", defaults());
    EXPECT_EQ(version.action, ParsedQuery::Action::QueryVersion);
    auto terminate =
        parse_query(R"({"id":"t","action":"terminate","terminateId":"gen3"})", defaults());
    EXPECT_EQ(terminate.action, ParsedQuery::Action::Terminate);
    EXPECT_EQ(terminate.terminate_id, "gen3");
    auto unknown = parse_query(R"({"id":"u","action":"dance"})", defaults());
    // An unknown action is reported in one message and leaves the action at None, so a caller that
    // switches on it has nothing to carry out.
    EXPECT_EQ(unknown.action, ParsedQuery::Action::None);
    ASSERT_EQ(unknown.messages.size(), 1u);
}

}  // namespace
}  // namespace jorvo::go_engine
