// The default engine with a KataGo network in the user's KataGo data folder (where a download
// puts it), started as the client starts KataGo: the network's figures come out as real
// KataGo's, finished games are counted with their dead stones, and it plays a game on a clock.

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>

#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "core/result_text.h"
#include "engine/child_process.h"
#include "engine/katago_gtp.h"
#include "engine/katago_scoring.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing::EngineSandbox;

std::filesystem::path network_dir() {
    return testing::shared_network_file().parent_path();
}

std::map<std::string, json> responses_by_id(const std::vector<std::string>& lines) {
    std::map<std::string, json> by_id;
    for (const auto& line : lines) {
        if (line.empty()) continue;
        json r = json::parse(line);
        if (r.contains("id")) by_id[r["id"].get<std::string>()] = r;
    }
    return by_id;
}

// Runs the engine in analysis mode with `args`, writes the query lines, and returns its answers
// by id once it has finished them all.
std::map<std::string, json> analyse(const EngineSandbox& box, std::vector<std::string> args,
                                    const std::vector<std::string>& queries) {
    args.insert(args.begin(), {(box.engine_dir() / "katago").string(), "analysis"});
    auto started = ChildProcess::start({args, box.engine_dir(), false});
    EXPECT_TRUE(started.process) << started.error;
    if (!started.process) return {};
    for (const auto& q : queries) started.process->write(q + "\n");
    started.process->close_stdin();
    std::vector<std::string> lines;
    for (;;) {
        auto line = started.process->read_stdout_line(60s);
        if (line.status != ReadLineResult::Status::Line) break;
        lines.push_back(line.line);
    }
    return responses_by_id(lines);
}

double max_difference(const json& a, const json& b) {
    double worst = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::abs(a[i].get<double>() - b[i].get<double>()));
    }
    return a.size() == b.size() ? worst : 1e9;
}

TEST(NetworkEngine, ReproducesRealKataGosNetworkOutputsOnTheSharedPositions) {
    EngineSandbox box;
    box.install_default_engine();
    ASSERT_TRUE(box.install_network())
        << "the shared KataGo network is missing: " << testing::shared_network_file();
    const std::vector<std::string> queries =
        testing::read_lines(network_dir() / "raw-queries.jsonl");
    ASSERT_EQ(queries.size(), 44u);

    // model.bin of the engine folder is the GNU Go back end's settings: the network is found in
    // the data folder that homeDataDir names, as the client's configurations do.
    const auto ours = analyse(box,
                              {"-config", (network_dir() / "raw-analysis.cfg").string(), "-model",
                               (box.engine_dir() / "model.bin").string(), "-override-config",
                               "homeDataDir=" + box.data_dir().string()},
                              queries);
    const auto theirs = responses_by_id(testing::read_lines(network_dir() / "raw-responses.jsonl"));
    ASSERT_EQ(ours.size(), 44u);
    for (const auto& [id, reference] : theirs) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(ours.count(id));
        const json& r = ours.at(id);
        ASSERT_TRUE(r.contains("rootInfo")) << r.dump();
        EXPECT_NEAR(r["rootInfo"]["rawWinrate"].get<double>(),
                    reference["rootInfo"]["rawWinrate"].get<double>(), 0.002);
        EXPECT_NEAR(r["rootInfo"]["rawLead"].get<double>(),
                    reference["rootInfo"]["rawLead"].get<double>(), 0.05);
        EXPECT_NEAR(r["rootInfo"]["winrate"].get<double>(),
                    reference["rootInfo"]["winrate"].get<double>(), 0.002);
        EXPECT_LE(max_difference(r["policy"], reference["policy"]), 0.002);
        EXPECT_LE(max_difference(r["ownership"], reference["ownership"]), 0.01);
    }
}

// The margin of a result text such as "13目半勝ち".
double margin_of(const std::string& text) {
    const double whole = std::stod(text);
    return text.find("目半") != std::string::npos ? whole + 0.5 : whole;
}

class NetworkCount : public ::testing::TestWithParam<const char*> {};

