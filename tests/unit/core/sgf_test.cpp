/*
 * Checks the SGF writer, the reader, the file functions around them and the tree functions, mostly
 * by building a record, parsing it and comparing the two. Writer tests can compare whole records
 * because dated() replaces the current date with a fixed word. Reader tests pass literal text to
 * _parse_sgf_text, from odd one-liners to values of several megabytes, and file tests work in a
 * TempDir that removes itself. The SharedRecords fixture loads the manifests before each of its
 * tests, which then run over the shared files with the manifest's counts as expected results.
 */
#include "core/sgf.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/go_game.h"
#include "core/replay.h"
#include "core/sgf_tree.h"

namespace jorvo {
namespace {

namespace fs = std::filesystem;

using Meta = std::map<std::string, std::string>;

// Local time, as in the writer's DT. strftime returns the length without the closing NUL, 10 for a
// date such as 2024-01-02, and that becomes the length of the string.
std::string local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::array<char, 16> text{};
    return std::string(text.data(), std::strftime(text.data(), text.size(), "%Y-%m-%d", &local));
}

// build_sgf's text with the date replaced by "TODAY", so that tests can compare whole records.
// The date is taken before and after building, which covers a run across midnight.
std::string without_date(const std::string& record, const std::string& before,
                         const std::string& after) {
    // If neither date is found, the record comes back unchanged, so the comparison in the test
    // fails and shows the date that was written.
    for (const std::string& date : {before, after}) {
        const std::string field = "DT[" + date + "]";
        if (const auto at = record.find(field); at != std::string::npos) {
            return record.substr(0, at) + "DT[TODAY]" + record.substr(at + field.size());
        }
    }
    return record;
}

// Takes a callable and not a finished string, so that the build runs between the two readings of
// the clock. The named variables fix that order; the arguments of a single call could be evaluated
// in another one.
template <typename Build>
std::string dated(Build build) {
    const std::string before = local_date();
    const std::string record = build();
    return without_date(record, before, local_date());
}

// A literal with its embedded NUL bytes.
template <std::size_t N>
std::string bytes(const char (&literal)[N]) {
    // N counts the NUL that ends the literal, hence N - 1. The length has to be passed, since a
    // string made from the pointer alone would stop at the first embedded NUL.
    return std::string(literal, N - 1);
}

std::string read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_bytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A folder for one test, deleted with its contents at the end of the scope, also when a failed
// ASSERT returns early. The process id keeps test programs that run side by side apart, the
// counter several folders of one process.
class TempDir {
  public:
    TempDir() {
        path_ = fs::temp_directory_path() /
                ("jorvo_sgf_test_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
        fs::create_directories(path_);
    }
    ~TempDir() {
        // With an error code remove_all does not throw when deleting fails; an exception leaving a
        // destructor would end the program.
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

  private:
    static inline int counter_ = 0;
    fs::path path_;
};

const MoveRecord B(int x, int y) {
    return MoveRecord::move(BLACK, x, y);
}
const MoveRecord W(int x, int y) {
    return MoveRecord::move(WHITE, x, y);
}

// ---------------------------------------------------------------------------------------------
// Writing

TEST(SgfWriter, EmptyRecordHasOnlyTheFixedHeader) {
    EXPECT_EQ(dated([] { return build_sgf({}); }),
              "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[7.5]DT[TODAY])\n");
}

TEST(SgfWriter, WritesHeaderInFixedOrderAndOneNodePerMove) {
    const MoveHistory history = {B(3, 2), MoveRecord::pass(WHITE)};
    // Empty ranks and an empty result leave no property behind, not even BR[]. Point (3, 2)
    // becomes "dc", column first, and the pass an empty value.
    EXPECT_EQ(dated([&] { return build_sgf(history, "a", "b", "", "", 19, 6.5); }),
              "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[6.5]PB[a]PW[b]DT[TODAY];B[dc];W[])\n");

    // Filled by position: names, ranks, size, komi, result, then the fields left empty. A field
    // added or moved in SgfGameInfo has to be matched here.
    const SgfGameInfo all{"黒番",        "白番", "3段",        "2級", 19, 0.5,
                          "白3目半勝ち", {},     std::nullopt, {},    {}};
    EXPECT_EQ(dated([&] {
                  return build_sgf({B(0, 0), W(18, 18), B(3, 15)}, all);
              }),
              "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[0.5]PB[黒番]PW[白番]BR[3段]WR[2級]RE[白3目半勝ち]"
              "DT[TODAY];B[aa];W[ss];B[dp])\n");
}

TEST(SgfWriter, TodayIsWrittenAsLocalDate) {
    const std::string before = local_date();
    const std::string record = build_sgf({});
    const std::string after = local_date();
    EXPECT_TRUE(record.find("DT[" + before + "]") != std::string::npos ||
                record.find("DT[" + after + "]") != std::string::npos)
        << record;
}

TEST(SgfWriter, KomiIsShortestRoundTripDecimal) {
    // The text has the fewest digits that read back as the same double: 0.1 stays "0.1", but 0.1 +
    // 0.2 is a different double and needs 17 digits. Whole numbers keep one decimal, and negative
    // zero keeps its sign.
    const std::vector<std::pair<double, std::string>> cases = {
        {7.5, "7.5"},           {6.5, "6.5"},   {7.0, "7.0"}, {0.0, "0.0"},
        {-0.0, "-0.0"},         {-3.5, "-3.5"}, {0.1, "0.1"}, {0.1 + 0.2, "0.30000000000000004"},
        {100000.0, "100000.0"},  // fixed notation, never "1e+05"
        {375.25, "375.25"},
    };
    for (const auto& [komi, text] : cases) {
        EXPECT_EQ(format_sgf_komi(komi), text) << komi;
        EXPECT_NE(build_sgf({}, "", "", "", "", 19, komi).find("KM[" + text + "]"),
                  std::string::npos);
    }
}

// A resignation gets no node, and what follows it is dropped: in the second case W(15, 15) and the
// pass are not written. Passes do get nodes, B[] and W[].
TEST(SgfWriter, FirstResignationEndsTheMoves) {
    const struct {
        const char* name;
        MoveHistory history;
        std::string nodes;
    } cases[] = {
        {"resign at the end", {B(3, 3), W(15, 15), MoveRecord::resign(BLACK)}, ";B[dd];W[pp]"},
        {"resign in the middle",
         {B(3, 3), MoveRecord::resign(WHITE), W(15, 15), MoveRecord::pass(BLACK)},
         ";B[dd]"},
        {"resign first", {MoveRecord::resign(BLACK), B(0, 0)}, ""},
        {"passes kept", {MoveRecord::pass(BLACK), MoveRecord::pass(WHITE)}, ";B[];W[]"},
    };
    for (const auto& c : cases) {
        const std::string record = build_sgf(c.history);
        // DT is the last header property, so the text after its closing bracket is the move nodes
        // and the end of the record. The inner find makes the search for the bracket start at DT,
        // past those of earlier properties.
        const auto nodes = record.substr(record.find(']', record.find("DT[")) + 1);
        EXPECT_EQ(nodes, c.nodes + ")\n") << c.name;
    }
}

TEST(SgfWriter, PointsOffTheBoardAreLeftOut) {
    // (19, 19) would be written "tt", which reads as a pass.
    const MoveHistory history = {B(-1, 3), W(19, 19), B(3, 26), W(25, 25), B(1000, 0), W(18, 18)};
    // The last letter on the board is 's' for 18, and a coordinate of 26 would leave the alphabet
    // altogether. Of the six moves just W(18, 18) remains.
    const std::string record = build_sgf(history);
    EXPECT_NE(record.find("DT["), std::string::npos);
    EXPECT_EQ(record.substr(record.find(']', record.find("DT[")) + 1), ";W[ss])\n");
    EXPECT_EQ(_parse_sgf_text(record).moves, (MoveHistory{W(18, 18)}));
}

// A bare ']' would end the value early, and a bare backslash at its end would swallow the closing
// bracket, so both are escaped. '[', ';' and parentheses need nothing inside a value. All five
// fields get the same text, and the one move read back shows that the values ended where they
// should.
TEST(SgfWriter, EscapesAndReadsBackTextValues) {
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"x]y", "PB[x\\]y]"},           {"a\\b", "PB[a\\\\b]"},     {"end\\", "PB[end\\\\]"},
        {"]]\\]", "PB[\\]\\]\\\\\\]]"}, {";W[dd]", "PB[;W[dd\\]]"}, {")(;B[aa]", "PB[)(;B[aa\\]]"},
        {"名前[1]", "PB[名前[1\\]]"},
    };
    for (const auto& c : cases) {
        const std::string record =
            build_sgf({B(3, 3)}, c.name, c.name, c.name, c.name, 19, 7.5, c.name);
        EXPECT_NE(record.find(c.written), std::string::npos) << record;
        const SgfRecord back = _parse_sgf_text(record);
        EXPECT_EQ(back.moves, MoveHistory{B(3, 3)}) << c.name;
        for (const char* key : {"PB", "PW", "BR", "WR", "RE"}) {
            EXPECT_EQ(back.metadata.at(key), c.name) << key;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadCase {
    // Empty metadata is an expectation too: none of the nine header names the reader stores was
    // found. GM or C in the text therefore does not show up there.
    const char* name;
    std::string text;
    MoveHistory moves;
    Meta metadata;
};

TEST(SgfReader, Cases) {
    const MoveRecord bpass = MoveRecord::pass(BLACK);
    const MoveRecord wpass = MoveRecord::pass(WHITE);
    // B or W counts as a move when it comes first in its node, after ';' and any blanks, and its
    // value is empty or one or two lowercase letters. Empty, a single letter and "tt" are passes,
    // while "zz" is read as (25, 25), although that is off the board. In the escaped move the
    // backslashes drop out and leave "ab", which is (0, 1).
    const std::vector<ReadCase> cases = {
        {"plain moves",
         "(;GM[1];B[pd];W[dp];B[aa];W[ss])",
         {B(15, 3), W(3, 15), B(0, 0), W(18, 18)},
         {}},
        {"empty and single-letter passes", "(;B[];W[a];B[z])", {bpass, wpass, bpass}, {}},
        {"tt is the older pass", "(;B[tt];W[zz])", {bpass, W(25, 25)}, {}},
        {"line breaks between marker and name",
         "(;\nB[pd]\n;\r\n\t W[dd]\n)",
         {B(15, 3), W(3, 3)},
         {}},
        {"comment before the move", "(;C[hi]B[aa];W[bb])", {W(1, 1)}, {}},
        {"comment after the move", "(;B[aa]C[hi];W[bb]C[x])", {B(0, 0), W(1, 1)}, {}},
        {"second move in one node", "(;B[aa]W[bb])", {B(0, 0)}, {}},
        {"values that are not moves", "(;B[AA];W[a1];B[abc];W[ a];B[aa ];W[\xc3\xa9])", {}, {}},
        {"setup stones", "(;AB[aa][bb]AW[cc];AE[aa])", {}, {}},
        {"longer or lowercase names", "(;BL[aa];Black[aa];b[aa];xB[aa];WB[aa])", {}, {}},
        {"space between name and value", "(;B [aa])", {}, {}},
        {"extra values after a move", "(;B[aa][bb])", {B(0, 0)}, {}},
        {"escaped move value", "(;B[\\a\\b];W[\\]])", {B(0, 1)}, {}},
        {"the main line only: the first branch at each fork",
         "(;B[aa](;W[bb](;B[cc])(;B[ee]))(;W[dd]))",
         {B(0, 0), W(1, 1), B(2, 2)},
         {}},
        {"the first game of a collection", "(;B[aa];W[bb])(;B[cc])", {B(0, 0), W(1, 1)}, {}},
        {"a bracket inside a value is no branch", "(;C[)(];B[aa];W[bb])", {B(0, 0), W(1, 1)}, {}},
        {"structure inside a comment", "(;C[a\\];B[cc\\]\\];(;W[dd\\]]B[dd];W[ee])", {W(4, 4)}, {}},
        {"name that looks like a move",
         "(;PB[;W[dd]PW[)(;B[aa]];B[ee])",
         {B(4, 4)},
         {{"PB", ";W[dd"}, {"PW", ")(;B[aa"}}},
        {"escaped name that looks like a move",
         "(;PB[\\;W[dd\\]];B[ee])",
         {B(4, 4)},
         {{"PB", ";W[dd]"}}},
        {"value left open at the end", "(;B[aa];W[bb];PB[x", {B(0, 0), W(1, 1)}, {}},
        {"backslash at the very end", "(;B[aa];C[\\", {B(0, 0)}, {}},
        {"escaped backslash closes the value", "(;PB[a\\\\];B[cc])", {B(2, 2)}, {{"PB", "a\\"}}},
        {"soft line break keeps the line break", "(;PB[a\\\nb])", {}, {{"PB", "a\nb"}}},
        {"first value of a name wins",
         "(;PB[first][second]PB[third];PW[w])",
         {},
         {{"PB", "first"}, {"PW", "w"}}},
        {"name must be exact", "(;APB[x]PBX[y]PB[z])", {}, {{"PB", "z"}}},
        {"all nine header names",
         "(;PB[b]PW[w]BR[1d]WR[2k]SZ[19]KM[6.5]RE[B+R]DT[2024-01-02]RU[Chinese]GN[g]HA[2]C[c])",
         {},
         {{"PB", "b"},
          {"PW", "w"},
          {"BR", "1d"},
          {"WR", "2k"},
          {"SZ", "19"},
          {"KM", "6.5"},
          {"RE", "B+R"},
          {"DT", "2024-01-02"},
          {"RU", "Chinese"}}},
        {"header values kept verbatim",
         "(;KM[ 6.50 ]SZ[9]RU[]RE[黒中押し勝ち])",
         {},
         {{"KM", " 6.50 "}, {"SZ", "9"}, {"RU", ""}, {"RE", "黒中押し勝ち"}}},
        {"empty text", "", {}, {}},
        {"no moves at all", "(;GM[1]FF[4]SZ[19])", {}, {{"SZ", "19"}}},
        {"garbage", "]]][[;;)(\\\\;B;W]B[", {}, {}},
        {"nul bytes and high bytes",
         bytes("(;B[aa]\0\xff;W[bb]\0;\xfe\x80W[cc])"),
         {B(0, 0), W(1, 1)},
         {}},
        {"marker inside earlier value", "(;C[;]B[aa])", {}, {}},
    };
    for (const ReadCase& c : cases) {
        const SgfRecord record = _parse_sgf_text(c.text);
        EXPECT_EQ(record.moves, c.moves) << c.name;
        EXPECT_EQ(record.metadata, c.metadata) << c.name;
    }
}

TEST(SgfReader, DeepNestingCostsNothing) {
    // A reader that called itself for each '(' would need 100000 stack frames and could overflow
    // the stack. In the second text each node opens the first branch of the one before, so all its
    // moves lie on the main line although nothing is closed.
    const std::size_t depth = 100000;
    std::string text(depth, '(');
    text += ";B[aa];W[bb]";
    text.append(depth, ')');
    EXPECT_EQ(_parse_sgf_text(text).moves, (MoveHistory{B(0, 0), W(1, 1)}));

    // Deep nesting with a node at every level, and never closed.
    std::string unclosed;
    for (std::size_t i = 0; i < depth; ++i) unclosed += "(;W[cc]";
    const SgfRecord record = _parse_sgf_text(unclosed);
    ASSERT_EQ(record.moves.size(), depth);
    EXPECT_EQ(record.moves.back(), W(2, 2));
}

TEST(SgfReader, HugeValuesAndRuns) {
    // 8 MiB per value or run, so a reader that went back over the text at each step would take
    // very long. No time is measured; the blocks compare results.
    const std::size_t big = 8u << 20;
    {
        std::string text =
            "(;B[aa];C[" + std::string(big, 'x') + "];W[bb]PB[" + std::string(big, 'n') + "])";
        const SgfRecord record = _parse_sgf_text(text);
        EXPECT_EQ(record.moves, (MoveHistory{B(0, 0), W(1, 1)}));
        EXPECT_EQ(record.metadata.at("PB").size(), big);
    }
    {
        // A value full of escapes and escaped brackets stays one value.
        std::string text = "(;C[";
        // The repeated block has 11 characters and ends in an escaped backslash, so the bracket
        // that starts the next block is still escaped. The value ends just before W[cc]; a reader
        // that lost track of the backslashes could take the B[aa inside for a move.
        for (std::size_t i = 0; i < big / 8; ++i) text += "\\];B[aa\\]\\\\";
        text += "];W[cc]";
        EXPECT_EQ(_parse_sgf_text(text).moves, MoveHistory{W(2, 2)});
    }
    {
        // Long runs outside any value: a property name, the blanks between ';' and the move, and
        // stray backslashes at the end. None of them may hide B[dd].
        std::string text(big, 'A');
        text += "[x];" + std::string(big, ' ') + "B[dd]" + std::string(big, '\\');
        EXPECT_EQ(_parse_sgf_text(text).moves, MoveHistory{B(3, 3)});
    }
    {
        std::string text = "(";
        const std::size_t nodes = 1u << 20;
        for (std::size_t i = 0; i < nodes; ++i) text += i % 2 ? ";W[]" : ";B[pd]";
        text += ")";
        const SgfRecord record = _parse_sgf_text(text);
        ASSERT_EQ(record.moves.size(), nodes);
        EXPECT_EQ(record.moves[0], B(15, 3));
        EXPECT_EQ(record.moves[1], MoveRecord::pass(WHITE));
    }
}

// ---------------------------------------------------------------------------------------------
// Files

TEST(SgfFiles, SaveThenLoad) {
    TempDir dir;
    const fs::path path = dir.path() / "対局 1.sgf";
    // Five entries go in and four come back, because the resignation has no node; the result in RE
    // has to carry it.
    const MoveHistory history = {B(15, 3), W(3, 15), MoveRecord::pass(BLACK), W(9, 9),
                                 MoveRecord::resign(BLACK)};
    const SgfSaveResult saved = save_sgf(path, history, "x]y", "白", "1d", "", 19, 6.5, "W+R");
    ASSERT_TRUE(saved) << saved.error;
    EXPECT_EQ(dated([&] { return read_bytes(path); }),
              "(;GM[1]FF[4]CA[UTF-8]SZ[19]KM[6.5]PB[x\\]y]PW[白]BR[1d]RE[W+R]DT[TODAY]"
              ";B[pd];W[dp];B[];W[jj])\n");

    const SgfLoadResult loaded = load_sgf(path);
    ASSERT_TRUE(loaded) << loaded.error;
    EXPECT_EQ(loaded.record->moves,
              (MoveHistory{B(15, 3), W(3, 15), MoveRecord::pass(BLACK), W(9, 9)}));
    const Meta& meta = loaded.record->metadata;
    EXPECT_EQ(meta.at("PB"), "x]y");
    EXPECT_EQ(meta.at("PW"), "白");
    EXPECT_EQ(meta.at("BR"), "1d");
    EXPECT_EQ(meta.at("KM"), "6.5");
    EXPECT_EQ(meta.at("RE"), "W+R");
    EXPECT_EQ(meta.at("SZ"), "19");
    EXPECT_EQ(meta.count("WR"), 0u);

    // Saving again replaces the file rather than appending to it.
    ASSERT_TRUE(save_sgf(path, {}, SgfGameInfo{}));
    EXPECT_TRUE(load_sgf(path).record->moves.empty());
}

TEST(SgfFiles, SaveFailuresAreReported) {
    TempDir dir;
    // A missing parent folder is not created for the caller, and a path that is itself a folder
    // cannot be written as a file.
    const fs::path cases[] = {dir.path() / "missing folder" / "a.sgf", dir.path()};
    for (const fs::path& path : cases) {
        const SgfSaveResult result = save_sgf(path, {B(0, 0)});
        EXPECT_FALSE(result) << path;
        EXPECT_FALSE(result.error.empty());
    }
}

TEST(SgfFiles, LoadFailuresAreReported) {
    TempDir dir;
    // In latin1.sgf the byte e9 opens a three-byte sequence in UTF-8, but a bracket follows. The
    // UTF-16 text needs bytes() because of its NULs. The folder has the ending of a record, so
    // reading it has to be what fails.
    write_bytes(dir.path() / "latin1.sgf", "(;PB[Jos\xe9];B[aa])");
    write_bytes(dir.path() / "utf16.sgf", bytes("\xff\xfe(\0;\0B\0[\0a\0a\0]\0)\0"));
    write_bytes(dir.path() / "cut.sgf", "(;PB[\xe5\xaf]");  // a character cut in half
    fs::create_directory(dir.path() / "folder.sgf");
    const fs::path cases[] = {dir.path() / "absent.sgf", dir.path() / "latin1.sgf",
                              dir.path() / "utf16.sgf", dir.path() / "cut.sgf",
                              dir.path() / "folder.sgf"};
    for (const fs::path& path : cases) {
        const SgfLoadResult result = load_sgf(path);
        EXPECT_FALSE(result) << path;
        EXPECT_FALSE(result.error.empty()) << path;
    }
    // The same bytes still give their moves to the text reader.
    EXPECT_EQ(_parse_sgf_text(read_bytes(dir.path() / "latin1.sgf")).moves, MoveHistory{B(0, 0)});
}

TEST(SgfFiles, OversizedFileIsRefused) {
    TempDir dir;
    const fs::path path = dir.path() / "huge.sgf";
    write_bytes(path, "(;B[aa])");
    fs::resize_file(path, SGF_MAX_FILE_BYTES + 1);  // sparse: costs no disk
    EXPECT_FALSE(load_sgf(path));
    // Cutting the file back to 1 MiB keeps the record at its start and leaves zero bytes behind
    // it. Those are valid UTF-8, and the reader passes over them, so the file loads.
    fs::resize_file(path, 1u << 20);
    EXPECT_TRUE(load_sgf(path));
}

TEST(SgfFiles, EmptyFileIsAnEmptyRecord) {
    TempDir dir;
    write_bytes(dir.path() / "empty.sgf", "");
    // Unlike a file that cannot be read, an empty one is a success with a record in the result.
    const SgfLoadResult result = load_sgf(dir.path() / "empty.sgf");
    ASSERT_TRUE(result) << result.error;
    EXPECT_TRUE(result.record->moves.empty());
    EXPECT_TRUE(result.record->metadata.empty());
}

// The cases sit on the edges of the encoding: the last code point, both sides of the start of the
// surrogates, overlong forms, a lone continuation byte and sequences cut short. "abcdefgh" puts
// the wrong byte right behind a full group of eight. The last literal is split because "abc" would
// otherwise be read as more hex digits.
TEST(Utf8, Validation) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ascii, long enough to take the eight-byte path", true},
        {"黒中押し勝ち", true},
        {"\xf0\x9f\x98\x80 and \xf4\x8f\xbf\xbf", true},  // U+1F600 and U+10FFFF
        {"\xed\x9f\xbf", true},                           // U+D7FF, just below the surrogates
        {"\xc0\x80", false},                              // overlong NUL
        {"\xe0\x80\xaf", false},                          // overlong "/"
        {"\xf0\x8f\xbf\xbf", false},                      // overlong
        {"\xed\xa0\x80", false},                          // surrogate
        {"\xf4\x90\x80\x80", false},                      // past U+10FFFF
        {"\xf5\x80\x80\x80", false},
        {"\x80", false},
        {"abcdefgh\xe9", false},
        {"\xe5\xaf", false},
        {"\xe5\xaf"
         "abc",
         false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_valid_utf8(c.bytes), c.valid) << c.bytes;
}

// ---------------------------------------------------------------------------------------------
// The shared game records

struct ManifestRow {
    // -1 stands for a count the manifest does not give, so that it is not mistaken for a true 0.
    fs::path path;
    bool utf8 = false;
    int moves = -1;
    int variations = -1;
    int comments = -1;
    int handicap = -1;
};

// Columns are found by their names in the first line, so their order is free. A missing manifest
// gives no rows, which SetUp turns into a failure if both folders come back empty.
std::vector<ManifestRow> read_manifest(const fs::path& folder) {
    std::vector<ManifestRow> rows;
    std::ifstream in(folder / "MANIFEST.tsv");
    std::string line;
    std::vector<std::string> header;
    // getline yields no field for an empty column at the end of a line, so a row can be shorter
    // than the header. The size checks below are needed for that.
    const auto split = [](const std::string& text) {
        std::vector<std::string> fields;
        std::stringstream stream(text);
        std::string field;
        while (std::getline(stream, field, '\t')) fields.push_back(field);
        return fields;
    };
    if (!std::getline(in, line)) return rows;
    header = split(line);
    const auto column = [&](std::string_view name) {
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i] == name) return i;
        }
        // One past the last column means not found. For a row no longer than the header this index
        // fails the size checks, and the value falls back to false or -1.
        return header.size();
    };
    const std::size_t file = column("file"), utf8 = column("utf8"), moves = column("moves"),
                      variations = column("variations"), comments = column("comments"),
                      handicap = column("handicap");
    const auto number = [](const std::vector<std::string>& f, std::size_t i) {
        return i < f.size() && !f[i].empty() ? std::stoi(f[i]) : -1;
    };
    while (std::getline(in, line)) {
        const auto fields = split(line);
        if (file >= fields.size()) continue;
        rows.push_back({folder / fields[file], utf8 < fields.size() && fields[utf8] == "1",
                        number(fields, moves), number(fields, variations), number(fields, comments),
                        number(fields, handicap)});
    }
    return rows;
}

