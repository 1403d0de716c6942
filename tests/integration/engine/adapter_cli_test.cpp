// The default engine's start-up as KataGo 1.17 behaves: unknown keys warn and the engine goes
// on; missing required keys, humanSL settings without a human model and an unusable model end
// it with KataGo's messages.

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <thread>

#include "benchmark_game.h"
#include "engine/child_process.h"
#include "engine/kata_capability.h"
#include "engine/katago_files.h"
#include "engine_test_support.h"

namespace jorvo {
namespace {

using namespace std::chrono_literals;

// Keeps the two streams apart, so a test can require a message on the stream where it belongs: GTP
// and JSON answers on stdout, warnings and fatal errors on stderr.
struct AdapterRun {
    ProcessExit exit;
    std::string out;
    std::string err;
};

// Runs the adapter once, from start to end: the whole input goes in at once, then both streams are
// collected until they give no more lines. This suits runs whose input is known beforehand; a test
// that must react to an answer holds the process itself and uses exchange().
AdapterRun run_adapter(const testing::EngineSandbox& box, std::vector<std::string> args,
                       const std::string& input) {
    // The list is taken by value, so putting the program's path in front leaves the caller's
    // arguments, such as a table row, unchanged.
    args.insert(args.begin(), (box.engine_dir() / "katago").string());
    auto started = ChildProcess::start({args, box.engine_dir(), false});
    EXPECT_TRUE(started.process) << started.error;
    AdapterRun run;
    started.process->write(input);
    // End of input is what ends a run that has no quit command, such as the analysis queries; with
    // stdin left open the reads below would go on until they time out.
    started.process->close_stdin();
    for (;;) {
        auto line = started.process->read_stdout_line(60s);
        // Anything other than a line ends the collecting, so after 60 seconds of silence the run
        // keeps what it has read so far.
        if (line.status != ReadLineResult::Status::Line) break;
        run.out += line.line + "\n";
    }
    for (;;) {
        auto line = started.process->read_stderr_line(10s);
        if (line.status != ReadLineResult::Status::Line) break;
        run.err += line.line + "\n";
    }
    // A process still running after 30 seconds is recorded with -1, which matches none of the exit
    // codes the tests expect (0, 1 and 134), so a hang fails the test.
    run.exit = started.process->wait_for_exit(30s).value_or(ProcessExit{-1, 0, false});
    return run;
}

// Each case gives a command line with the exit code and the text it must produce. Apart from the
// first, every case is a refusal at start-up, before any GTP command is answered.
TEST(AdapterCommandLine, StartsAndRefusesAsKataGoDoes) {
    testing::EngineSandbox box;
    box.install_default_engine();
    const std::string cfg = (box.engine_dir() / "default_gtp.cfg").string();
    write_minimal_gtp_config(cfg, nullptr);
    // This config holds a single key, so the required logAllGTPCommunication is absent from it.
    // The temporary stream closes at the end of the statement, so the file is complete before an
    // adapter reads it.
    std::ofstream(box.engine_dir() / "no_log_key.cfg") << "logSearchInfo = false\n";
    const std::string no_key = (box.engine_dir() / "no_log_key.cfg").string();
    const std::string model = (box.engine_dir() / "model.bin").string();

    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string in_stderr;
        std::string in_stdout;
    };
    // The configs are reused across cases and the fault mostly comes from the override:
    // allowResignation=true makes resignThreshold required, which the minimal config does not
    // supply. The last model case passes the config as the model, a file that opens but cannot be
    // parsed.
    const Case cases[] = {
        {{"gtp", "-config", cfg, "-model", model, "-override-config", "frobnicate=1"},
         0,
         "WARNING: Unused key 'frobnicate' in " + cfg,
         "= GNU Go (via jorvo_go_engine)"},
        {{"gtp", "-config", no_key, "-model", model},
         134,
         "Could not find key 'logAllGTPCommunication' in config file " + no_key,
         ""},
        {{"gtp", "-config", cfg, "-model", model, "-override-config", "allowResignation=true"},
         134,
         "Could not find key 'resignThreshold' in config file " + cfg,
         ""},
        {{"gtp", "-config", cfg, "-model", model, "-override-config", "humanSLChosenMoveProp=1.0"},
         134,
         "humanSLChosenMoveProp",
         ""},
        {{"gtp", "-config", cfg, "-model", model + ".missing"},
         134,
         "Error loading or parsing model file " + model + ".missing: Could not open file",
         ""},
        {{"gtp", "-config", cfg, "-model", cfg},
         134,
         "Error loading or parsing model file " + cfg,
         ""},
        {{"gtp", "-model", model}, 1, "Error: Required argument missing: config", ""},
    };
    for (const auto& c : cases) {
        AdapterRun run = run_adapter(box, c.args, "name\nquit\n");
        // The refusals must end with 134 as an ordinary exit code; a process killed by a signal
        // fails here whatever its code says.
        EXPECT_FALSE(run.exit.signaled) << c.in_stderr;
        EXPECT_EQ(run.exit.code, c.exit_code) << c.in_stderr << "\n" << run.err;
        EXPECT_NE(run.err.find(c.in_stderr), std::string::npos) << run.err;
        EXPECT_NE(run.out.find(c.in_stdout), std::string::npos) << run.out;
    }
}

// The three requests go in together and stdin closes straight after them, so the adapter has to
// finish the pending search and write its answer before it exits with 0.
TEST(AdapterCommandLine, AnalysisAnswersEveryQueryBeforeItEnds) {
    testing::EngineSandbox box;
    box.install_default_engine();
    const auto env = box.env();
    const std::string cfg = _ensure_analysis_config(env.engine_dir, env).string();
    const std::string query =
        R"({"id":"a","rules":"chinese","komi":7.5,"boardXSize":19,"boardYSize":19,"moves":[],"maxVisits":2})";
    // Both moves are on D4, so the second one is illegal. Moves count from 0, hence "Illegal move
    // 1" in the expected error.
    const std::string bad =
        R"({"id":"b","rules":"chinese","komi":7.5,"boardXSize":19,"boardYSize":19,"moves":[["B","D4"],["W","D4"]]})";
    AdapterRun run = run_adapter(
        box, {"analysis", "-config", cfg, "-model", (box.engine_dir() / "model.bin").string()},
        query + "\n" + bad + "\n{\"id\":\"v\",\"action\":\"query_version\"}\n");
    EXPECT_EQ(run.exit.code, 0);
    EXPECT_NE(run.out.find("{\"error\":\"Illegal move 1: D4\",\"field\":\"moves\",\"id\":\"b\"}"),
              std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("\"action\":\"query_version\""), std::string::npos);
    // The opening brace after moveInfos requires at least one candidate move, so an empty list
    // would not pass.
    EXPECT_NE(run.out.find("{\"id\":\"a\",\"isDuringSearch\":false,\"moveInfos\":[{"),
              std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("policy"), std::string::npos);  // GNU Go has none to give
    EXPECT_NE(run.err.find("Started, ready to begin handling requests"), std::string::npos);
}

// One GTP exchange with a running adapter.
std::string exchange(ChildProcess& process, const std::string& command) {
    // A GTP answer ends with an empty line. Empty lines before the answer are skipped, and the
    // lines of a longer answer are joined without a separator: "= " followed by an empty line
    // comes back as "= ".
    process.write(command + "\n");
    std::string answer;
    for (;;) {
        auto line = process.read_stdout_line(60s);
        // The added mark keeps a partial answer from equalling "= " or "= resign" when the adapter
        // ends or stays silent for 60 seconds.
        if (line.status != ReadLineResult::Status::Line) return answer + "<no answer>";
        if (line.line.empty() && !answer.empty()) return answer;
        answer += line.line;
    }
}

// Black owns the left ten columns with single-point eyes, White the right nine: White is lost.
std::vector<std::string> lost_for_white() {
    // GTP column letters leave out I, so x = 8 is J and x = 9 is K, Black's last column.
    const std::string columns = "ABCDEFGHJKLMNOPQRST";
    std::vector<std::string> black;
    std::vector<std::string> white;
    for (int y = 0; y < 19; ++y) {
        for (int x = 0; x < 19; ++x) {
            // Every second row has the eyes: y = 1 is row 18, where B, D, F and H stay empty for
            // Black and N, P and R for White. That leaves 154 black and 144 white stones, and an
            // area of 190 to 171.
            const bool eye = y % 2 == 1 && (x == 1 || x == 3 || x == 5 || x == 7 || x == 12 ||
                                            x == 14 || x == 16);
            if (eye) continue;
            (x <= 9 ? black : white).push_back(columns.substr(x, 1) + std::to_string(19 - y));
        }
    }
    // All of Black's stones are played before White's, so the turns do not alternate; the adapter
    // must accept several plays in a row by one colour.
    std::vector<std::string> commands;
    for (const auto& v : black) commands.push_back("play B " + v);
    for (const auto& v : white) commands.push_back("play W " + v);
    return commands;
}

// Resignation follows allowResignation and the resign settings: with a threshold any losing
// side passes and one turn, the lost side resigns once the background judgement is in; with
// resignation off, or a minimum score difference beyond the margin, it plays on.
TEST(AdapterCommandLine, ResignsByTheResignSettings) {
    testing::EngineSandbox box;
    box.install_default_engine();
    const std::string cfg = (box.engine_dir() / "default_gtp.cfg").string();
    write_minimal_gtp_config(cfg, nullptr);
    const std::string resign_easily =
        "maxVisits=5,allowResignation=true,resignThreshold=-0.01,resignConsecTurns=1,"
        "resignMinScoreDifference=0";
    // The second and third cases repeat a key already in resign_easily and count on the later
    // value winning. White is 19 points behind on the board before komi, well short of the 40 that
    // the last case demands.
    const std::pair<std::string, bool> cases[] = {
        {resign_easily, true},
        {resign_easily + ",allowResignation=false", false},
        {resign_easily + ",resignMinScoreDifference=40", false},
    };
    for (const auto& [overrides, resigns] : cases) {
        // Each case starts its own adapter, because the overrides are read at start-up and the
        // position has to be built on an empty board.
        auto started = ChildProcess::start(
            {{(box.engine_dir() / "katago").string(), "gtp", "-config", cfg, "-model",
              (box.engine_dir() / "model.bin").string(), "-override-config", overrides},
             box.engine_dir(),
             true});
        ASSERT_TRUE(started.process);
        auto& adapter = *started.process;
        for (const auto& command : lost_for_white()) ASSERT_EQ(exchange(adapter, command), "= ");
        bool resigned = false;
        for (int turn = 0; turn < 10 && !resigned; ++turn) {
            // White is asked again and again with no black move between. The first answers may be
            // moves, since the judgement runs in the background; a case that must not resign has
            // to hold out for all ten turns.
            resigned = exchange(adapter, "genmove W") == "= resign";
            std::this_thread::sleep_for(300ms);  // room for the background judgement
        }
        EXPECT_EQ(resigned, resigns) << overrides;
        exchange(adapter, "quit");
        EXPECT_TRUE(adapter.wait_for_exit(30s));
    }
}

// The benchmark the client runs, with its exact command line: its figure is the rate of the
// visits that the analysis answers for the same positions report, not some other count.
TEST(AdapterCommandLine, BenchmarkReportsTheVisitsItsAnalysisCounts) {
    testing::EngineSandbox box;
    box.install_default_engine();
    const std::string cfg = (box.engine_dir() / "default_gtp.cfg").string();
    write_minimal_gtp_config(cfg, nullptr);
    const std::string model = (box.engine_dir() / "model.bin").string();
    // The 800 visits asked for here must match maxVisits in the queries below, or the two totals
    // could not be compared.
    auto run = run_adapter(
        box, {"benchmark", "-model", model, "-config", cfg, "-v", "800", "-t", "8"}, "");
    ASSERT_EQ(run.exit.code, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("Testing using 800 visits."), std::string::npos) << run.out;
    // Both streams are searched, so the figure is found whichever one carries it.
    const auto figure = last_visits_per_second(run.out + run.err);
    ASSERT_TRUE(figure) << run.out;
    ASSERT_GT(*figure, 0);

    std::smatch summary;
    // The lookahead refuses a match with "positions" anywhere after it, which selects the last
    // progress report. [\s\S] is used because a dot would stop at a line break.
    ASSERT_TRUE(std::regex_search(
        run.out, summary,
        std::regex(
            R"((\d+) / 10 positions, visits/s = [0-9.]+ \(([0-9.]+) secs\)(?![\s\S]*positions))")))
        << run.out;
    const int searched = std::stoi(summary[1]);
    const double seconds = std::stod(summary[2]);
    ASSERT_GE(searched, 1);

    // The same positions as analysis queries at the same visits.
    const auto positions = go_engine::benchmark_positions(10);
    std::ostringstream queries;
    // Only as many positions as the benchmark reports having searched are queried, which may be
    // fewer than ten.
    for (int i = 0; i < searched; ++i) {
        // Made an array explicitly, so that a position without moves is written as [] and not as
        // null.
        nlohmann::json moves = nlohmann::json::array();
        for (const auto& [colour, vertex] : positions[static_cast<std::size_t>(i)].moves) {
            // The colour becomes a one-letter string because a bare char would be stored in JSON
            // as a number.
            moves.push_back({std::string(1, colour), vertex});
        }
        queries << nlohmann::json{{"id", std::to_string(i)}, {"moves", moves},
                                  {"rules", "chinese"},      {"komi", 7.5},
                                  {"boardXSize", 19},        {"boardYSize", 19},
                                  {"maxVisits", 800}}
                       .dump()
                << "\n";
    }
    const auto analysis_cfg = box.engine_dir() / "benchmark_analysis.cfg";
    std::ofstream(analysis_cfg) << "numAnalysisThreads = 1\n";
    auto answers = run_adapter(box, {"analysis", "-config", analysis_cfg.string(), "-model", model},
                               queries.str());
    long long analysed = 0;
    std::istringstream lines(answers.out);
    for (std::string line; std::getline(lines, line);) {
        // at() throws on an answer without rootInfo, such as an error, so a refused query fails
        // the test instead of quietly lowering the total.
        analysed += nlohmann::json::parse(line).at("rootInfo").at("visits").get<long long>();
    }
    // Rate times time should give back this total, within 5 percent plus one visit: for 8000
    // visits the product may be off by 401.
    ASSERT_GE(analysed, searched);
    // The report rounds the rate to hundredths and the time to tenths of a second.
    EXPECT_NEAR(*figure * seconds, static_cast<double>(analysed),
                0.05 * static_cast<double>(analysed) + 1)
        << run.out << answers.out;
}

}  // namespace
}  // namespace jorvo