// Games whose dead stones turn the simple count's winner around.
TEST_P(NetworkCount, CountsAFinishedGameWithItsDeadStonesAsRecorded) {
    const auto game = testing::load_shared_game(GetParam());
    const Grid board = testing::board_after(game.moves);
    EngineSandbox box;
    box.install_default_engine();
    ASSERT_TRUE(box.install_network()) << testing::shared_network_file();

    const auto score = _katago_score(game.moves, game.komi, 19, "chinese", box.env());
    ASSERT_EQ(score.ownership.size(), 361u);
    // The score is the count of the ownership it comes with.
    EXPECT_EQ(std::accumulate(score.ownership.begin(), score.ownership.end(), 0.0) - game.komi,
              score.score_lead);
    const bool black_won = game.result.rfind("B+", 0) == 0;
    EXPECT_EQ(score.score_lead > 0, black_won) << game.result << " " << score.score_lead;
    EXPECT_NEAR(std::abs(score.score_lead), std::stod(game.result.substr(2)), 3.0) << game.result;

    const CountResult counted =
        calculate_territory_chinese(board, game.komi, game.moves, "chinese", box.env());
    EXPECT_EQ(counted.winner, black_won ? "黒" : "白");
    EXPECT_NEAR(margin_of(counted.result_text), std::stod(game.result.substr(2)), 3.0);
    EXPECT_EQ(counted.result_text.find("（簡易計算）"), std::string::npos);
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_log.txt");
    EXPECT_EQ(log.find("GNU Go"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shared, NetworkCount,
                         ::testing::Values("gnugo-0073.sgf", "gnugo-0074.sgf", "gnugo-0075.sgf"));

TEST(NetworkEngine, PlaysUnderTheClientsRobotSettingsAndByoyomi) {
    EngineSandbox box;
    box.install_default_engine();
    ASSERT_TRUE(box.install_network()) << testing::shared_network_file();
    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    auto name = gtp.send_command("name", 10.0);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "= jorvo_go_engine");
    auto version = gtp.send_command("version", 10.0);
    ASSERT_TRUE(version);
    EXPECT_NE(version->find("g170-b6c96"), std::string::npos) << *version;

    EXPECT_EQ(gtp.set_boardsize(19), "= ");
    EXPECT_EQ(gtp.set_komi(7.5), "= ");
    EXPECT_EQ(gtp.clear_board(), "= ");
    EXPECT_EQ(gtp.send_command("kgs-time_settings byoyomi 0 2 3", 10.0), "= ");
    EXPECT_EQ(gtp.play("B", "D4"), "= ");
    EXPECT_EQ(gtp.play("W", "D4"), "? illegal move");
    GoGame game;
    game.place_stone(3, 15);  // D4
    for (int turn = 0; turn < 8; ++turn) {
        const std::string color = game.current_player == BLACK ? "B" : "W";
        EXPECT_EQ(gtp.time_left(color, 2, 1), "= ");
        auto move = gtp.genmove(color);
        ASSERT_TRUE(move) << "turn " << turn;
        auto point = gtp_vertex_to_coords(*move);
        ASSERT_EQ(point.kind, MoveAction::Move) << *move;
        ASSERT_TRUE(game.place_stone(point.x, point.y).ok) << *move;
    }
    gtp.stop();
}

// With a human model given, a kyu player's profile is imitated by GNU Go (it has no priors to
// report), any other query is the network's.
TEST(NetworkEngine, AKyuProfileIsPlayedByGnuGoAndADanProfileByTheNetwork) {
    EngineSandbox box;
    box.install_default_engine();
    box.add_human_model();
    ASSERT_TRUE(box.install_network()) << testing::shared_network_file();
    std::ofstream(box.engine_dir() / "analysis.cfg")
        << "numAnalysisThreads = 1\nlogToStderr = false\nhomeDataDir = " << box.data_dir().string()
        << "\n";
    auto query = [](const char* id, const char* profile) {
        return json{{"id", id},           {"moves", json::array({json::array({"B", "Q16"})})},
                    {"rules", "chinese"}, {"komi", 7.5},
                    {"boardXSize", 19},   {"boardYSize", 19},
                    {"maxVisits", 8},     {"overrideSettings", {{"humanSLProfile", profile}}}}
            .dump();
    };
    const auto answers = analyse(box,
                                 {"-config", (box.engine_dir() / "analysis.cfg").string(), "-model",
                                  (box.engine_dir() / "model.bin").string(), "-human-model",
                                  (box.engine_dir() / "human_model.bin").string()},
                                 {query("kyu", "rank_10k"), query("dan", "rank_3d")});
    ASSERT_TRUE(answers.count("kyu") && answers.count("dan")) << answers.size() << " answers";
    ASSERT_FALSE(answers.at("kyu")["moveInfos"].empty()) << answers.at("kyu").dump();
    ASSERT_FALSE(answers.at("dan")["moveInfos"].empty()) << answers.at("dan").dump();
    EXPECT_FALSE(answers.at("kyu")["moveInfos"][0].contains("prior"));
    EXPECT_TRUE(answers.at("dan")["moveInfos"][0].contains("prior"));
}

// A damaged network where a download would have left one is passed over: the engine plays and
// judges with GNU Go and says why in its log, rather than failing to start.
TEST(NetworkEngine, ADamagedNetworkInTheDataFolderFallsBackToGnuGo) {
    EngineSandbox box;
    box.install_default_engine();
    std::filesystem::create_directories(box.data_dir());
    {
        std::ifstream whole(testing::shared_network_file(), std::ios::binary);
        ASSERT_TRUE(whole) << testing::shared_network_file();
        std::string bytes((std::istreambuf_iterator<char>(whole)), {});
        bytes.resize(bytes.size() / 3);  // a download cut short
        std::ofstream(box.data_dir() / "broken.bin.gz", std::ios::binary) << bytes;
    }
    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    auto name = gtp.send_command("name", 20.0);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "= GNU Go (via jorvo_go_engine)");
    EXPECT_EQ(gtp.clear_board(), "= ");
    auto move = gtp.genmove("B");
    ASSERT_TRUE(move);
    EXPECT_NE(gtp_vertex_to_coords(*move).kind, MoveAction::Resign);
    bool told = false;
    for (const auto& line : gtp.captured_stderr()) {
        told |= line.find("Could not load the network") != std::string::npos;
    }
    EXPECT_TRUE(told);
    gtp.stop();
}

}  // namespace
}  // namespace jorvo
