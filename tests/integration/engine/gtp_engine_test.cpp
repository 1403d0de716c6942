// KataGoGTP against the default engine: GNU Go behind the adapter, started exactly as the
// client starts KataGo.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "engine/katago_files.h"
#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using testing::EngineSandbox;

// The tail of the -override-config value. It is compared as one string, so the order of the keys
// and the spelling of the numbers (30.0, not 30) matter.
const std::string kEndGameSettings =
    "rootEndingBonusPoints=1.0,conservativePass=false,friendlyPassOk=true,allowResignation=true,"
    "resignThreshold=-0.99,resignConsecTurns=20,resignMinScoreDifference=40,koRule=SIMPLE,"
    "scoringRule=AREA,taxRule=NONE,multiStoneSuicideLegal=false,hasButton=false,"
    "whiteHandicapBonus=0,maxTime=30.0,lagBuffer=2.0";

// The engine's standard error is read by a thread of its own, which may still be behind the
// answer on standard output: waits up to ten seconds for a line `find` recognises.
template <typename Find>
auto await_stderr(const KataGoGTP& gtp, Find find) -> decltype(find(std::string())) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        for (const auto& line : gtp.captured_stderr()) {
            if (auto found = find(line)) return found;
        }
        if (std::chrono::steady_clock::now() >= deadline) return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The adapter's own record of what it received, from its start-up lines on standard error.
nlohmann::json received_arguments(const KataGoGTP& gtp) {
    auto found = await_stderr(gtp, [](const std::string& line) -> std::optional<nlohmann::json> {
        auto at = line.find("Arguments: ");
        if (at == std::string::npos) return std::nullopt;
        return nlohmann::json::parse(line.substr(at + 11));
    });
    return found ? *found : nlohmann::json(nullptr);
}

std::vector<std::string> unused_key_warnings(const std::vector<std::string>& stderr_lines) {
    std::vector<std::string> keys;
    std::regex pattern("Unused key '([^']+)'");
    for (const auto& line : stderr_lines) {
        // One key is taken from each matching line, in the order written, so the result can be
        // compared with an exact list.
        std::smatch m;
        if (std::regex_search(line, m, pattern)) keys.push_back(m[1]);
    }
    return keys;
}

// Waits for the adapter to have written its start-up lines (it answers commands after them) and
// for them to have been read.
void wait_ready(KataGoGTP& gtp) {
    auto name = gtp.send_command("name", 10.0);
    ASSERT_TRUE(name);
    EXPECT_EQ(*name, "= GNU Go (via jorvo_go_engine)");
    EXPECT_TRUE(await_stderr(
        gtp, [](const std::string& line) { return line.find("GTP ready") != std::string::npos; }));
}

// The driver's own lines in the log, without the engine's standard error that its reader
// thread writes in between whenever the engine speaks.
std::string send_command_lines(const std::string& log) {
    std::string kept;
    std::size_t begin = 0;
    while (begin < log.size()) {
        // end is moved past the newline so that kept lines retain theirs; a last line without one
        // runs to the end of the log. The prefix is 15 characters with its space, and compare
        // simply finds no match on a shorter remainder.
        std::size_t end = log.find('\n', begin);
        end = end == std::string::npos ? log.size() : end + 1;
        if (log.compare(begin, 15, "[send_command] ") == 0) kept.append(log, begin, end - begin);
        begin = end;
    }
    return kept;
}

std::optional<int> genmove_level(const KataGoGTP& gtp) {
    const std::regex pattern("genmove [BW] at GNU Go level ([0-9]+)");
    return await_stderr(gtp, [&](const std::string& line) -> std::optional<int> {
        std::smatch m;
        if (!std::regex_search(line, m, pattern)) return std::nullopt;
        return std::stoi(m[1]);
    });
}