std::vector<ManifestRow> shared_records() {
    const fs::path root = fs::path(JORVO_SHARED_DATA_DIR) / "sgf";
    std::vector<ManifestRow> all;
    for (const char* folder : {"real", "awkward"}) {
        const auto rows = read_manifest(root / folder);
        all.insert(all.end(), rows.begin(), rows.end());
    }
    return all;
}

class SharedRecords : public ::testing::Test {
  protected:
    // Without the data folder the tests are skipped, so a machine that lacks it gets no failures.
    // A folder without manifest rows is a failure, as the tests would otherwise loop over nothing.
    void SetUp() override {
        if (!fs::is_directory(fs::path(JORVO_SHARED_DATA_DIR) / "sgf")) {
            GTEST_SKIP() << "shared game records not found in " << JORVO_SHARED_DATA_DIR;
        }
        records_ = shared_records();
        ASSERT_FALSE(records_.empty()) << "no MANIFEST.tsv rows";
    }
    std::vector<ManifestRow> records_;
};

TEST_F(SharedRecords, EveryFileIsListedAndRead) {
    // Compares numbers, not names: a file added without a manifest row, or a row whose file is
    // gone, makes them differ.
    std::size_t files = 0;
    for (const char* folder : {"real", "awkward"}) {
        for (const auto& entry :
             fs::directory_iterator(fs::path(JORVO_SHARED_DATA_DIR) / "sgf" / folder)) {
            files += entry.path().extension() == ".sgf";
        }
    }
    EXPECT_EQ(files, records_.size());
}

