/*
 * Builds the throwaway engine folders, log captures and replayed game records that the engine
 * tests run on. A sandbox gets its folders when constructed, an install method then puts the
 * staged engine or the fake one into them, and env() hands those paths to the code under test. Log
 * captures hook a sink into a live channel and unhook it when they end. Game records and plain
 * move lists both go through GoGame, so moves and boards come from its rules.
 */
#include "engine_test_support.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "base/log.h"
#include "core/go_game.h"
#include "core/sgf.h"

namespace jorvo::testing {

namespace fs = std::filesystem;

EngineSandbox::EngineSandbox() {
    static std::atomic<int> counter{0};
    // Process id plus counter keeps sandboxes apart, between test processes and within one:
    // process 4242 gets engine_it_4242_0, then engine_it_4242_1.
    root_ = fs::temp_directory_path() /
            ("engine_it_" + std::to_string(getpid()) + "_" + std::to_string(counter++));
    // Process ids are reused, so a killed run may have left a folder of this name.
    fs::remove_all(root_);
    fs::create_directories(engine_dir());
    fs::create_directories(home_dir());
}

EngineSandbox::~EngineSandbox() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(root_, ec);
}

void EngineSandbox::install_default_engine() {
    const fs::path stage = JORVO_ENGINE_STAGE_DIR;
    fs::copy_file(stage / "katago", engine_dir() / "katago", fs::copy_options::overwrite_existing);
    fs::copy_file(stage / "model.bin", engine_dir() / "model.bin",
                  fs::copy_options::overwrite_existing);
}

void EngineSandbox::install_fake_engine(const std::string& mode,
                                        const std::vector<std::string>& canned) {
    fs::copy_file(FAKE_KATAGO_PATH, engine_dir() / "katago", fs::copy_options::overwrite_existing);
    std::ofstream(engine_dir() / "model.bin") << "fake\n";
    std::ofstream(engine_dir() / "fake_mode") << mode << "\n";
    // Written even when no lines are given, so a second install leaves no old answers behind.
    std::ofstream out(engine_dir() / "canned.jsonl");
    for (const auto& line : canned) out << line << "\n";
}

// Needs an install first: without model.bin the copy throws.
void EngineSandbox::add_human_model() {
    fs::copy_file(engine_dir() / "model.bin", engine_dir() / "human_model.bin",
                  fs::copy_options::overwrite_existing);
}

fs::path shared_network_file() {
    return fs::path(JORVO_SHARED_DATA_DIR) / "katago" / "network" /
           "g170-b6c96-s175395328-d26788732.bin.gz";
}

bool EngineSandbox::install_network() {
    std::error_code ec;
    fs::create_directories(data_dir(), ec);
    // With an error code, a missing source file gives false instead of an exception.
    return fs::copy_file(shared_network_file(), data_dir() / shared_network_file().filename(),
                         fs::copy_options::overwrite_existing, ec);
}

fs::path EngineSandbox::data_dir() const {
    return home_dir() / ".local/share/JorvoGoTest/katago";
}

EngineEnvironment EngineSandbox::env() const {
    // The application name must match the folder in data_dir(): the start-up test expects
    // homeDataDir to be that path.
    return {engine_dir(), home_dir(), "JorvoGoTest", ""};
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> read_lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class LogCapture::Sink final : public spdlog::sinks::base_sink<std::mutex> {
  public:
    std::vector<std::string> messages() {
        // base_sink holds this same mutex while it calls sink_it_, which therefore must not lock
        // it again.
        std::lock_guard lock(mutex_);
        return messages_;
    }

  protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is only a view that ends with the log call, so its text is copied.
        messages_.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}

  private:
    std::vector<std::string> messages_;
};

LogCapture::LogCapture(const std::string& channel)
    : channel_(channel), sink_(std::make_shared<Sink>()) {
    // spdlog does not guard this list, so create and destroy a capture while no other thread logs
    // to the channel.
    logging::channel(channel_)->sinks().push_back(sink_);
}

LogCapture::~LogCapture() {
    auto& sinks = logging::channel(channel_)->sinks();
    // Matches by pointer, so other captures on the channel stay.
    sinks.erase(std::remove(sinks.begin(), sinks.end(), sink_), sinks.end());
}

std::vector<std::string> LogCapture::messages() const {
    return sink_->messages();
}

bool LogCapture::contains(const std::string& text) const {
    for (const auto& m : messages()) {
        if (m.find(text) != std::string::npos) return true;
    }
    return false;
}

GameRecord load_shared_game(const std::string& name) {
    auto loaded = load_sgf(fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real" / name);
    if (!loaded) throw std::runtime_error("cannot load " + name + ": " + loaded.error);
    GameRecord game;
    // Replayed as the client replays a record; "tt" is a pass in these older files, and the
    // game ends with two passes (variations after them are not part of it).
    GoGame replay;
    for (const auto& record : loaded.record->moves) {
        if (replay.game_over) break;
        // Set from the record each time, since a record need not alternate colours, as with
        // handicap stones.
        replay.current_player = record.player;
        if (record.action == MoveAction::Pass || !on_board(record.x, record.y)) {
            replay.pass_turn();
        } else {
            replay.place_stone(record.x, record.y);
        }
    }
    game.moves = replay.move_history;
    // Without KM the default komi of 7.5 stays; text that is no number makes stod throw.
    if (auto it = loaded.record->metadata.find("KM"); it != loaded.record->metadata.end()) {
        game.komi = std::stod(it->second);
    }
    if (auto it = loaded.record->metadata.find("RE"); it != loaded.record->metadata.end()) {
        game.result = it->second;
    }
    return game;
}

// Unlike load_shared_game, this does not stop at game_over, and actions other than a move or a
// pass are skipped.
Grid board_after(const MoveHistory& moves) {
    GoGame game;
    for (const auto& record : moves) {
        game.current_player = record.player;
        if (record.action == MoveAction::Move) {
            game.place_stone(record.x, record.y);
        } else if (record.action == MoveAction::Pass) {
            game.pass_turn();
        }
    }
    return game.board();
}

}  // namespace jorvo::testing
