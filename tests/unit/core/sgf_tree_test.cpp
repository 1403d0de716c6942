// The whole game tree of a record, and files written whole.

#include "core/sgf_tree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/atomic_file.h"
#include "core/sgf.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

// Binary mode avoids newline translation, so the comparisons below see exactly the bytes that were
// written.
std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The properties of the node reached by following `branches` (a child index per step).
const std::vector<SgfProperty>& at(const SgfTree& tree, std::vector<std::size_t> branches) {
    // Node 0 is the root, so an empty path returns the root's properties. In kRecord, {0, 0, 1}
    // goes from the root to B[pd], W[dp] and then the second child, B[dd]. A branch that does not
    // exist makes at() throw, which fails the test.
    std::size_t node = 0;
    for (std::size_t branch : branches) node = tree.nodes.at(node).children.at(branch);
    return tree.nodes[node].properties;
}

// Returns the first value only, so TR[aa][bb] gives "aa". "(none)" marks an absent property and
// stays distinct from the "" of a property without values.
std::string value(const std::vector<SgfProperty>& properties, std::string_view name) {
    for (const SgfProperty& property : properties) {
        if (property.name == name) return property.values.empty() ? "" : property.values[0];
    }
    return "(none)";
}

// The escaped bracket must not end the comment value. The text already has the writer's layout,
// with no spaces and parentheses only around real branches, because the round trip below compares
// it byte for byte.
constexpr std::string_view kRecord =
    "(;GM[1]FF[4]SZ[19]KM[6.5]RE[B+3.5]XZ[kept]C[about \\] the game]"
    ";B[pd]C[first]TR[aa][bb];W[dp]"
    "(;B[pp]C[main line])(;B[dd]C[a variation];W[cc]))";

TEST(SgfTree, ReadsAndWritesEveryNodeAndProperty) {
    const std::optional<SgfTree> tree = parse_sgf_tree(kRecord);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->nodes.size(), 6u);
    EXPECT_EQ(value(at(*tree, {}), "C"), "about \\] the game");  // escapes kept as written
    EXPECT_EQ(at(*tree, {0})[1], (SgfProperty{"C", {"first"}}));
    EXPECT_EQ(at(*tree, {0})[2], (SgfProperty{"TR", {"aa", "bb"}}));
    EXPECT_EQ(value(at(*tree, {0, 0, 1}), "C"), "a variation");
    EXPECT_EQ(value(at(*tree, {0, 0, 1, 0}), "W"), "cc");
    EXPECT_EQ(write_sgf_tree(*tree), std::string(kRecord) + "\n");

    // Tolerance: text around the tree, a tree left open, a second game of a collection.
    const std::optional<SgfTree> rough = parse_sgf_tree("junk (;B[aa] ;W[bb] (;B[cc]");
    ASSERT_TRUE(rough);
    // The bracketed B[cc] is an only child, so it comes back in line without parentheses of its
    // own.
    EXPECT_EQ(write_sgf_tree(*rough), "(;B[aa];W[bb];B[cc])\n");
    EXPECT_EQ(parse_sgf_tree("(;B[aa])(;W[bb])")->nodes.size(), 1u);
    EXPECT_FALSE(parse_sgf_tree("no record here"));
    EXPECT_FALSE(parse_sgf_tree(""));
}

TEST(SgfTree, DeepTreesCostNoStack) {
    std::string text = "(";
    // Each step nests one level deeper, so the 200000 nodes form a single chain, and code
    // recursing once per level could exhaust the call stack. The last "(" holds no node and adds
    // nothing to the count.
    for (int i = 0; i < 200000; ++i) text += ";B[aa](";
    const std::optional<SgfTree> tree = parse_sgf_tree(text);
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->nodes.size(), 200000u);
    EXPECT_FALSE(write_sgf_tree(*tree).empty());
}

