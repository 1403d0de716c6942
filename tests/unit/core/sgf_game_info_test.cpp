// A record read back and written again keeps its own header, and the analysis it carries comes
// back from our compact form or from the win rates another program keeps per node.

#include "core/sgf_game_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "core/constants.h"
#include "core/sgf.h"

namespace jorvo {
namespace {

using Meta = std::map<std::string, std::string>;

// Column first, then row, both from zero: an SGF point is 'a' plus each number, so B(3, 3) stands
// for B[dd] and W(2, 15) for W[cp].
MoveRecord B(int x, int y) {
    return MoveRecord::move(BLACK, x, y);
}
MoveRecord W(int x, int y) {
    return MoveRecord::move(WHITE, x, y);
}

// Takes the map by value, so the caller's record keeps its JA. That entry is the compact analysis,
// which the later tests judge by its content.
Meta without_analysis(Meta metadata) {
    metadata.erase("JA");
    return metadata;
}

// The record as the review window writes it back: its own header, its moves.
SgfRecord written_again(const SgfRecord& record) {
    // Going through text tests both ends at once: sgf_game_info_of has to lift the header out of
    // the parsed record, and build_sgf has to write it so that the parser finds it again.
    return _parse_sgf_text(build_sgf(record.moves, sgf_game_info_of(record)));
}

// metadata is compared as a whole map, so a key the writer adds by itself, such as today's date,
// fails the case just as a lost one does. kept is compared for the names it lists and ignores the
// others, such as GM and FF.
struct HeaderCase {
    const char* name;
    std::string text;
    Meta metadata;                  // what the record says, read back after writing it again
    double komi;                    // the komi written
    SetupStones setup;              // the setup stones written
    std::vector<SgfProperty> kept;  // other first-node properties, in their order
};

TEST(SgfGameInfoTest, ARecordWrittenAgainKeepsItsOwnHeader) {
    // Komi comes back in the writer's own form: KM[0] as "0.0", KM[ 6.5 ] as "6.5", and 7.5 for a
    // record without KM. A missing date stays missing, although build_sgf puts in today's when it
    // is given no header.
    const std::vector<HeaderCase> cases = {
        {"a full header with ranks, result, date and rules",
         "(;CA[UTF-8]AP[YuanYu]GM[1]FF[4]SZ[19]GN[Cup \\] final]DT[2017-06-21]PB[DeepZenGo]BR[9d]"
         "PW[WangHoYang]WR[6d]KM[7.5]HA[0]RU[Japanese]RE[W+0.5];B[pd];W[dc])",
         {{"PB", "DeepZenGo"},
          {"PW", "WangHoYang"},
          {"BR", "9d"},
          {"WR", "6d"},
          {"SZ", "19"},
          {"KM", "7.5"},
          {"RE", "W+0.5"},
          {"DT", "2017-06-21"},
          {"RU", "Japanese"}},
         7.5,
         {},
         {{"AP", {"YuanYu"}}, {"GN", {"Cup ] final"}}, {"HA", {"0"}}, {"RU", {"Japanese"}}}},
        {"no ranks, no result and no date stay absent",
         "(;GM[1]FF[4]SZ[19]PB[a]PW[b]KM[6.5];B[dd];W[pp])",
         {{"PB", "a"}, {"PW", "b"}, {"SZ", "19"}, {"KM", "6.5"}},
         6.5,
         {},
         {}},
        {"handicap stones in a node of their own, komi 0",
         "(;GM[1]FF[4]SZ[19]DT[2018-01-23]PB[苗江大神]BR[9段]PW[BensonDarr]WR[9段]KM[0]HA[2]"
         "RE[W+R]TM[1800];AB[pd][dp];W[dd];B[pp])",
         {{"PB", "苗江大神"},
          {"PW", "BensonDarr"},
          {"BR", "9段"},
          {"WR", "9段"},
          {"SZ", "19"},
          {"KM", "0.0"},
          {"RE", "W+R"},
          {"DT", "2018-01-23"}},
         0.0,
         {{15, 3, BLACK}, {3, 15, BLACK}},
         {{"HA", {"2"}}, {"TM", {"1800"}}}},
        {"setup in the first node, a game comment and a blank around komi",
         "(;GM[1]SZ[19]KM[ 6.5 ]HA[2]AB[dd][pp]PL[W]C[a game\\\\comment]RE[白3目半勝ち];W[qd])",
         {{"SZ", "19"}, {"KM", "6.5"}, {"RE", "白3目半勝ち"}},
         6.5,
         {{3, 3, BLACK}, {15, 15, BLACK}},
         {{"HA", {"2"}}, {"PL", {"W"}}, {"C", {"a game\\comment"}}}},
        {"several values of one property, and no KM at all",
         "(;GM[1]SZ[19]LB[dd:A][pp:B]DT[2024-01-02];B[aa])",
         {{"SZ", "19"}, {"KM", "7.5"}, {"DT", "2024-01-02"}},
         7.5,
         {},
         {{"LB", {"dd:A", "pp:B"}}}},
    };
    for (const HeaderCase& c : cases) {
        const SgfRecord record = _parse_sgf_text(c.text);
        const SgfRecord again = written_again(record);
        EXPECT_EQ(without_analysis(again.metadata), c.metadata) << c.name;
        EXPECT_EQ(sgf_game_info_of(again).komi, c.komi) << c.name;
        EXPECT_EQ(again.setup, c.setup) << c.name;
        EXPECT_EQ(again.moves, record.moves) << c.name;
        std::vector<SgfProperty> others;
        // The written record is walked on the outside, so others has the order of the file and the
        // comparison with kept checks order as well as values. With the loops exchanged, HA
        // written before GN would go unnoticed.
        for (const SgfProperty& p : again.root_properties) {
            for (const SgfProperty& wanted : c.kept) {
                if (p.name == wanted.name) others.push_back(p);
            }
        }
        EXPECT_EQ(others, c.kept) << c.name;
        // Written a second time, the record does not change any more.
        EXPECT_EQ(build_sgf(again.moves, sgf_game_info_of(again)),
                  build_sgf(record.moves, sgf_game_info_of(record)))
            << c.name;
    }
}

// A missing folder fails the test instead of letting it pass on nothing, and the count at the end
// does the same for folders with too few records.
TEST(SgfGameInfoTest, EverySharedRecordWrittenAgainKeepsItsHeader) {
    namespace fs = std::filesystem;
    // What the writer puts in the first node in its own way; every other property stays.
    const std::vector<std::string> rewritten = {"GM", "FF", "CA", "SZ",   "KM",  "PB", "PW",
                                                "BR", "WR", "RE", "DT",   "AB",  "AW", "AE",
                                                "JA", "B",  "W",  "SBKV", "SBKS"};
    std::size_t records = 0;
    for (const char* folder : {"real", "awkward"}) {
        const fs::path dir = fs::path(JORVO_SHARED_DATA_DIR) / "sgf" / folder;
        ASSERT_TRUE(fs::is_directory(dir)) << dir;
        for (const auto& entry : fs::directory_iterator(dir)) {
            if (entry.path().extension() != ".sgf") continue;
            // Binary mode gives the parser the bytes as they are on disk, including line ends and
            // text that is not UTF-8.
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string text{std::istreambuf_iterator<char>(in), {}};
            const SgfRecord record = _parse_sgf_text(text);
            const SgfRecord again = written_again(record);
            ++records;
            // An empty value says no more than a missing one, and is written as none.
            const auto value = [](const SgfRecord& r, const char* name) {
                const auto found = r.metadata.find(name);
                return found == r.metadata.end() ? std::string() : found->second;
            };
            for (const char* name : {"PB", "PW", "BR", "WR", "RE", "DT", "RU"}) {
                EXPECT_EQ(value(again, name), value(record, name)) << entry.path() << " " << name;
            }
            // Compared as numbers, because the text may change from KM[0] to KM[0.0]. For the
            // setup just the number of stones is compared, as the writer groups them by colour and
            // may change their order.
            EXPECT_EQ(sgf_game_info_of(again).komi, sgf_game_info_of(record).komi) << entry.path();
            // A komi no game could have (KM[750] written for 7.5) would judge nothing.
            EXPECT_LE(std::fabs(sgf_game_info_of(record).komi), 50.0) << entry.path();
            EXPECT_EQ(again.setup.size(), record.setup.size()) << entry.path();
            for (const SgfProperty& p : record.root_properties) {
                if (std::find(rewritten.begin(), rewritten.end(), p.name) != rewritten.end()) {
                    continue;
                }
                // The search compares name and values together, so a property that loses one of
                // several values counts as lost.
                EXPECT_NE(std::find(again.root_properties.begin(), again.root_properties.end(), p),
                          again.root_properties.end())
                    << entry.path() << " lost " << p.name;
            }
        }
    }
    EXPECT_GT(records, 20u);
}

// A number far beyond any real komi is taken as hundredths: 750 becomes 7.5 and -650 becomes -6.5,
// while 99.5 stays. Empty text and words give nothing, which a caller can tell apart from a true
// komi of 0.
TEST(SgfGameInfoTest, KomiWrittenInHundredthsIsReadAsPoints) {
    const std::pair<std::string_view, std::optional<double>> cases[] = {
        {"6.5", 6.5}, {" 7.50 ", 7.5}, {"0", 0.0},     {"-4.5", -4.5},          {"750", 7.5},
        {"650", 6.5}, {"-650", -6.5},  {"99.5", 99.5}, {"seven", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [text, komi] : cases) EXPECT_EQ(sgf_komi_value(text), komi) << text;
}

TEST(SgfGameInfoTest, FirstNodePropertiesAreReadInTheirOrderWithTheirValues) {
    const SgfRecord record =
        _parse_sgf_text("(;GM[1]AB[aa] [bb]\nC[x\\]y]PB[p];B[cc]C[later];W[dd]HA[9])");
    // AB collects both values across the blank between them. The second ';' ends the first node,
    // so C[later] and HA[9] must not appear.
    const std::vector<SgfProperty> expected = {
        {"GM", {"1"}}, {"AB", {"aa", "bb"}}, {"C", {"x]y"}}, {"PB", {"p"}}};
    EXPECT_EQ(record.root_properties, expected);
    EXPECT_TRUE(_parse_sgf_text("GM[1]PB[x]").root_properties.empty()) << "outside any node";
}

// The expected numbers are strings because the parser keeps SBKV and SBKS as text; that way the
// exact form is compared and not just the value.
struct WinRateCase {
    PositionJudgement judgement;
    const char* win_rate;
    const char* lead;  // nullptr: no SBKS
};

TEST(SgfGameInfoTest, TheAnalysisIsWrittenAsWinRatesOnEveryJudgedNode) {
    // Black's chance in percent and Black's lead, rounded to hundredths without trailing zeros.
    const std::vector<WinRateCase> cases = {
        {{55, 1.5}, "55", "1.5"},
        {{48.254, -0.5}, "48.25", "-0.5"},
        {{60.126, 0}, "60.13", "0"},
        {{0.004, -0.004}, "0", "0"},
        {{99.999, 150.25}, "100", "150.25"},
        {{12.5, std::nullopt}, "12.5", nullptr},
        {{33.3, -12.3449}, "33.3", "-12.34"},
    };
    MoveHistory moves;
    GameAnalysis analysis;
    analysis.visits = 32;
    // positions has one entry more than moves: entry 0 judges the board before the first move,
    // entry i + 1 the board after move i. Without this empty entry each judgement would slip to
    // the position before its own.
    analysis.positions.emplace_back();  // the empty board not judged: nothing in the first node
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const int player = i % 2 == 0 ? BLACK : WHITE;
        moves.push_back(MoveRecord::move(player, static_cast<int>(i), 3));
        analysis.positions.push_back(cases[i].judgement);
    }
    moves.push_back(MoveRecord::pass(BLACK));
    analysis.positions.emplace_back();  // the pass not judged
    SgfGameInfo info;
    info.analysis = analysis;
    const std::string text = build_sgf(moves, info);
    const SgfRecord read = _parse_sgf_text(text);
    ASSERT_EQ(read.moves, moves);

    // Both maps are keyed by the number of moves played, so the case at index 0 is expected under
    // 1. Comparing whole maps also shows that keys 0 and 8, the unjudged empty board and the pass,
    // are absent.
    std::map<std::size_t, std::string> win_rates, leads;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        win_rates[i + 1] = cases[i].win_rate;
        if (cases[i].lead) leads[i + 1] = cases[i].lead;
    }
    EXPECT_EQ(read.win_rates, win_rates) << text;
    EXPECT_EQ(read.score_leads, leads) << text;
    EXPECT_NE(text.find(";B[ad]C[B 55.0% W 45.0%, B+1.5]V[1.5]SBKV[55]SBKS[1.5]"),
              std::string::npos)
        << text;