TEST_F(SharedRecords, RoundTripKeepsTheMoves) {
    std::size_t with_moves = 0;
    for (const ManifestRow& row : records_) {
        const std::string bytes = read_bytes(row.path);
        ASSERT_FALSE(bytes.empty()) << row.path;
        const SgfRecord first = _parse_sgf_text(bytes);
        with_moves += !first.moves.empty();

        const auto meta = [&](const char* key) {
            const auto it = first.metadata.find(key);
            return it == first.metadata.end() ? std::string() : it->second;
        };
        const std::string rebuilt = build_sgf(first.moves, meta("PB"), meta("PW"), meta("BR"),
                                              meta("WR"), 19, 6.5, meta("RE"));
        const SgfRecord second = _parse_sgf_text(rebuilt);
        EXPECT_EQ(second.moves, first.moves) << row.path;
        for (const char* key : {"PB", "PW", "BR", "WR", "RE"}) {
            // An empty value is not written, so a key that was present but empty in the first
            // reading has to be gone in the second.
            EXPECT_EQ(second.metadata.count(key), meta(key).empty() ? 0u : 1u) << row.path << key;
            if (!meta(key).empty()) {
                EXPECT_EQ(second.metadata.at(key), meta(key)) << row.path;
            }
        }
    }
    // Guards the test itself: a reader that found no moves at all would compare two empty lists
    // for each file and pass. With 100 records, more than 90 need moves.
    EXPECT_GT(with_moves, records_.size() * 9 / 10);
}

