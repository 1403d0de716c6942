// End to end: the 44 shared positions of real games, built move by move on our board, turned
// into the network's inputs and evaluated by our network, against real KataGo's raw figures for
// them (one visit, symmetry 0, Black's point of view).

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "board/position.h"
#include "network/input_features.h"
#include "network/network.h"

namespace jorvo::go_engine {
namespace {

// The directory macro must expand to a string literal, as it is joined to the next literal at
// compile time. The closing slash matters because file names are appended directly.
const std::string kDir = JORVO_SHARED_DATA_DIR "/katago/network/";

// GTP columns skip the letter I, and rows are numbered from the bottom while board indices start
// at the top. Q16 gives column 16 - 1 = 15 and row 19 - 16 = 3, so index 3 * 19 + 15 = 72. The
// vertex must not be empty.
int gtp_point(const std::string& vertex) {
    if (vertex == "pass" || vertex == "PASS") return kPassPoint;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(vertex[0])));
    const int x = letter - 'A' - (letter > 'I' ? 1 : 0);
    return (kSide - std::stoi(vertex.substr(1))) * kSide + x;
}

struct SharedPosition {
    std::string id;
    // The reference figures are Black's, so the test needs to know whose view the network's output
    // takes.
    bool black_to_move = true;
    NetInput input;
    nlohmann::json root_info, policy, ownership;
};

// Reads the two files in step, one query and its response per line. An unknown rule set, an id
// that does not match or an illegal move discards the whole list, so the test stops at its count
// of 44 and does not compare a partial set.
std::vector<SharedPosition> shared_positions() {
    std::ifstream queries(kDir + "raw-queries.jsonl");
    std::ifstream responses(kDir + "raw-responses.jsonl");
    std::vector<SharedPosition> positions;
    std::string query_line, response_line;
    while (std::getline(queries, query_line) && std::getline(responses, response_line)) {
        const auto query = nlohmann::json::parse(query_line);
        const auto response = nlohmann::json::parse(response_line);
        auto rules = parse_rules(query["rules"].get<std::string>());
        if (!rules || query["id"] != response["id"]) return {};
        // The komi of the query replaces the one that comes with the named rules, and must be set
        // before the position is built from them.
        rules->komi = query["komi"].get<float>();
        Position p(*rules);
        for (const auto& move : query["moves"])
            if (!p.play(move[0] == "B" ? Color::Black : Color::White,
                        gtp_point(move[1].get<std::string>())))
                return {};
        SharedPosition s;
        s.id = query["id"].get<std::string>();
        // Taken after the last move, because the network's output is for the side that moves next.
        s.black_to_move = p.to_move() == Color::Black;
        // KataGo's analysis engine shows the network no moves from before the position it is
        // asked about, and keeps a pass from ending the game at that root.
        FeatureOptions options;
        options.conservative_pass_at_root = true;
        options.max_history = 0;
        fill_input_features(p, s.input, options);
        s.root_info = response["rootInfo"];
        s.policy = response["policy"];
        s.ownership = response["ownership"];
        positions.push_back(std::move(s));
    }
    return positions;
}

TEST(SharedPositionsTest, OurNetworkReproducesKataGosRawOutputs) {
    const std::vector<SharedPosition> positions = shared_positions();
    // An empty or shortened list must stop the test here, as the loop below would otherwise pass
    // without comparing anything.
    ASSERT_EQ(positions.size(), 44u) << "shared KataGo positions missing or unreadable in " << kDir;
    const NetworkLoad load = Network::load(kDir + "g170-b6c96-s175395328-d26788732.bin.gz");
    ASSERT_TRUE(load.network) << load.error;

    std::vector<NetInput> inputs;
    // The inputs are copied side by side because the network takes one pointer and a count. The
    // order is kept, so outputs[i] belongs to positions[i].
    for (const auto& s : positions) inputs.push_back(s.input);
    std::vector<NetOutput> outputs(inputs.size());
    ASSERT_TRUE(
        load.network->evaluate(inputs.data(), outputs.data(), static_cast<int>(inputs.size()), 0));

    double worst_winrate = 0, worst_lead = 0, worst_policy = 0, worst_ownership = 0;
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const SharedPosition& s = positions[i];
        const NetOutput& out = outputs[i];
        // Turns lead and ownership to Black's view: with White to move, a lead of -5 becomes +5.
        // The win rate is turned by choosing between win and loss instead.
        const double black = s.black_to_move ? 1.0 : -1.0;
        // KataGo's win rate counts a game without result as half a win.
        const double winrate = (s.black_to_move ? out.win : out.loss) + out.no_result / 2;
        const double winrate_error = std::abs(winrate - s.root_info["rawWinrate"].get<double>());
        const double lead_error = std::abs(black * out.lead - s.root_info["rawLead"].get<double>());
        EXPECT_LE(winrate_error, 0.002) << s.id;
        EXPECT_LE(lead_error, 0.05) << s.id;
        double policy_error = 0, ownership_error = 0;
        // Priors belong to moves, not to a side, so they need no change of sign. Illegal moves are
        // compared as well, so both outputs must mark them with the same value.
        for (int p = 0; p < kPolicySize; ++p)
            policy_error =
                std::max(policy_error, std::abs(out.policy[p] - s.policy[p].get<double>()));
        for (int p = 0; p < kBoardPoints; ++p)
            ownership_error = std::max(
                ownership_error, std::abs(black * out.ownership[p] - s.ownership[p].get<double>()));
        EXPECT_LE(policy_error, 0.002) << s.id;
        EXPECT_LE(ownership_error, 0.01) << s.id;
        // The largest deviations are kept across all positions and printed at the end, which shows
        // how much of each tolerance is used even when the test passes.
        worst_winrate = std::max(worst_winrate, winrate_error);
        worst_lead = std::max(worst_lead, lead_error);
        worst_policy = std::max(worst_policy, policy_error);
        worst_ownership = std::max(worst_ownership, ownership_error);
    }
    std::printf(
        "worst deviations on %zu positions: win rate %.6f, lead %.6f, policy %.6f, ownership "
        "%.6f\n",
        positions.size(), worst_winrate, worst_lead, worst_policy, worst_ownership);
}

}  // namespace
}  // namespace jorvo::go_engine
