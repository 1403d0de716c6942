// Replays every shared game record through GoGame and through GNU Go, a rules implementation
// written elsewhere, and requires both to accept and refuse the same moves and to end in the
// same position with the same capture counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "core/go_game.h"
#include "core/gtp_vertex.h"
#include "core/sgf.h"
#include "gtp_process.h"
#include "setup_stones.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;
using testing::GtpProcess;

// The test skips itself when nothing exists at this path, so a machine without the engine reports
// a skip, not a failure.
const char* const kGnuGo = "/usr/games/gnugo";

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Collects the .sgf files from the two shared folders, without descending into subfolders. A
// folder that is missing is passed over, so an empty result means there is nothing to replay and
// the caller skips the test.
std::vector<fs::path> shared_records() {
    std::vector<fs::path> files;
    for (const char* folder : {"sgf/real", "sgf/awkward"}) {
        const fs::path dir = fs::path(JORVO_SHARED_DATA_DIR) / folder;
        if (!fs::is_directory(dir)) continue;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() == ".sgf") files.push_back(entry.path());
        }
    }
    // directory_iterator gives no fixed order; sorting keeps the replay order and the failure list
    // the same from one run to the next.
    std::sort(files.begin(), files.end());
    return files;
}

std::string colour_word(int player) {
    return player == BLACK ? "black" : "white";
}

// The answer to list_stones is a list of vertices split by blanks. Each one is converted to the x
// and y that GoGame uses, so the result can be compared directly with the overload below. An empty
// answer gives an empty list.
std::vector<Point> stones_of(GtpProcess& gnugo, int color) {
    std::vector<Point> points;
    std::istringstream words(gnugo.send("list_stones " + colour_word(color)).text);
    std::string vertex;
    while (words >> vertex) {
        const GtpVertex v = gtp_vertex_to_coords(vertex);
        points.push_back({v.x, v.y});
    }
    return points;
}

std::vector<Point> stones_of(const GoGame& game, int color) {
    std::vector<Point> points;
    for (int y = 0; y < BOARD_SIZE; ++y) {
        for (int x = 0; x < BOARD_SIZE; ++x) {
            if (game.at(x, y) == color) points.push_back({x, y});
        }
    }
    return points;
}