TEST(GtpEngine, PlaysAWholeGameWithClocksAndStops) {
    EngineSandbox box;
    box.install_default_engine();
    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    // The missing configuration was written, with the key KataGo cannot start without.
    EXPECT_EQ(testing::read_text(box.engine_dir() / "default_gtp.cfg"), minimal_gtp_config_text());
    wait_ready(gtp);

    // Launched exactly as the client launches KataGo, and nothing of it went unused.
    const std::string overrides = "homeDataDir=" + box.data_dir().string() +
                                  ",maxVisits=50,numSearchThreads=1,ponderingEnabled=false," +
                                  kEndGameSettings;
    const std::vector<std::string> expected{(box.engine_dir() / "katago").string(),
                                            "gtp",
                                            "-config",
                                            (box.engine_dir() / "default_gtp.cfg").string(),
                                            "-model",
                                            (box.engine_dir() / "model.bin").string(),
                                            "-override-config",
                                            overrides};
    EXPECT_EQ(gtp.command_line(), expected);
    // The adapter reports its arguments without the program path, hence the comparison from the
    // second element on.
    EXPECT_EQ(received_arguments(gtp),
              nlohmann::json(std::vector<std::string>(expected.begin() + 1, expected.end())));
    EXPECT_TRUE(unused_key_warnings(gtp.captured_stderr()).empty());

    EXPECT_EQ(gtp.set_boardsize(19), "= ");
    EXPECT_EQ(gtp.set_komi(7.5), "= ");
    EXPECT_EQ(gtp.clear_board(), "= ");
    EXPECT_EQ(gtp.play("B", "D4"), "= ");
    // D4 already holds the black stone. This and the next refusal leave the engine's board
    // unchanged, which the mirror game below depends on.
    EXPECT_EQ(gtp.play("W", "D4"), "? illegal move");
    EXPECT_EQ(gtp.play("B", "Z99"), "? Could not parse vertex: 'Z99'");
    // Like KataGo without overtime settings: byoyomi stones are refused, plain time is taken.
    EXPECT_EQ(gtp.time_left("B", 30, 1)->front(), '?');

    // A second board kept by the client's own rules, starting from the D4 already sent to the
    // engine. Engine moves are added here only, since genmove has already played them on the
    // engine's side.
    GoGame game;
    game.place_stone(3, 15);  // D4
    for (int turn = 0; turn < 12; ++turn) {
        const std::string color = game.current_player == BLACK ? "B" : "W";
        // The main time falls by a second a turn, from 600.7 to 589.7, and zero stones means no
        // byoyomi. The fraction checks that a clock which is not a whole number is accepted too.
        EXPECT_EQ(gtp.time_left(color, 600.7 - turn, 0), "= ");
        auto move = gtp.genmove(color);
        ASSERT_TRUE(move) << "turn " << turn;
        auto point = gtp_vertex_to_coords(*move);
        if (point.kind == MoveAction::Pass) {
            game.pass_turn();
        } else {
            ASSERT_EQ(point.kind, MoveAction::Move) << *move;
            // An illegal engine move, or two boards that have drifted apart, fails here at the
            // very move instead of at the final count.
            ASSERT_TRUE(game.place_stone(point.x, point.y).ok) << *move;
        }
    }
    EXPECT_EQ(game.move_history.size(), 13u);  // D4 and twelve engine moves

    gtp.stop();
    EXPECT_FALSE(gtp.play("B", "A1"));
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_gtp_log.txt");
    // With no fallback given, the visits stand in for it, so both read 50. The lambda 1e8 has to
    // appear written out, and a missing human model is reported as 0 bytes.
    for (const char* expected_line :
         {"=== KataGo init diag ===\nhuman_profile=, use_human=False\nmodel.bin: ",
          "human_model.bin: 0 bytes (0MB) [WARN_too_small_or_missing]\n",
          "visits=50, fallback_visits=50, human_lambda=100000000\n", "--- KataGo session ",
          "[send_command] proc dead exit=None cmd=play B A1"}) {
        EXPECT_NE(log.find(expected_line), std::string::npos) << expected_line;
    }
    // The request and its reply must be adjacent, which holds only after filtering, as engine
    // output can land between them in the full log.
    EXPECT_NE(send_command_lines(log).find("[send_command] >> genmove W\n[send_command] << = "),
              std::string::npos);
    EXPECT_NE(log.find("cmd: " + (box.engine_dir() / "katago").string() + " gtp -config "),
              std::string::npos);
}

