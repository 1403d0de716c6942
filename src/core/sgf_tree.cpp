/*
 * Reads a game tree into one flat vector of nodes, writes it back as text, and lays a freshly
 * built main line over an existing tree. Nodes refer to their children by index, so links survive
 * the vector growing, while references into it do not. Values stay in their raw escaped form from
 * reading to writing, so nothing here escapes or unescapes them. Reading and writing keep explicit
 * stacks of open branches in place of recursion.
 */
#include "core/sgf_tree.h"

#include <algorithm>
#include <utility>

namespace jorvo {

namespace {

// Stands for "no node yet": the parent of the outermost tree, before its root is read.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Reads "[...]" at `at`; the value's raw text, or nothing when it is left open.
std::optional<std::string_view> read_value(std::string_view text, std::size_t& at) {
    // `at` must be on the "["; on success it ends just past the "]".
    const std::size_t start = ++at;
    while (at < text.size() && text[at] != ']') {
        // A backslash takes the next character with it, so "\]" does not close the value. With a
        // backslash as the last character `at` ends one past the size, which is why the test below
        // uses >=.
        at += text[at] == '\\' ? 2 : 1;
    }
    if (at >= text.size()) return std::nullopt;
    return text.substr(start, at++ - start);
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

SgfProperty* find_property(SgfTree::Node& node, std::string_view name) {
    for (SgfProperty& property : node.properties) {
        if (property.name == name) return &property;
    }
    return nullptr;
}

void set_property(SgfTree::Node& node, const SgfProperty& property) {
    if (SgfProperty* existing = find_property(node, property.name)) {
        // Replacing the values in place keeps the property's position in the node.
        existing->values = property.values;
    } else {
        node.properties.push_back(property);
    }
}

// The move a node plays ("B" or "W" and its point; both ways of writing a pass are one).
std::optional<std::pair<std::string, std::string>> move_of(const SgfTree::Node& node) {
    for (const SgfProperty& property : node.properties) {
        if ((property.name == "B" || property.name == "W") && !property.values.empty()) {
            std::string point = property.values.front();
            // B[tt] and B[] both come out as an empty point, so they compare equal in
            // overlay_main_line.
            if (point == "tt") point.clear();
            return std::pair{property.name, point};
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<SgfTree> parse_sgf_tree(std::string_view text) {
    SgfTree tree;
    std::vector<std::size_t> open_trees;  // the node each open "(" hangs under
    std::size_t current = kNone;
    bool started = false;
    std::size_t at = 0;
    while (at < text.size()) {
        const char c = text[at];
        if (c == '(') {
            if (started && open_trees.empty()) break;  // a second game of a collection
            started = true;
            open_trees.push_back(current);
            ++at;
        } else if (c == ')') {
            if (open_trees.empty()) {
                ++at;
                continue;
            }
            // Goes back to the node the branch hangs under. In "(;GM[1](;B[aa])(;B[bb]))" both
            // inner trees push node 0, so after node 1 closes, node 2 also becomes a child of node
            // 0.
            current = open_trees.back();
            open_trees.pop_back();
            ++at;
            if (open_trees.empty()) break;
        } else if (c == ';' && started) {
            // The new node's index, taken before the vector grows.
            const std::size_t node = tree.nodes.size();
            if (current == kNone && node > 0) {
                // A second root in one tree: it joins the first as a variation would not; its
                // nodes follow the root's main line instead of being lost.
                current = 0;
                while (!tree.nodes[current].children.empty()) {
                    current = tree.nodes[current].children.front();
                }
            }
            tree.nodes.emplace_back();
            if (current != kNone) tree.nodes[current].children.push_back(node);
            current = node;
            ++at;
        } else if (is_letter(c) && current != kNone) {
            const std::size_t start = at;
            while (at < text.size() && is_letter(text[at])) ++at;
            SgfProperty property{std::string(text.substr(start, at - start)), {}};
            while (true) {
                while (at < text.size() && is_space(text[at])) ++at;
                if (at >= text.size() || text[at] != '[') break;
                const std::optional<std::string_view> value = read_value(text, at);
                // read_value has then reached the end of the text, so the outer loop ends too;
                // values already read for this property are kept.
                if (!value) break;
                property.values.emplace_back(*value);
            }
            if (!property.values.empty()) tree.nodes[current].properties.push_back(property);
        } else if (c == '[') {
            // The value is skipped as a whole, so a "(" or ";" inside it is not taken for
            // structure.
            if (!read_value(text, at)) break;  // a value with no property name
        } else {
            ++at;
        }
    }
    if (tree.nodes.empty()) return std::nullopt;
    return tree;
}

std::string write_sgf_tree(const SgfTree& tree) {
    std::string out = "(";
    if (tree.nodes.empty()) return out + ")\n";
    const auto write_node = [&](const SgfTree::Node& node) {
        out += ';';
        for (const SgfProperty& property : node.properties) {
            out += property.name;
            for (const std::string& value : property.values) {
                out += '[';
                out += value;
                out += ']';
            }
        }
    };
    // Forks whose branches are still being written: the node and its next branch.
    std::vector<std::pair<std::size_t, std::size_t>> forks;
    // The inner loop writes a run of single children without parentheses; a fork gives each branch
    // its own pair. A root with leaves B[aa] and B[bb] gives "(;GM[1](;B[aa])(;B[bb]))". The
    // children must form a real tree, since a cycle would never end.
    std::size_t node = 0;
    while (true) {
        while (true) {
            write_node(tree.nodes[node]);
            if (tree.nodes[node].children.size() != 1) break;
            node = tree.nodes[node].children.front();
        }
        if (tree.nodes[node].children.size() > 1) forks.emplace_back(node, 0);
        bool next = false;
        while (!forks.empty()) {
            auto& [fork, branch] = forks.back();
            // Closes the branch just finished. When an inner fork runs out and is popped, the next
            // pass closes the outer branch that held it.
            if (branch > 0) out += ')';
            if (branch < tree.nodes[fork].children.size()) {
                out += '(';
                node = tree.nodes[fork].children[branch++];
                next = true;
                break;
            }
            forks.pop_back();
        }
        if (!next) break;
    }
    out += ")\n";
    return out;
}

SgfTree overlay_main_line(SgfTree original, const SgfTree& built) {
    if (original.nodes.empty()) return built;
    if (built.nodes.empty()) return original;
    // This reference is valid only while original.nodes does not grow; nodes are first added after
    // the matching below.
    SgfTree::Node& root = original.nodes[0];
    for (const SgfProperty& property : built.nodes[0].properties) {
        // The set-up stones are the record's own, wherever it put them.
        if (property.name == "AB" || property.name == "AW" || property.name == "AE") continue;
        const bool owned = property.name == "JA" || property.name == SGF_WIN_RATE_NAME ||
                           property.name == SGF_SCORE_LEAD_NAME;
        if (owned || !find_property(root, property.name)) set_property(root, property);
    }

    // `at` walks the original and `from` the built line; after each match both stand on the same
    // move.
    std::size_t at = 0;
    std::size_t from = 0;
    while (!built.nodes[from].children.empty()) {
        const std::size_t next_built = built.nodes[from].children.front();
        const SgfTree::Node& move_node = built.nodes[next_built];
        const auto move = move_of(move_node);
        const auto plays_it = [&](std::size_t child) {
            return move && move_of(original.nodes[child]) == move;
        };
        // Nodes without a move (set-up stones or a comment before the first move) are
        // stepped through along their main line.
        while (true) {
            // Stops at a leaf, at a child playing the wanted move, or when the main line continues
            // with a different move, so no move of the original is stepped over unmatched.
            const auto& children = original.nodes[at].children;
            if (children.empty() || std::any_of(children.begin(), children.end(), plays_it) ||
                move_of(original.nodes[children.front()])) {
                break;
            }
            at = children.front();
        }
        const auto& children = original.nodes[at].children;
        const auto same = std::find_if(children.begin(), children.end(), plays_it);
        // Leaves `at` and `from` on the last shared node, where the loop below takes over.
        if (same == children.end()) break;
        at = *same;
        SgfTree::Node& kept = original.nodes[at];
        for (const SgfProperty& property : move_node.properties) {
            const bool judgement = property.name == "V" || property.name == "BM" ||
                                   property.name == SGF_WIN_RATE_NAME ||
                                   property.name == SGF_SCORE_LEAD_NAME;
            if (judgement || (property.name == "C" && !find_property(kept, "C"))) {
                set_property(kept, property);
            }
        }
        from = next_built;
    }
    // The rest of the built line, a new main line from the last node both share.
    std::size_t attach = at;
    // Only the first added node goes in front of existing children; the others hang under nodes
    // just made. With B[aa] W[bb] as the original and B[aa] W[cc] B[dd] built, W[cc] becomes the
    // first child of B[aa], W[bb] the second, and B[dd] follows W[cc].
    bool first = true;
    while (!built.nodes[from].children.empty()) {
        from = built.nodes[from].children.front();
        const std::size_t added = original.nodes.size();
        original.nodes.push_back({built.nodes[from].properties, {}});
        // Taken after the push_back, which may move all nodes and would leave an earlier reference
        // dangling.
        auto& children = original.nodes[attach].children;
        if (first) {
            children.insert(children.begin(), added);
        } else {
            children.push_back(added);
        }
        first = false;
        attach = added;
    }
    return original;
}

}  // namespace jorvo