TEST_F(SharedRecords, LoadAcceptsExactlyTheUtf8Files) {
    std::size_t refused = 0;
    for (const ManifestRow& row : records_) {
        const SgfLoadResult loaded = load_sgf(row.path);
        // Has to agree in both directions. load_sgf refuses other board sizes too, so a row marked
        // as UTF-8 must also be a record for 19 lines or one without SZ.
        EXPECT_EQ(static_cast<bool>(loaded), row.utf8) << row.path << " " << loaded.error;
        if (!loaded) {
            ++refused;
            continue;
        }
        // For an accepted file load_sgf must give exactly what the text reader makes of the raw
        // bytes.
        const SgfRecord raw = _parse_sgf_text(read_bytes(row.path));
        EXPECT_EQ(loaded.record->moves, raw.moves) << row.path;
        EXPECT_EQ(loaded.record->metadata, raw.metadata) << row.path;
    }
    EXPECT_GT(refused, 0u) << "the shared records include files in legacy encodings";
}

TEST_F(SharedRecords, PlainRecordsGiveTheListedMoveCount) {
    // Without variations or comments every move node is found; the listing was counted by
    // another tool. Files in UTF-16 hide their nodes from a byte reader, so only UTF-8 ones.
    std::size_t compared = 0;
    for (const ManifestRow& row : records_) {
        // The comparisons with 0 also skip rows whose variations or comments are not listed, since
        // those hold -1.
        if (!row.utf8 || row.variations != 0 || row.comments != 0 || row.moves < 0) continue;
        const SgfRecord record = _parse_sgf_text(read_bytes(row.path));
        EXPECT_EQ(static_cast<int>(record.moves.size()), row.moves) << row.path;
        ++compared;
    }
    EXPECT_GT(compared, 100u);
}

}  // namespace
}  // namespace jorvo