    // A judged empty board has its win rate in the first node.
    analysis.positions.front() = PositionJudgement{47.5, -0.25};
    info.analysis = analysis;
    const SgfRecord with_start = _parse_sgf_text(build_sgf(moves, info));
    EXPECT_EQ(with_start.win_rates.at(0), "47.5");
    EXPECT_EQ(with_start.score_leads.at(0), "-0.25");
    EXPECT_TRUE(_parse_sgf_text(build_sgf(moves, SgfGameInfo{})).win_rates.empty());
}

// The two layers of optional differ in meaning: an empty outer one says that the record carries no
// analysis, an empty inner one that this position was not judged. Three moves need four entries,
// as the empty board comes first.
struct AnalysisCase {
    const char* name;
    std::string text;
    std::optional<std::vector<std::optional<PositionJudgement>>> positions;  // nothing: none
};

TEST(SgfGameInfoTest, TheCarriedAnalysisIsReadBack) {
    using J = PositionJudgement;
    // The compact form counts when it fits the moves: four entries suit three moves, but not two,
    // and then the win rates are read instead. An SBKV outside 0 to 100 or that is no number is
    // dropped, while a bad SBKS costs just the lead. SBKV[70] in the case with variations stands
    // in a second branch, off the main line.
    const std::vector<AnalysisCase> cases = {
        {"our compact form",
         "(;JA[1 300 50.0:0.5 52.5:1.5 - 30.0];B[aa];W[bb];B[cc])",
         {{J{50, 0.5}, J{52.5, 1.5}, std::nullopt, J{30, std::nullopt}}}},
        {"the compact form wins over the win rates",
         "(;JA[1 300 50.0 60.0];B[aa]SBKV[10])",
         {{J{50, std::nullopt}, J{60, std::nullopt}}}},
        {"win rates per node as another program writes them",
         "(;GM[1]FF[4]CA[UTF-8]SZ[19];B[dd]SBKV[55]SBKS[1.5];W[pp]SBKV[48]SBKS[-0.5]"
         ";B[dp]SBKV[60]SBKS[0];W[pd]SBKV[52]SBKS[2];B[jj]SBKV[50]SBKS[x])",
         {{std::nullopt, J{55, 1.5}, J{48, -0.5}, J{60, 0}, J{52, 2}, J{50, std::nullopt}}}},
        {"a win rate in the first node, before the properties, in blanks",
         "(;SBKV[ 45.25 ]KM[6.5];B[aa];W[bb]SBKS[-1]SBKV[40.5])",
         {{J{45.25, std::nullopt}, std::nullopt, J{40.5, -1}}}},
        {"a compact form made for other moves gives way to the win rates",
         "(;JA[1 300 50.0 60.0 70.0 80.0];B[aa]SBKV[61];W[bb])",
         {{std::nullopt, J{61, std::nullopt}, std::nullopt}}},
        {"variations and values out of range are no judgements",
         "(;B[aa]SBKV[150];W[bb]SBKV[-1](;B[cc]SBKV[abc])(;B[dd]SBKV[70]))", std::nullopt},
        {"only the main line",
         "(;B[aa](;W[bb]SBKV[30])(;W[cc]SBKV[70]))",
         {{std::nullopt, std::nullopt, J{30, std::nullopt}}}},
        {"a broken compact form and nothing else", "(;JA[1 300 50.0 x];B[aa])", std::nullopt},
        {"a compact form that judges nothing", "(;JA[1 300 - -];B[aa])", std::nullopt},
        {"no analysis at all", "(;B[aa];W[bb])", std::nullopt},
    };
    for (const AnalysisCase& c : cases) {
        const SgfRecord record = _parse_sgf_text(c.text);
        const auto analysis = sgf_record_analysis(record);
        // An ASSERT, because the dereference of c.positions below relies on both sides agreeing.
        ASSERT_EQ(analysis.has_value(), c.positions.has_value()) << c.name;
        if (analysis) {
            EXPECT_EQ(analysis->positions, *c.positions) << c.name;
        }
        EXPECT_EQ(sgf_game_info_of(record).analysis, analysis) << c.name;
    }
}

TEST(SgfGameInfoTest, OurOwnRecordReadsBackFromEitherForm) {
    const MoveHistory moves = {B(3, 3), W(15, 15), MoveRecord::pass(BLACK), W(2, 15)};
    GameAnalysis analysis;
    analysis.visits = 64;
    // One decimal at most, so neither form rounds anything and equality can be exact. The gap is
    // the position after the pass; it has to come back as a gap and not shift the last judgement.
    analysis.positions = {PositionJudgement{50.5, 0.5}, PositionJudgement{52.5, 1.5},
                          PositionJudgement{40, -3.5}, std::nullopt,
                          PositionJudgement{12.5, -20.5}};
    SgfGameInfo info;
    info.analysis = analysis;
    const std::string text = build_sgf(moves, info);
    EXPECT_EQ(sgf_record_analysis(_parse_sgf_text(text)), analysis);

    // Without the compact form (as another program may save it), the win rates give the same
    // judgements; only the number of visits is not known.
    const std::size_t ja = text.find("JA[");
    ASSERT_NE(ja, std::string::npos);
    // Cuts from "JA[" through the next closing bracket, which is the right one because the compact
    // form consists of numbers, blanks, colons and dashes.
    const std::string stripped = text.substr(0, ja) + text.substr(text.find(']', ja) + 1);
    const auto from_win_rates = sgf_record_analysis(_parse_sgf_text(stripped));
    ASSERT_TRUE(from_win_rates) << stripped;
    EXPECT_EQ(from_win_rates->positions, analysis.positions);
    EXPECT_EQ(from_win_rates->visits, 0);
}

}  // namespace
}  // namespace jorvo
