#pragma once
// Shared by the engine integration tests: engine folders in temporary places (the staged
// default engine, or the test-only fake), captured log records, and game records.

#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/board_grid.h"
#include "core/move.h"
#include "engine/engine_environment.h"

namespace jorvo::testing {

// A temporary folder with an engine folder and a home folder inside, removed afterwards.
class EngineSandbox {
  public:
    EngineSandbox();
    ~EngineSandbox();
    EngineSandbox(const EngineSandbox&) = delete;
    EngineSandbox& operator=(const EngineSandbox&) = delete;

    // The staged default engine and its model.bin.
    void install_default_engine();
    // The fake engine in the given mode, with a model.bin it never reads.
    void install_fake_engine(const std::string& mode, const std::vector<std::string>& canned = {});
    void add_human_model();  // a copy of model.bin as human_model.bin
    // The shared KataGo network in the user's KataGo data folder, where a download puts it;
    // false when the shared data is missing.
    bool install_network();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path engine_dir() const { return root_ / "katago"; }
    std::filesystem::path home_dir() const { return root_ / "home"; }
    std::filesystem::path data_dir() const;  // the engine data folder
    EngineEnvironment env() const;

  private:
    std::filesystem::path root_;
};

// The public KataGo network of the shared data.
std::filesystem::path shared_network_file();

std::string read_text(const std::filesystem::path& path);
std::vector<std::string> read_lines(const std::filesystem::path& path);

// Collects what a log channel writes while it lives.
class LogCapture {
  public:
    explicit LogCapture(const std::string& channel);
    ~LogCapture();
    std::vector<std::string> messages() const;
    bool contains(const std::string& text) const;

  private:
    class Sink;
    std::string channel_;
    std::shared_ptr<Sink> sink_;
};

struct GameRecord {
    MoveHistory moves;
    double komi = 7.5;
    std::string result;
};
// A game of the shared records, its moves replayed by the rules.
GameRecord load_shared_game(const std::string& name);
Grid board_after(const MoveHistory& moves);

}  // namespace jorvo::testing