TEST(SgfTree, OverlayKeepsTheRecordAndAddsTheJudgement) {
    const SgfTree original = *parse_sgf_tree(kRecord);
    const SgfRecord record = _parse_sgf_text(kRecord);
    GameAnalysis analysis;
    // One judgement per position, counting the one before the first move: B[pd], W[dp], B[pp] need
    // four. They run 55, 54, 53, 52, so a value on the wrong node would show.
    analysis.positions.resize(record.moves.size() + 1);
    for (std::size_t i = 0; i < analysis.positions.size(); ++i) {
        analysis.positions[i] = PositionJudgement{55.0 - static_cast<double>(i), 2.5};
    }
    SgfGameInfo info;
    // Conflicts with the record's B+3.5, which lets the RE check below tell whose property wins.
    info.result = "W+R";
    info.analysis = analysis;

    // The same main line: every node stays where it was, with the judgement on it.
    const SgfTree same =
        overlay_main_line(original, *parse_sgf_tree(build_sgf(record.moves, info)));
    ASSERT_EQ(same.nodes.size(), original.nodes.size());
    EXPECT_EQ(value(at(same, {}), "RE"), "B+3.5");
    EXPECT_EQ(value(at(same, {}), "XZ"), "kept");
    EXPECT_EQ(value(at(same, {}), "KM"), "6.5");
    // The record has no JA, so this one must come from the overlaid tree.
    EXPECT_NE(value(at(same, {}), "JA"), "(none)");
    EXPECT_EQ(value(at(same, {0}), "C"), "first");
    EXPECT_EQ(value(at(same, {0}), "TR"), "aa");
    // This is positions[1], the judgement after the first move: 55.0 - 1 = 54.
    EXPECT_EQ(value(at(same, {0}), "SBKV"), "54");
    EXPECT_EQ(value(at(same, {0, 0, 0}), "C"), "main line");
    EXPECT_EQ(value(at(same, {0, 0, 1}), "C"), "a variation");
    EXPECT_EQ(value(at(same, {0, 0, 1}), "SBKV"), "(none)");

    // Moves played on from the second one: a new main line there, the old one a variation.
    MoveHistory other(record.moves.begin(), record.moves.begin() + 2);
    other.push_back(MoveRecord::move(BLACK, 16, 16));
    other.push_back(MoveRecord::move(WHITE, 2, 2));
    // The analysis covers the four positions of the three-move line, not the five of this
    // four-move one.
    info.analysis.reset();
    const SgfTree grown = overlay_main_line(original, *parse_sgf_tree(build_sgf(other, info)));
    // B[pd] and W[dp] match existing nodes, so only the last two moves add any. The W[cc] under
    // B[dd] is not reused, as it has a different parent.
    EXPECT_EQ(grown.nodes.size(), original.nodes.size() + 2);
    // Coordinate 16 counted from a = 0 is q. The new move becomes child 0, which shifts B[pp] to 1
    // and B[dd] to 2.
    EXPECT_EQ(value(at(grown, {0, 0, 0}), "B"), "qq");
    EXPECT_EQ(value(at(grown, {0, 0, 0, 0}), "W"), "cc");
    EXPECT_EQ(value(at(grown, {0, 0, 1}), "C"), "main line");
    EXPECT_EQ(value(at(grown, {0, 0, 2}), "C"), "a variation");
    EXPECT_EQ(_parse_sgf_text(write_sgf_tree(grown)).moves, other);
}

class FileFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // folders.
        folder = fs::temp_directory_path() / ("jorvo_atomic_" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    std::size_t entries() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), {}));
    }
    fs::path folder;
};

TEST_F(FileFolder, FilesAreWrittenWholeAndNothingIsLeftBeside) {
    const fs::path file = folder / "game.sgf";
    ASSERT_TRUE(write_file_atomically(file, "first"));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(write_file_atomically(file, "second"));
    EXPECT_EQ(read_bytes(file), "second");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the replaced file's permissions were lost";

    // Not replacing: an existing name is refused and left as it was.
    const FileWriteResult refused = write_file_atomically(file, "third", false);
    EXPECT_FALSE(refused);
    // The flag separates a refused existing name from other failures.
    EXPECT_TRUE(refused.existed);
    EXPECT_EQ(read_bytes(file), "second");
    ASSERT_TRUE(write_file_atomically(folder / "new.sgf", "fresh", false));
    EXPECT_EQ(read_bytes(folder / "new.sgf"), "fresh");

    // A target that cannot be replaced (a folder) fails and leaves no temporary file.
    fs::create_directory(folder / "taken");
    const FileWriteResult failed = write_file_atomically(folder / "taken", "x");
    EXPECT_FALSE(failed);
    EXPECT_FALSE(failed.error.empty());
    // The three are game.sgf, new.sgf and taken; a leftover temporary file would be a fourth.
    EXPECT_EQ(entries(), 3u);
}

}  // namespace
}  // namespace jorvo
