// The default engine's start-up pieces: KataGo's command line, configuration and model file.

#include <gtest/gtest.h>

#include "adapter_model.h"
#include "command_line.h"
#include "config_keys.h"
#include "engine_config.h"

namespace jorvo::go_engine {
namespace {

TEST(EngineConfig, OverridesWinOverTheFileAndTheLastValueWins) {
    // The arguments are the file's text, the name used in messages and the override texts, each of
    // which may hold several settings separated by commas. Blanks around keys and values, blank
    // lines and trailing comments are dropped.
    auto config = EngineConfig::parse(
        "# comment\nmaxVisits = 10   # trailing comment\n\nlogToStderr=true\n", "a.cfg",
        {"maxVisits=20,allowResignation=false", " allowResignation = true , maxTime=5"});
    EXPECT_EQ(config.get_int("maxVisits", 1, 100), 20);
    // The first override text says false and the second true, so the later text wins, just as an
    // override wins over the file.
    EXPECT_TRUE(config.get_bool("allowResignation"));
    EXPECT_TRUE(config.get_bool("logToStderr"));
    EXPECT_DOUBLE_EQ(config.get_double("maxTime", 0, 100), 5.0);
    // Counts distinct keys: maxVisits, logToStderr, allowResignation and maxTime. An overridden
    // key keeps one entry.
    EXPECT_EQ(config.values().size(), 4u);
}

TEST(EngineConfig, RefusesWhatKataGoRefuses) {
    auto config = EngineConfig::parse("a = 1\nb = yes\n", "x.cfg", {});
    try {
        config.get_string("logAllGTPCommunication");
        // Reached only if nothing was thrown. A try block is used here instead of EXPECT_THROW
        // because the message is compared as well.
        FAIL();
    } catch (const ConfigAbort& e) {
        EXPECT_STREQ(e.what(), "Could not find key 'logAllGTPCommunication' in config file x.cfg");
    }
    EXPECT_THROW(config.get_bool("b"), ConfigAbort);
    // The value 1 lies below the minimum of 2 and is refused, not raised to fit the range.
    EXPECT_THROW(config.get_int("a", 2, 5), ConfigAbort);
    EXPECT_THROW(EngineConfig::parse("no equals sign\n", "y.cfg", {}), ConfigAbort);
    EXPECT_THROW(EngineConfig::parse("", "y.cfg", {"maxVisits"}), ConfigAbort);
    EXPECT_THROW(EngineConfig::load("/nonexistent/z.cfg", {}), ConfigAbort);
}

TEST(EngineConfig, UnknownKeysAreLeftUnusedPerMode) {
    auto config = EngineConfig::parse(
        "logAllGTPCommunication = false\nnumAnalysisThreads = 1\nhumanSLOpponentProfile = x\n"
        "maxVisits = 5\n",
        "c.cfg", {});
    mark_known_keys_used(EngineMode::Gtp, config);
    // The names come back sorted, not in the order of the text, where numAnalysisThreads stands
    // first. maxVisits is known in this mode and so does not appear.
    EXPECT_EQ(config.unused_keys(),
              (std::vector<std::string>{"humanSLOpponentProfile", "numAnalysisThreads"}));
    auto analysis = EngineConfig::parse("logAllGTPCommunication = false\nnumAnalysisThreads = 1\n",
                                        "c.cfg", {});
    // With the other mode the verdict on the same two keys is reversed: numAnalysisThreads is now
    // known and logAllGTPCommunication is left over.
    mark_known_keys_used(EngineMode::Analysis, analysis);
    EXPECT_EQ(analysis.unused_keys(), std::vector<std::string>{"logAllGTPCommunication"});
    // The answer depends on the particular key and not on the shared humanSL prefix.
    EXPECT_TRUE(needs_human_model("humanSLChosenMoveProp"));
    EXPECT_FALSE(needs_human_model("humanSLProfile"));
    EXPECT_FALSE(needs_human_model("humanSLOpponentProfile"));
}

TEST(CommandLine, ReadsKataGosOptions) {
    auto gtp = parse_command_line({"gtp", "-config", "d.cfg", "-model", "m.bin", "-human-model",
                                   "h.bin", "-override-config", "a=1", "--override-config=b=2"});
    ASSERT_TRUE(gtp.command_line) << gtp.error;
    EXPECT_EQ(gtp.command_line->config_file, "d.cfg");
    EXPECT_EQ(gtp.command_line->model_file, "m.bin");
    EXPECT_EQ(gtp.command_line->human_model_file, "h.bin");
    // Repeated overrides add up in the order given. In the second form only the first "="
    // separates the option from its value, so "b=2" stays whole.
    EXPECT_EQ(gtp.command_line->override_texts, (std::vector<std::string>{"a=1", "b=2"}));

    const std::vector<std::string> refused[] = {
        {},
        {"benchmark"},
        {"gtp", "-model", "m.bin"},
        {"analysis", "-config", "c", "-model"},
        {"gtp", "-config", "c", "-model", "m", "-quit-without-waiting"},
        {"analysis", "-config", "c", "-model", "m", "stray"},
    };
    for (const auto& args : refused) EXPECT_FALSE(parse_command_line(args).command_line);
    // The option that makes a gtp command line fail in the table above is accepted for analysis.
    auto analysis =
        parse_command_line({"analysis", "-config", "c", "-model", "m", "-quit-without-waiting"});
    ASSERT_TRUE(analysis.command_line);
    EXPECT_TRUE(analysis.command_line->quit_without_waiting);
}

// In the visits table each pair gives the highest count for its level, and in the kyu table the
// lowest kyu number for its level. What lies beyond the last pair gets top_level. The seconds are
// indexed by level, which takes 11 entries for levels 0 to 10.
const char* kModel = R"({"format": "jorvo-gnugo-engine-model", "version": 1,
  "gnugo": {"program": "gnugo", "search_dirs": ["/usr/games"]},
  "levels_by_max_visits": [[4, 0], [24, 1], [49, 2], [99, 3], [199, 4], [399, 5], [799, 6],
                           [1599, 7], [3199, 8], [6399, 9]],
  "levels_by_kyu": [[19, 0], [17, 1], [15, 2], [13, 3], [11, 4], [10, 5], [9, 6], [8, 7],
                    [7, 8], [6, 9]],
  "top_level": 10,
  "seconds_by_level": [0.3, 0.4, 0.5, 0.6, 0.7, 0.9, 1.1, 1.4, 1.7, 2.0, 2.4]})";