namespace jorvo {
namespace {

TEST(SgfReader, SetupStonesBeforeTheFirstMove) {
    // AB[pd] is (15, 3), and the stones are gathered over several nodes up to the first move.
    // AB[aa] comes after W[jj] and is not in the list.
    const SgfRecord record =
        _parse_sgf_text("(;SZ[19]AB[pd][dp] AW[dd]\n;AB[qq]\n;W[jj];AB[aa];B[bb])");
    EXPECT_EQ(record.setup,
              (SetupStones{{15, 3, BLACK}, {3, 15, BLACK}, {3, 3, WHITE}, {16, 16, BLACK}}));
    EXPECT_EQ(record.moves,
              (MoveHistory{MoveRecord::move(WHITE, 9, 9), MoveRecord::move(BLACK, 1, 1)}));
    // Points off the board or written oddly are no stones.
    EXPECT_TRUE(_parse_sgf_text("(;AB[tt][zz][A1][];B[aa])").setup.empty());

    // Written back, the stones come first again, and the position has them.
    SgfGameInfo info;
    info.setup = record.setup;
    const SgfRecord again = _parse_sgf_text(build_sgf(record.moves, info));
    // The writer puts Black's stones before White's, so (16, 16) moves ahead of (3, 3). The board
    // stays the same, as no point is set twice.
    EXPECT_EQ(again.setup,
              (SetupStones{{15, 3, BLACK}, {3, 15, BLACK}, {16, 16, BLACK}, {3, 3, WHITE}}));
    EXPECT_EQ(again.moves, record.moves);
    const GoGame game = replay_moves(again.setup, again.moves);
    EXPECT_EQ(game.at(15, 3), BLACK);
    EXPECT_EQ(game.at(3, 3), WHITE);
    EXPECT_EQ(game.at(9, 9), WHITE);
    EXPECT_EQ(game.move_history.size(), 2u);
    // A record without setup is written as before.
    EXPECT_EQ(build_sgf(record.moves, SgfGameInfo{}).find("AB"), std::string::npos);
}

TEST(SgfFiles, AnotherBoardSizeIsRefused) {
    TempDir dir;
    // A record without SZ is taken as 19 lines, and blanks around the number are ignored. The form
    // with two numbers, 13:13, is refused just as 9 is.
    const struct {
        const char* text;
        bool loads;
    } cases[] = {{"(;SZ[9];B[aa])", false},
                 {"(;SZ[13:13];B[aa])", false},
                 {"(;SZ[19];B[aa])", true},
                 {"(;SZ[ 19 ];B[aa])", true},
                 {"(;B[aa])", true}};
    for (const auto& c : cases) {
        const auto path = dir.path() / "r.sgf";
        // The stream is a temporary that closes at the end of this statement, so the text is in
        // the file before load_sgf opens it.
        std::ofstream(path, std::ios::trunc) << c.text;
        const SgfLoadResult loaded = load_sgf(path);
        EXPECT_EQ(static_cast<bool>(loaded), c.loads) << c.text << " " << loaded.error;
        if (!c.loads) {
            EXPECT_NE(loaded.error.find("board size"), std::string::npos) << loaded.error;
        }
    }
}

TEST_F(SharedRecords, RecordsWithVariationsGiveTheirMainLineAndHandicapsTheirStones) {
    std::size_t with_variations = 0;
    std::size_t with_handicap = 0;
    for (const ManifestRow& row : records_) {
        if (!row.utf8) continue;
        const SgfRecord record = _parse_sgf_text(read_bytes(row.path));
        // The listed count is that of the main line, so a reader that followed a second branch or
        // joined two would give another number.
        if (row.variations > 0 && row.moves >= 0) {
            EXPECT_EQ(static_cast<int>(record.moves.size()), row.moves) << row.path;
            ++with_variations;
        }
        if (row.handicap > 1 && row.path.parent_path().filename() == "real") {
            // At least the handicap (one record puts a fifth stone beside its four).
            EXPECT_GE(static_cast<int>(record.setup.size()), row.handicap) << row.path;
            // Every stone of the game is legal on the board with its handicap.
            const auto stones = [](const MoveHistory& moves) {
                return std::count_if(moves.begin(), moves.end(), [](const MoveRecord& m) {
                    return m.action == MoveAction::Move;
                });
            };
            // Passes are left out on both sides. With a handicap stone missing or misplaced, a
            // later move could be illegal in the replay and the counts would differ.
            EXPECT_EQ(stones(replay_moves(record.setup, record.moves).move_history),
                      stones(record.moves))
                << row.path;
            ++with_handicap;
        }
    }
    EXPECT_GT(with_variations, 10u);
    EXPECT_GT(with_handicap, 5u);
}

// Every record, variations and comments included, reads back as the same tree once written;
// an overlay of its own main line, as this program writes it, adds no node to a real record.
TEST_F(SharedRecords, WholeTreesSurviveWritingAndOverlay) {
    std::size_t trees = 0;
    for (const ManifestRow& row : records_) {
        if (!row.utf8) continue;
        const std::string text = read_bytes(row.path);
        const std::optional<SgfTree> tree = parse_sgf_tree(text);
        if (!tree) continue;
        ++trees;
        const std::string written = write_sgf_tree(*tree);
        const std::optional<SgfTree> again = parse_sgf_tree(written);
        ASSERT_TRUE(again) << row.path;
        // An ASSERT, because the loop uses one index for both lists. Nodes are compared at equal
        // positions, so writing has to keep their order as well.
        ASSERT_EQ(again->nodes.size(), tree->nodes.size()) << row.path;
        for (std::size_t i = 0; i < tree->nodes.size(); ++i) {
            EXPECT_EQ(again->nodes[i].properties, tree->nodes[i].properties) << row.path << i;
            EXPECT_EQ(again->nodes[i].children, tree->nodes[i].children) << row.path << i;
        }
        // The awkward files break the reader's rules on purpose; its line of them may differ.
        if (row.path.parent_path().filename() != "real") continue;
        const SgfRecord record = _parse_sgf_text(text);
        EXPECT_EQ(_parse_sgf_text(written).moves, record.moves) << row.path;

        SgfGameInfo info;
        info.setup = record.setup;
        const std::optional<SgfTree> built = parse_sgf_tree(build_sgf(record.moves, info));
        ASSERT_TRUE(built) << row.path;
        // The built tree has the setup and the moves but none of the file's comments or
        // variations. Each of its nodes has to find its counterpart in the original; one that did
        // not would be added and raise the count.
        const SgfTree overlaid = overlay_main_line(*tree, *built);
        EXPECT_EQ(overlaid.nodes.size(), tree->nodes.size()) << row.path << ": its main line grew";
        const std::string saved = write_sgf_tree(overlaid);
        EXPECT_EQ(_parse_sgf_text(saved).moves, record.moves) << row.path;
    }
    // Files without a tree are passed over above, so this makes sure that enough of them were
    // really compared.
    EXPECT_GT(trees, 50u);
}

}  // namespace
}  // namespace jorvo
