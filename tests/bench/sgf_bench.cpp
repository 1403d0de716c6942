// Speed of the SGF reader over the shared game records and of writing a long record.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/sgf.h"

namespace {

namespace fs = std::filesystem;

// Reads the files in binary so that the parser gets their exact bytes, whatever their encoding or
// line ends.
std::vector<std::string> load_shared_records() {
    std::vector<std::string> texts;
    const fs::path root = fs::path(JORVO_SHARED_DATA_DIR) / "sgf";
    for (const char* folder : {"real", "awkward"}) {
        std::error_code error;
        // With the error code, a folder that cannot be opened yields no entries instead of
        // throwing, and the other folder is still read.
        for (const auto& entry : fs::directory_iterator(root / folder, error)) {
            if (entry.path().extension() != ".sgf") continue;
            std::ifstream in(entry.path(), std::ios::binary);
            texts.emplace_back(std::istreambuf_iterator<char>(in),
                               std::istreambuf_iterator<char>());
        }
    }
    return texts;
}

const std::vector<std::string>& shared_records() {
    // Loaded on first use and kept, so file reading happens once and outside the timed loop.
    static const std::vector<std::string> texts = load_shared_records();
    return texts;
}

void BM_SgfParseSharedRecords(benchmark::State& state) {
    const auto& texts = shared_records();
    if (texts.empty()) {
        state.SkipWithError("shared game records not found");
        return;
    }
    std::int64_t bytes = 0;
    std::int64_t moves = 0;
    for (auto _ : state) {
        for (const std::string& text : texts) {
            const jorvo::SgfRecord record = jorvo::_parse_sgf_text(text);
            moves += static_cast<std::int64_t>(record.moves.size());
            bytes += static_cast<std::int64_t>(text.size());
            benchmark::DoNotOptimize(record);
        }
    }
    // Bytes and moves are totals over all iterations, which the library divides by elapsed time;
    // the file count is a plain number.
    state.SetBytesProcessed(bytes);
    state.counters["files"] = static_cast<double>(texts.size());
    state.counters["moves/s"] =
        benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SgfParseSharedRecords)->Unit(benchmark::kMillisecond);

// A long comment is the reader's worst common case: one value scanned for its closing bracket.
void BM_SgfParseLargeComment(benchmark::State& state) {
    // Each line is 43 bytes, so the comment comes to about 8.6 MB. Its escaped brackets must not
    // end the value; only the bare one appended after the loop does.
    std::string text = "(;GM[1]FF[4]C[";
    for (int i = 0; i < 200000; ++i) text += "a long line of commentary, with \\] escapes\n";
    text += "];B[pd];W[dp])";
    for (auto _ : state) benchmark::DoNotOptimize(jorvo::_parse_sgf_text(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_SgfParseLargeComment)->Unit(benchmark::kMillisecond);

// Passes fall on i = 49, 99 and so on up to 299, giving 6 passes, all White's, and 294 stones.
jorvo::MoveHistory record_of_300_moves() {
    jorvo::MoveHistory history;
    for (int i = 0; i < 300; ++i) {
        const int player = i % 2 == 0 ? jorvo::BLACK : jorvo::WHITE;
        if (i % 50 == 49) {
            history.push_back(jorvo::MoveRecord::pass(player));
        } else {
            // Coordinates repeat every 19 moves: i = 1 and i = 20 both give (7, 11). The record is
            // therefore material for the writer and not a playable game.
            history.push_back(jorvo::MoveRecord::move(player, (i * 7) % 19, (i * 11) % 19));
        }
    }
    return history;
}

// The history is built before the loop, so only writing it out is timed.
void BM_SgfBuild300(benchmark::State& state) {
    const jorvo::MoveHistory history = record_of_300_moves();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            jorvo::build_sgf(history, "黒番", "白番", "3段", "2段", 19, 6.5, "白3目半勝ち"));
    }
}
BENCHMARK(BM_SgfBuild300)->Unit(benchmark::kMicrosecond);

}  // namespace
