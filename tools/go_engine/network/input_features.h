#pragma once
// The network's inputs for a position, as KataGo's input version 7 defines them, seen from the
// side to move: 22 planes (the board, stones, liberties, ko bans, the last five moves, ladders
// now and in the two previous positions, pass-alive area) and 19 global values (the last moves'
// passes, komi, the rules, whether a pass would end the game, the komi's parity), and the legal
// moves.

#include "board/position.h"
#include "network/net_io.h"

namespace jorvo::go_engine {

struct FeatureOptions {
    // The position is the root of a search that will not let a pass end the game unless the
    // game is really won (KataGo's engines do this at the root): when a pass would end it, the
    // network sees no history and no "a pass ends the game".
    bool conservative_pass_at_root = false;
    // When a pass would end the game and the count would not be a win for the side to move,
    // hide the history as well, so that the network does not take that pass for a good one.
    bool passing_hacks = true;
    // The most past moves shown (KataGo's maxHistory). KataGo's analysis engine shows none at the
    // root of a query (ignorePreRootHistory) and, below it, only the moves since the root.
    int max_history = 5;
};

void fill_input_features(const Position& position, NetInput& input,
                         const FeatureOptions& options = {});

}  // namespace jorvo::go_engine