// Orders by row, then by column, so that (3,1) comes before (0,2). The engine lists stones in an
// order of its own, and the vector comparison in compare_game looks at order as well as content.
// The parameter is a copy, so the caller's list stays as it was.
std::vector<Point> sorted(std::vector<Point> points) {
    std::sort(points.begin(), points.end(),
              [](const Point& a, const Point& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    return points;
}

// Replays one record on both sides; returns a description of the first disagreement, or an
// empty text when they agree throughout.
std::string compare_game(GtpProcess& gnugo, const fs::path& file, const SgfRecord& record,
                         const testing::SetupScan& setup, std::size_t& moves_played) {
    // One engine process serves all records, so its board and capture counts must be reset here;
    // the GoGame below starts fresh with each call.
    gnugo.send("clear_board");
    GoGame game;
    for (const auto& stone : setup.stones) {
        // A setup stone that GoGame turns down is not sent to GNU Go either, so both sides start
        // the moves from the same stones.
        if (!game.place_setup_stone(stone.point.x, stone.point.y, stone.color)) continue;
        gnugo.send("play " + colour_word(stone.color) + " " +
                   coords_to_gtp_vertex(stone.point.x, stone.point.y));
    }
    for (std::size_t i = 0; i < record.moves.size(); ++i) {
        const MoveRecord& move = record.moves[i];
        // The player comes from the record, not from alternation, so handicap games and two moves
        // in a row by one colour replay as written.
        game.current_player = move.player;
        if (move.action == MoveAction::Pass) {
            // A pass goes to both sides but is not compared and not counted in moves_played. It
            // still advances i, so the move number in a failure message counts passes too.
            game.pass_turn();
            gnugo.send("play " + colour_word(move.player) + " pass");
            continue;
        }
        ++moves_played;
        const bool ours = game.place_stone(move.x, move.y).ok;
        // Off-board points ("tt" in old records) have no GTP form; GoGame refuses them.
        const bool theirs =
            on_board(move.x, move.y) && gnugo
                                            .send("play " + colour_word(move.player) + " " +
                                                  coords_to_gtp_vertex(move.x, move.y))
                                            .ok;
        // A move refused by both sides is no disagreement, and the replay goes on with the next
        // one. When just one side accepts, the positions have parted and later comparisons would
        // mean nothing, so the record ends here.
        if (ours != theirs) {
            std::ostringstream why;
            why << file.filename().string() << ": move " << (i + 1) << " ("
                << (move.player == BLACK ? "B" : "W") << " "
                << (on_board(move.x, move.y) ? coords_to_gtp_vertex(move.x, move.y) : "off-board")
                << ") accepted by " << (ours ? "GoGame" : "GNU Go") << " only";
            return why.str();
        }
    }
    // Matching answers to each move do not prove matching boards, since a capture could remove
    // different stones; the final stones are therefore compared colour by colour.
    for (int color : {BLACK, WHITE}) {
        if (sorted(stones_of(gnugo, color)) != sorted(stones_of(game, color))) {
            return file.filename().string() + ": final " + colour_word(color) + " stones differ";
        }
    }
    // The leading "0" lets an empty answer parse as 0, where std::stoi would throw; a real count
    // is unchanged, as "07" still gives 7.
    const int gnugo_black = std::stoi("0" + gnugo.send("captures black").text);
    const int gnugo_white = std::stoi("0" + gnugo.send("captures white").text);
    if (gnugo_black != game.captured_black || gnugo_white != game.captured_white) {
        std::ostringstream why;
        why << file.filename().string() << ": captures B " << game.captured_black << "/"
            << gnugo_black << " W " << game.captured_white << "/" << gnugo_white;
        return why.str();
    }
    return {};
}

TEST(GnuGoOracle, EverySharedRecordEndsInTheSamePosition) {
    const auto files = shared_records();
    if (files.empty()) GTEST_SKIP() << "no shared records under " << JORVO_SHARED_DATA_DIR;
    if (!fs::exists(kGnuGo)) GTEST_SKIP() << kGnuGo << " is not installed";

    // The oracle never asks the engine to choose a move, so the lowest level costs nothing: only
    // its rules are used.
    GtpProcess gnugo({kGnuGo, "--mode", "gtp", "--level", "0"});
    ASSERT_TRUE(gnugo.running());
    // The size is set once for the whole run, because clear_board in compare_game keeps it. This
    // is why records of other sizes are left out below.
    ASSERT_TRUE(gnugo.send("boardsize 19").ok);

    std::vector<std::string> disagreements;
    std::size_t compared = 0, moves = 0, other_sizes = 0, late_setup = 0, with_setup = 0;
    for (const fs::path& file : files) {
        const std::string text = read_bytes(file);
        const SgfRecord record = _parse_sgf_text(text);
        const auto size = record.metadata.find("SZ");
        // A record without SZ counts as 19x19, which is the default size for Go in SGF.
        if (size != record.metadata.end() && size->second != "19") {
            ++other_sizes;
            continue;
        }
        const auto setup = testing::scan_setup_stones(text);
        if (setup.after_first_move) {
            ++late_setup;  // setup inside the game cannot be replayed as a move list
            continue;
        }
        with_setup += setup.stones.empty() ? 0 : 1;
        ++compared;
        std::string why = compare_game(gnugo, file, record, setup, moves);
        // Disagreements are gathered and reported at the end, so one bad record does not hide
        // those after it.
        if (!why.empty()) disagreements.push_back(std::move(why));
    }
    std::cout << "compared " << compared << " records (" << with_setup << " with setup stones), "
              << moves << " moves; left out " << other_sizes << " not on 19x19 and " << late_setup
              << " with setup stones after the first move\n";
    // Guards against a run that passes because nearly all records were left out: at least 401 must
    // really have been compared.
    ASSERT_GT(compared, 400u);
    for (const auto& d : disagreements) ADD_FAILURE() << d;
}

}  // namespace
}  // namespace jorvo
