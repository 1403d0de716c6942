// The client's GTP driver against a stand-in as strict as a real KataGo: the stand-in refuses
// what a real one refuses (so a pass here means something), and takes the command lines and
// commands the client gives it in every strength mode.

#include <gtest/gtest.h>

#include <fstream>

#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "engine/child_process.h"
#include "engine/katago_files.h"
#include "engine/katago_gtp.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using testing::EngineSandbox;

void install_strict_engine(const EngineSandbox& box) {
    fs::copy_file(STRICT_KATAGO_PATH, box.engine_dir() / "katago",
                  fs::copy_options::overwrite_existing);
    std::ofstream(box.engine_dir() / "model.bin") << "network\n";
}

// When nothing was logged the file does not exist, the stream fails to open and the result is an
// empty string.
std::string complaints(const EngineSandbox& box) {
    std::ifstream in(box.engine_dir() / "strict_log");
    return std::string((std::istreambuf_iterator<char>(in)), {});
}

TEST(StrictEngine, RefusesWhatARealKataGoRefuses) {
    EngineSandbox box;
    install_strict_engine(box);
    const fs::path good = box.engine_dir() / "good.cfg";
    const fs::path bare = box.engine_dir() / "bare.cfg";
    // Each temporary stream closes at the end of its statement, so both files are complete on disk
    // before a child process reads them.
    std::ofstream(good) << minimal_gtp_config_text();
    std::ofstream(bare) << "numSearchThreads = 1\n";
    const std::string exe = (box.engine_dir() / "katago").string();
    const std::string model = (box.engine_dir() / "model.bin").string();
    // Each case breaks a single rule and is otherwise startable. The wrongly named model, for
    // instance, is the existing config file, so the refusal comes from its ending and not from a
    // missing file.
    const struct {
        const char* why;
        std::vector<std::string> args;
    } cases[] = {
        {"a config without logAllGTPCommunication",
         {"gtp", "-config", bare.string(), "-model", model}},
        {"an unknown flag", {"gtp", "-config", good.string(), "-model", model, "-threads", "2"}},
        {"a model not named .bin", {"gtp", "-config", good.string(), "-model", good.string()}},
        {"resignation without a threshold",
         {"gtp", "-config", good.string(), "-model", model, "-override-config",
          "allowResignation=true"}},
        {"human play without the human model",
         {"gtp", "-config", good.string(), "-model", model, "-override-config",
          "humanSLChosenMoveProp=1.0"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{exe};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        auto started = ChildProcess::start({argv, box.engine_dir(), true});
        ASSERT_TRUE(started.process) << started.error;
        // An empty result means that the process was still running after ten seconds, in other
        // words that it accepted a start it should have refused.
        const auto exit = started.process->wait_for_exit(std::chrono::seconds(10));
        ASSERT_TRUE(exit) << c.why;
        EXPECT_EQ(exit->code, 134) << c.why;
    }

    // A started engine refuses byoyomi stones until it knows the time control.
    KataGoGTP gtp(50, {}, 1e8, std::nullopt, box.env());
    gtp.start();
    // The order matters: one stone left is refused first, then the time settings introduce
    // overtime, and the identical call succeeds.
    EXPECT_EQ(gtp.time_left("B", 30, 1)->front(), '?');
    EXPECT_EQ(gtp.send_command("kgs-time_settings byoyomi 0 30 3", 10.0), "= ");
    EXPECT_EQ(gtp.time_left("B", 30, 1), "= ");
    gtp.stop();
}

TEST(StrictEngine, TakesTheClientsCommandLineInEveryStrengthMode) {
    const struct {
        const char* mode;
        std::string profile;
        bool human_model;
    } cases[] = {{"plain visits", "", false},
                 {"a human profile with the human model", "rank_5k", true},
                 {"a human profile falling back without it", "rank_5k", false}};
    // Each mode gets its own sandbox, so neither a human model nor log lines carry over. In the
    // last mode the client must leave out the settings that need the human model, or the start
    // would be refused.
    for (const auto& c : cases) {
        EngineSandbox box;
        install_strict_engine(box);
        if (c.human_model) box.add_human_model();
        KataGoGTP gtp(400, c.profile, 1e8, 30, box.env());
        ASSERT_NO_THROW(gtp.start()) << c.mode;
        ASSERT_EQ(gtp.send_command("name", 10.0), "= KataGo") << c.mode << complaints(box);
        EXPECT_EQ(gtp.set_boardsize(19), "= ");
        EXPECT_EQ(gtp.clear_board(), "= ");
        EXPECT_EQ(gtp.play("B", "D4"), "= ");
        const auto move = gtp.genmove("W");
        ASSERT_TRUE(move) << c.mode;
        EXPECT_EQ(gtp_vertex_to_coords(*move).kind, MoveAction::Move) << *move;
        gtp.stop();
        // Refused starts and refused commands are both logged with the word "refused", so one
        // search covers them. Lines that are mere warnings do not fail the test.
        EXPECT_EQ(complaints(box).find("refused"), std::string::npos) << c.mode << complaints(box);
    }
}

}  // namespace
}  // namespace jorvo
