#pragma once
// A record's whole game tree as written: every node with every property, variations included,
// so that a record opened here is written back with nothing of it lost. The reader in sgf.h
// picks out one line of play; this keeps the rest.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sgf.h"

namespace jorvo {

struct SgfTree {
    struct Node {
        // Values as written between the brackets, escapes kept, so they go back unchanged.
        std::vector<SgfProperty> properties;
        std::vector<std::size_t> children;  // indices into `nodes`, the main line first
    };
    std::vector<Node> nodes;  // nodes[0] is the root
};

// The first game tree of the text; nothing when the text holds no node. Tolerant like the
// reader: text outside the tree and properties without a value are skipped, a tree left open
// at the end is closed, a value left open at the end is dropped. Never recursive, so a deep
// tree costs no stack.
std::optional<SgfTree> parse_sgf_tree(std::string_view text);

// The tree as SGF text, "(" ... ")" and a line end.
std::string write_sgf_tree(const SgfTree& tree);

// `original` with the main line of `built` (a record this program wrote: a root and one move
// node after another) laid over it. Each built move follows the original node that plays the
// same move from the same place, whose properties stay and take the built node's judgement
// (V, SBKV, SBKS, BM; its comment only where the original has none); from the first move the
// original does not have, the built moves become a new main line there, the original's lines
// staying as variations. The root keeps its own properties (its result too), takes the built
// root's JA, SBKV and SBKS when it has them, and any property it lacks.
SgfTree overlay_main_line(SgfTree original, const SgfTree& built);

}  // namespace jorvo
