/*
 * Checks the rank tables of four languages and the conversions between ratings, rank names and
 * displayed sub-levels that are built on them. A rating finds its row in the table of the chosen
 * language, and a rank name maps back to a rating near the middle of its row. Translating a rank
 * goes through that rating, so the tables' offsets decide the result. The Elo update is tested
 * separately, including its floor, its rounding and inputs that are not usable numbers.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/ratings.h"

namespace jorvo {
namespace {

// Plain substring search: one match is enough, wherever it stands in the text.
bool contains_any(std::string_view text, std::initializer_list<std::string_view> marks) {
    for (std::string_view m : marks) {
        if (text.find(m) != std::string_view::npos) return true;
    }
    return false;
}

TEST(RankTablesTest, LanguagesSelectTheirTables) {
    ASSERT_EQ(ELO_RANGES_BY_LANG.size(), 4u);
    // Comparing data pointers shows that the very same table is returned; two tables with equal
    // contents would not pass.
    EXPECT_EQ(get_elo_ranges("ja").data(), ELO_RANGES.data());
    EXPECT_EQ(get_elo_ranges("zh").data(), ELO_RANGES_ZH.data());
    EXPECT_EQ(get_elo_ranges("en").data(), ELO_RANGES_EN.data());
    EXPECT_EQ(get_elo_ranges("ko").data(), ELO_RANGES_KO.data());
    // Codes must match exactly, so capitals or a region suffix lead to the Japanese table just as
    // an unknown language does.
    for (const char* other : {"fr", "", "JA", "zh-TW"}) {
        EXPECT_EQ(get_elo_ranges(other).data(), ELO_RANGES.data()) << other;
    }
}

// Contiguous rows, strongest first: nine professional ranks, nine amateur dan ranks, then kyu.
TEST(RankTablesTest, EveryTableIsContiguousAndOrdered) {
    struct Expect {
        std::string_view lang;
        std::size_t rows;
        int low, high;
        std::string_view strongest, weakest;
    };
    // Eighteen dan rows plus twenty kyu rows make 38. Korean stops at 15 kyu, so it has 33.
    const std::vector<Expect> expected = {
        {"ja", 38, 400, 4100, "プロ9段", "20級"},
        {"zh", 38, 500, 4200, "职业九段", "二十级"},
        {"en", 38, 450, 4150, "Pro 9 Dan", "20 Kyu"},
        {"ko", 33, 400, 3800, "프로9단", "15급"},
    };
    for (const Expect& e : expected) {
        SCOPED_TRACE(std::string(e.lang));
        const RankTable table = get_elo_ranges(e.lang);
        ASSERT_EQ(table.size(), e.rows);
        EXPECT_EQ(table.front().name, e.strongest);
        EXPECT_EQ(table.front().high, e.high);
        EXPECT_EQ(table.back().name, e.weakest);
        EXPECT_EQ(table.back().low, e.low);
        // insert reports false for a name already present. Names must be unique within a table
        // because ranks are looked up by name.
        std::set<std::string_view> names;
        for (std::size_t i = 0; i < table.size(); ++i) {
            const RankRange& row = table[i];
            EXPECT_LE(row.low, row.high) << row.name;
            EXPECT_TRUE(names.insert(row.name).second) << "duplicate " << row.name;
            // Bounds are inclusive integers, so each row has to start one point above the top of
            // the next weaker row. A gap would leave a rating without a rank, and an overlap would
            // give it two.
            if (i + 1 < table.size()) {
                EXPECT_EQ(row.low, table[i + 1].high + 1) << row.name;
            }
            // The row index is the reference here: rows 0 to 8 must carry a professional mark, and
            // rows 0 to 17 must count as dan, professionals included.
            const bool pro = contains_any(row.name, {"プロ", "职业", "Pro ", "프로"});
            EXPECT_EQ(pro, i < 9) << row.name;
            EXPECT_EQ(_is_dan_rank(row.name), i < 18) << row.name;
        }
    }
}

TEST(RankTablesTest, SubLevelWordsPerLanguage) {
    // Chinese and Japanese differ only in the character for strong, and French shows the fallback
    // to Japanese.
    const std::vector<std::tuple<const char*, const char*, const char*, const char*>> cases = {
        {"ja", "弱", "中", "強"}, {"en", "-", "=", "+"},    {"zh", "弱", "中", "强"},
        {"ko", "약", "중", "강"}, {"fr", "弱", "中", "強"},
    };
    for (const auto& [lang, weak, middle, strong] : cases) {
        const SubLevelLabels& l = sub_level_labels(lang);
        EXPECT_EQ(l.weak, weak) << lang;
        EXPECT_EQ(l.middle, middle) << lang;
        EXPECT_EQ(l.strong, strong) << lang;
    }
}

TEST(EloUpdateTest, ExpectedScoreAndRounding) {
    struct Case {
        double mine, opponent, score;
        int result;
    };
    // Equal ratings expect 0.5, so a win adds 16, which fits a factor of 32. Against an opponent
    // 200 points stronger the expected score is about 0.24, so a win adds about 24.3 and 1500
    // becomes 1524.
    const std::vector<Case> cases = {
        {1500, 1500, 1.0, 1516},     {1500, 1500, 0.0, 1484},
        {1500, 1500, 0.5, 1500},     {1500, 1700, 1.0, 1524},
        {1700, 1500, 0.0, 1676},     {400, 1000, 0.0, 400},  // the floor holds
        {410, 410, 0.0, 400},                                // 394 is lifted to the floor
        {5000, 1000, 1.0, 5000},                             // no ceiling, and nothing left to gain
        {1500.5, 1500.5, 0.5, 1500},  // an exact half goes to the even neighbour
        {1501.5, 1501.5, 0.5, 1502},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(calculate_elo_update(c.mine, c.opponent, c.score), c.result)
            << c.mine << " vs " << c.opponent << " score " << c.score;
    }
}

// A NaN opponent leaves the player's rating as it was, while a NaN own rating becomes the minimum.
// A result beyond int is clamped, since converting such a double to int is undefined in C++.
TEST(EloUpdateTest, NonsenseInputsStayDefined) {
    EXPECT_EQ(calculate_elo_update(1500, std::nan(""), 1.0), 1500);
    EXPECT_EQ(calculate_elo_update(std::nan(""), 1500, 1.0), ELO_MIN);
    EXPECT_EQ(calculate_elo_update(1e12, 1500, 1.0), INT_MAX);
}

TEST(DisplayRankTest, RankAndSubLevelByLanguage) {
    struct Case {
        int elo;
        const char* lang;
        const char* text;
    };
    // A row is split into thirds: for 1級 in Japanese the middle part runs from 1950 to 1999 and
    // the strong part from 2000 to 2049. Ratings beyond either end of a table take the outermost
    // rank and its outermost sub-level, but zero and below show dashes.
    const std::vector<Case> cases = {
        {1949, "ja", "1級(弱)"},
        {1950, "ja", "1級(中)"},
        {2000, "ja", "1級(強)"},
        {2049, "ja", "1級(強)"},
        {5000, "ja", "プロ9段(強)"},
        {100, "ja", "20級(弱)"},
        {1, "ja", "20級(弱)"},
        {0, "ja", "---"},
        {-20, "en", "---"},
        {1950, "en", "1 Kyu(-)"},
        {1000, "ko", "7급(약)"},
        {2000, "zh", "一级(弱)"},
        {450, "zh", "二十级(弱)"},
        {9999, "ko", "프로9단(강)"},
        {1950, "fr", "1級(中)"},
        // 9段 spans 201 points, so its thirds are 67 wide.
        {3166, "ja", "9段(弱)"},
        {3167, "ja", "9段(中)"},
        {3234, "ja", "9段(強)"},
        {3233, "ja", "9段(中)"},
        {1099, "zh", "十一级(强)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(elo_to_display_rank(c.elo, c.lang), c.text) << c.elo << " " << c.lang;
    }
}

// Unlike the display form, elo_to_rank gives a rank for every integer: zero and negative ratings
// get the weakest one instead of dashes.
TEST(DisplayRankTest, SameRatingDiffersByLanguage) {
    EXPECT_EQ(elo_to_rank(1974, "ja"), "1級");
    EXPECT_EQ(elo_to_rank(1974, "zh"), "二级");
    EXPECT_EQ(elo_to_rank(1974, "en"), "1 Kyu");
    EXPECT_EQ(elo_to_rank(1974, "ko"), "2단");
    EXPECT_EQ(elo_to_rank(1974, "de"), "1級");
    EXPECT_EQ(elo_to_rank(INT_MAX, "ja"), "プロ9段");
    EXPECT_EQ(elo_to_rank(INT_MIN, "en"), "20 Kyu");
    EXPECT_EQ(elo_to_rank(0, "ko"), "15급");
}

TEST(RankConversionTest, InitialRatingFromAnyLanguage) {
    // The result is the middle of the row, rounded down, in whichever table holds the name. The
    // same grade therefore differs by language: 1級 gives 1974, but "1 Kyu" gives 2024 because the
    // English table lies 50 points higher. Names found in no table give 1050.
    const std::vector<std::pair<const char*, int>> cases = {
        {"1級", 1974},   {"9段", 3200}, {"プロ9段", 4025}, {"二级", 1949},
        {"1 Kyu", 2024}, {"15급", 429}, {"unknown", 1050}, {"", 1050},
    };
    for (const auto& [rank, elo] : cases) EXPECT_EQ(rank_to_initial_elo(rank), elo) << rank;
}

TEST(RankConversionTest, JapaneseRankInAnotherLanguage) {
    struct Case {
        const char* key;
        const char* lang;
        const char* result;
    };
    // 1級 becomes 1974, which the Chinese table calls 二级 and the Korean one 2단. プロ9段 becomes 4025,
    // above the Korean top of 3800, and its key comes back unchanged instead of being clamped. An
    // unknown key is also returned as it is, not turned into the rank for 1050.
    const std::vector<Case> cases = {
        {"1級", "zh", "二级"},          {"1級", "en", "1 Kyu"}, {"1級", "ko", "2단"},
        {"1級", "ja", "1級"},           {"1級", "fr", "1級"},   {"20級", "ko", "15급"},
        {"プロ9段", "ko", "プロ9段"},   {"20級", "zh", "20級"}, {"1 Kyu", "en", "1 Kyu"},
        {"nonsense", "ja", "nonsense"}, {"8段", "en", "7 Dan"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rank_to_localized(c.key, c.lang), c.result) << c.key << " " << c.lang;
    }
}

TEST(RankConversionTest, RegistrationRanksLeaveOutProfessionals) {
    // The counts are the table sizes less the nine professional rows: 38 - 9 = 29, and 33 - 9 = 24
    // for Korean.
    const std::vector<std::tuple<const char*, std::size_t, const char*, const char*>> cases = {
        {"ja", 29, "9段", "20級"}, {"zh", 29, "九段", "二十级"}, {"en", 29, "9 Dan", "20 Kyu"},
        {"ko", 24, "9단", "15급"}, {"xx", 29, "9段", "20級"},
    };
    for (const auto& [lang, count, first, last] : cases) {
        const std::vector<std::string> ranks = get_localized_go_ranks(lang);
        ASSERT_EQ(ranks.size(), count) << lang;
        EXPECT_EQ(ranks.front(), first) << lang;
        EXPECT_EQ(ranks.back(), last) << lang;
        // A rank chosen at registration must survive being stored as a rating: its starting rating
        // has to fall inside its own row when read back in the same language.
        for (const std::string& r : ranks) {
            EXPECT_EQ(localized_rank_to_internal(r), r);
            EXPECT_EQ(elo_to_rank(rank_to_initial_elo(r), lang), r) << "round trip " << r;
        }
    }
}

TEST(RankConversionTest, DanRanksInEveryLanguage) {
    // The test has to work without a digit, as in プロ初段, and without regard to case, as in "5 dan".
    // An empty name is not a dan rank.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"9段", true},  {"プロ初段", true}, {"2단", true},   {"Pro 1 Dan", true}, {"5 dan", true},
        {"1級", false}, {"1 Kyu", false},   {"15급", false}, {"二级", false},     {"", false},
    };
    for (const auto& [rank, dan] : cases) EXPECT_EQ(_is_dan_rank(rank), dan) << rank;
}

}  // namespace
}  // namespace jorvo