TEST(AdapterModel, MapsVisitsProfilesAndTimeToLevels) {
    auto loaded = parse_adapter_model(kModel, "model.bin");
    ASSERT_TRUE(loaded.model) << loaded.error;
    const auto& model = *loaded.model;
    // For example, 50 is above the limit of 49 for level 2 and within 99, so it gives level 3. The
    // last limit is 6399, so 6400 is the first count to reach level 10, and 1LL << 40 shows that
    // counts beyond 32 bits work.
    const std::pair<long long, int> by_visits[] = {
        {1, 0},   {2, 0},    {5, 1},    {50, 3},   {100, 4},   {300, 5},
        {500, 6}, {1000, 7}, {3000, 8}, {5000, 9}, {6400, 10}, {1LL << 40, 10}};
    for (auto [visits, level] : by_visits)
        EXPECT_EQ(level_for_visits(model, visits), level) << visits;

    // 18k is below 19 but at least 17, which gives level 1. 5k is stronger than the last pair, 6k,
    // and so gets the top level, as do the dan and year profiles.
    const std::pair<const char*, int> by_profile[] = {
        {"rank_20k", 0}, {"rank_18k", 1}, {"rank_10k", 5},     {"preaz_6k", 9},
        {"rank_5k", 10}, {"rank_1d", 10}, {"proyear_2000", 10}};
    for (auto [name, level] : by_profile) {
        auto profile = parse_human_profile(name);
        ASSERT_TRUE(profile) << name;
        EXPECT_EQ(level_for_profile(model, *profile), level) << name;
    }
    for (const char* bad :
         {"rank_0k", "rank_21k", "rank_10d", "rank_5x", "proyear_1700", "", "5k"}) {
        EXPECT_FALSE(parse_human_profile(bad)) << bad;
    }
    EXPECT_EQ(level_within_time(model, 10, 30.0), 10);
    // Level 7 is listed at 1.4 seconds, yet 2.0 seconds bring it down to level 5 at 0.9. Even
    // level 6 at 1.1 is too slow, so the limit is not used up in full.
    EXPECT_EQ(level_within_time(model, 7, 2.0), 5);
    // Less time than the 0.3 seconds of the lowest level still gives level 0, so a caller gets a
    // valid level.
    EXPECT_EQ(level_within_time(model, 8, 0.1), 0);
}

TEST(AdapterModel, FailsAsKataGoDoesOnAFileItCannotUse) {
    auto missing = load_adapter_model("/nonexistent/model.bin");
    EXPECT_FALSE(missing.model);
    EXPECT_EQ(missing.error,
              "Error loading or parsing model file /nonexistent/model.bin: Could not open file "
              "/nonexistent/model.bin - does not exist or invalid permissions?");
    // The texts fail at different stages: not JSON, no format, another format, and the right
    // format with the rest absent.
    for (const char* text : {"\x1f\x8b binary network", "{}", R"({"format": "other"})",
                             R"({"format": "jorvo-gnugo-engine-model"})"}) {
        auto bad = parse_adapter_model(text, "m.bin");
        EXPECT_FALSE(bad.model) << text;
        // Searching backwards from position 0 makes this a test of the beginning only, so the
        // detail after the prefix may vary.
        EXPECT_EQ(bad.error.rfind("Error loading or parsing model file m.bin: ", 0), 0u);
    }
}

}  // namespace
}  // namespace jorvo::go_engine
