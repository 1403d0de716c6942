#include "engine/katago_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "engine/katago_gtp.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

struct TempDir {
    fs::path path;
    TempDir() {
        path = fs::temp_directory_path() /
               ("engine_files_" + std::to_string(getpid()) + "_" + std::to_string(counter()++));
        fs::create_directories(path);
    }
    ~TempDir() {
        std::error_code ec;
        fs::permissions(path, fs::perms::owner_all, ec);
        fs::remove_all(path, ec);
    }
    static int& counter() {
        static int n = 0;
        return n;
    }
};

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

EngineEnvironment env_in(const TempDir& dir) {
    return {dir.path / "katago", dir.path / "home", "JorvoGoTest", ""};
}

TEST(KataGoFiles, MinimalGtpConfigIsTheListedLinesPlusTheKeyKataGoRequires) {
    EXPECT_EQ(minimal_gtp_config_text(),
              "# Jorvo Go GTP config (auto-generated)\n"
              "logToStderr = true\n"
              "logSearchInfo = false\n"
              "numSearchThreads = 1\n"
              "ponderingEnabled = false\n"
              "reportAnalysisWinratesAs = BLACK\n"
              "logAllGTPCommunication = false\n");
}

TEST(KataGoFiles, AnalysisConfigIsRewrittenInTheEngineDataFolder) {
    TempDir dir;
    auto env = env_in(dir);
    const fs::path data = dir.path / "home/.local/share/JorvoGoTest/katago";
    EXPECT_EQ(_katago_home_data_dir(env), data.string());
    auto config = _ensure_analysis_config(env.engine_dir, env);
    EXPECT_EQ(config, data / "jorvo_analysis.cfg");
    std::ofstream(config, std::ios::app) << "junk = 1\n";
    config = _ensure_analysis_config(env.engine_dir, env);
    EXPECT_EQ(read_file(config),
              "# Jorvo Go analysis config (auto-managed, do not edit)\n"
              "logToStderr = false\n"
              "logSearchInfo = false\n"
              "logAllRequests = false\n"
              "logAllResponses = false\n"
              "logDir = " +
                  (data / "analysis_logs").string() +
                  "\n"
                  "homeDataDir = " +
                  data.string() +
                  "\n"
                  "reportAnalysisWinratesAs = BLACK\n"
                  "numSearchThreads = 4\n"
                  "numAnalysisThreads = 1\n"
                  "nnMaxBatchSize = 4\n"
                  "nnCacheSizePowerOfTwo = 18\n"
                  "maxVisits = 500\n");
}

TEST(KataGoFiles, AnUnwritableDataFolderFallsBackToTheStockConfigOrTheTemporaryFolder) {
    // A file where a folder should be blocks creation even for root, unlike permissions.
    TempDir dir;
    auto env = env_in(dir);
    fs::create_directories(dir.path / "home/.local/share");
    std::ofstream(dir.path / "home/.local/share/JorvoGoTest") << "a file, not a folder";
    EXPECT_EQ(_katago_home_data_dir(env), "");
    EXPECT_EQ(_get_katago_data_dir(env), fs::temp_directory_path());

    // The data folder itself exists but its config path is taken by a folder: not writable.
    TempDir other;
    auto env2 = env_in(other);
    const fs::path data = other.path / "home/.local/share/JorvoGoTest/katago";
    fs::create_directories(data / "jorvo_analysis.cfg");
    EXPECT_EQ(_ensure_analysis_config(env2.engine_dir, env2), data / "jorvo_analysis.cfg");
    fs::create_directories(env2.engine_dir);
    std::ofstream(env2.engine_dir / "analysis_example.cfg") << "maxVisits = 10\n";
    EXPECT_EQ(_ensure_analysis_config(env2.engine_dir, env2),
              env2.engine_dir / "analysis_example.cfg");
}

TEST(KataGoFiles, StderrLogAppendsEachRunUnderItsHeader) {
    TempDir dir;
    auto env = env_in(dir);
    fs::create_directories(env.home_dir);
    _log_katago_stderr({}, env);
    EXPECT_FALSE(fs::exists(katago_stderr_log_path(env)));
    _log_katago_stderr({"first\n", "bad \xff byte\r\n", "no end"}, env);
    const std::string text = read_file(env.home_dir / "jorvo_katago_log.txt");
    ASSERT_EQ(text.rfind("\n--- KataGo stderr ", 0), 0u);
    EXPECT_NE(text.find(" ---\nfirst\nbad \xEF\xBF\xBD byte\r\nno end"), std::string::npos);
}

TEST(KataGoGtpSettings, GenmoveLimitGrowsWithVisitsWithinItsBounds) {
    const std::pair<int, double> cases[] = {{0, 70},     {-5, 70},    {1, 60},     {50, 65},
                                            {1000, 160}, {5000, 560}, {8400, 900}, {20000, 900}};
    for (auto [visits, seconds] : cases) {
        EXPECT_EQ(KataGoGTP::genmove_timeout_s(visits), seconds) << visits;
    }
}

TEST(KataGoGtpSettings, OverrideListsAreExactlyTheLaunchSettings) {
    const std::string tail =
        "rootEndingBonusPoints=1.0,conservativePass=false,friendlyPassOk=true,"
        "allowResignation=true,resignThreshold=-0.99,resignConsecTurns=20,"
        "resignMinScoreDifference=40,koRule=SIMPLE,scoringRule=AREA,taxRule=NONE,"
        "multiStoneSuicideLegal=false,hasButton=false,whiteHandicapBonus=0,maxTime=30.0,"
        "lagBuffer=2.0";
    KataGoGTP standard(50);
    EXPECT_EQ(
        standard.override_config(false, "/h/katago"),
        "homeDataDir=/h/katago,maxVisits=50,numSearchThreads=1,ponderingEnabled=false," + tail);
    EXPECT_EQ(standard.override_config(false, ""),
              "maxVisits=50,numSearchThreads=1,ponderingEnabled=false," + tail);

    KataGoGTP fallback(400, "rank_5k", 100000000.0, 120);
    EXPECT_EQ(fallback.override_config(false, ""),
              "maxVisits=120,numSearchThreads=1,ponderingEnabled=false," + tail);
    EXPECT_EQ(fallback.override_config(true, "/h"),
              "homeDataDir=/h,maxVisits=400,numSearchThreads=1,ponderingEnabled=false,"
              "allowResignation=false,humanSLProfile=rank_5k,humanSLOpponentProfile=rank_5k,"
              "humanSLChosenMoveProp=1.0,humanSLChosenMoveIgnorePass=false,"
              "humanSLChosenMovePiklLambda=100000000,chosenMoveTemperatureEarly=0.85,"
              "chosenMoveTemperature=0.70,chosenMoveTemperatureHalflife=80,"
              "chosenMoveTemperatureOnlyBelowProb=0.01," +
                  tail);
}

}  // namespace
}  // namespace jorvo