TEST(GtpEngine, StrengthFollowsVisits) {
    EngineSandbox box;
    box.install_default_engine();
    // The two ends of the scale: one visit must map to GNU Go level 0, 100000 visits to level 10.
    // Each pair gets a fresh engine, so the first genmove found belongs to that strength.
    for (auto [visits, level] : {std::pair{1, 0}, std::pair{100000, 10}}) {
        KataGoGTP gtp(visits, {}, 1e8, std::nullopt, box.env());
        gtp.start();
        wait_ready(gtp);
        gtp.set_boardsize(19);
        gtp.clear_board();
        gtp.play("B", "Q16");
        EXPECT_TRUE(gtp.genmove("W"));
        gtp.stop();
        EXPECT_EQ(genmove_level(gtp), level) << visits;
    }
}

TEST(GtpEngine, HumanProfilePlayUsesTheHumanModelOrFallsBack) {
    EngineSandbox box;
    box.install_default_engine();
    {
        // Without human_model.bin: standard play at the fallback visits.
        KataGoGTP gtp(400, "rank_5k", 1e8, 30, box.env());
        gtp.start();
        wait_ready(gtp);
        const auto& cl = gtp.command_line();
        EXPECT_EQ(std::find(cl.begin(), cl.end(), "-human-model"), cl.end());
        // The overrides are the last argument. The 30 is the fallback given to the constructor,
        // used in place of the 400 visits.
        EXPECT_NE(cl.back().find(",maxVisits=30,"), std::string::npos);
        gtp.stop();
    }
    // The model is added before the second driver is built, so the same constructor arguments now
    // lead to human play.
    box.add_human_model();
    KataGoGTP gtp(400, "rank_5k", 1e8, 30, box.env());
    gtp.start();
    wait_ready(gtp);
    auto args = received_arguments(gtp);
    ASSERT_TRUE(args.is_array());
    // Index 5 because the list starts at "gtp": then come -config and its path, -model and its
    // path. The array check above guards this, as a missing start-up line yields null.
    EXPECT_EQ(args[5], "-human-model");
    // humanSLOpponentProfile is the client's own key; KataGo does not know it either.
    EXPECT_EQ(unused_key_warnings(gtp.captured_stderr()),
              std::vector<std::string>{"humanSLOpponentProfile"});
    gtp.set_boardsize(19);
    gtp.clear_board();
    EXPECT_TRUE(gtp.genmove("B"));
    gtp.stop();
    EXPECT_EQ(genmove_level(gtp), 10);  // rank_5k: GNU Go's strongest
    const std::string log = testing::read_text(box.home_dir() / "jorvo_katago_gtp_log.txt");
    EXPECT_NE(log.find("human_profile=rank_5k, use_human=True"), std::string::npos);
}

TEST(GtpEngine, StartFailsWithItsMessage) {
    EngineSandbox box;
    KataGoGTP no_engine(50, {}, 1e8, std::nullopt, box.env());
    try {
        // The engine folder is still empty, so the model is missing as well; the message expected
        // below shows that the engine is looked for first.
        no_engine.start();
        // Reached only if start() did not throw. FAIL returns from the test, and an exception of
        // another type is not caught here and fails it too.
        FAIL();
    } catch (const KataGoStartError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "KataGoが見つかりません: " + (box.engine_dir() / "katago").string());
    }
    box.install_default_engine();
    // Leaves the engine in place, so the missing model is the one reason left for the start to
    // fail.
    std::filesystem::remove(box.engine_dir() / "model.bin");
    KataGoGTP no_model(50, {}, 1e8, std::nullopt, box.env());
    try {
        no_model.start();
        FAIL();
    } catch (const KataGoStartError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "モデルファイルが見つかりません: " + (box.engine_dir() / "model.bin").string());
    }
}

}  // namespace
}  // namespace jorvo
