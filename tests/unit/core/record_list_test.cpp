/*
 * Checks how game records from two sources are named, merged, sorted and offered for download. One
 * signed id tells the sources apart: ids below zero are written with L, the others with R, and
 * merge_record_rows negates the ids of its second list. The merged rows then go to
 * sort_record_rows, and a row's date and result feed the download name.
 */
#include "core/record_list.h"

#include <gtest/gtest.h>

namespace jorvo {
namespace {

TEST(RecordList, NumbersTellWhereARecordLives) {
    EXPECT_EQ(record_number_text(123), "R000123");
    EXPECT_EQ(record_number_text(-12), "L000012");
    EXPECT_EQ(record_number_text(0), "R000000");
    EXPECT_EQ(record_number_text(1234567), "R1234567");
}

TEST(RecordList, BothDateFormsBecomeOneSoTheyInterleaveByTime) {
    EXPECT_EQ(record_date_text("2026-08-12T10:00:00"), "2026/08/12 10:00");
    EXPECT_EQ(record_date_text("2026-08-12 10:00"), "2026/08/12 10:00");
    EXPECT_EQ(record_date_text("2026/08/12 10:00"), "2026/08/12 10:00");
    EXPECT_EQ(record_date_text("yesterday"), "yesterday");

    // A server game at 10:05 lies between two local ones; as plain text "-" would sort all
    // server dates before every local one.
    const auto rows = merge_record_rows(
        {{7, "2026-08-12T10:05:00", "a", "b", ""}, {3, "2026-08-11T09:00:00", "a", "c", ""}},
        {{2, "2026/08/12 10:10", "a", "d", ""}, {1, "2026/08/12 10:00", "a", "e", ""}});
    // Rows come back newest first: 10:10 (-2), 10:05 (7), 10:00 (-1), then the day before (3).
    std::vector<std::int64_t> ids;
    for (const RecordRow& row : rows) ids.push_back(row.id);
    EXPECT_EQ(ids, (std::vector<std::int64_t>{-2, 7, -1, 3}));
}

TEST(RecordList, SortingByNumberPutsLocalRecordsFirstAscendingAndLastDescending) {
    auto rows = merge_record_rows({{5, "2026-01-01 00:00", "x", "y", "黒中押し勝ち"}},
                                  {{9, "2026/01/02 00:00", "y", "x", "白中押し勝ち"}});
    // Number order compares the signed ids, so -9 stands before 5. The last argument true turns
    // the order round.
    sort_record_rows(rows, RecordColumn::Number, false);
    EXPECT_EQ(rows.front().id, -9);
    sort_record_rows(rows, RecordColumn::Number, true);
    EXPECT_EQ(rows.front().id, 5);
    sort_record_rows(rows, RecordColumn::Result, false);
    EXPECT_EQ(rows.front().result, "白中押し勝ち");
}

// A tag is the user's colour, then the margin or the kind of win, then W or L from the user's
// side. A win by 6目半 for Black reads 6.5W when the user held Black; an empty result leaves the
// colour alone.
TEST(RecordList, DownloadNamesSayHowTheUserFared) {
    const struct {
        const char* result;
        bool black;
        const char* tag;
    } cases[] = {
        {"白中押し勝ち", false, "MeShiroRW"},
        {"黒6目半勝ち", true, "MeKuro6.5W"},
        {"白時間切れ勝ち", true, "MeKuroTL"},
        {"白12目勝ち", true, "MeKuro12L"},
        {"", true, "MeKuro"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(record_download_tag(c.result, c.black), c.tag) << c.result;
    }
    const RecordRow won{4, "2026/08/12 10:00", "a", "me", "白中押し勝ち"};
    EXPECT_EQ(record_download_name(won, false, "20991231"), "MeShiroRW_20260812.sgf");
    // The row's own date goes into the name when it can be read; otherwise the date passed in
    // takes its place.
    const RecordRow undated{4, "?", "a", "me", "白中押し勝ち"};
    EXPECT_EQ(record_download_name(undated, false, "20991231"), "MeShiroRW_20991231.sgf");
    // Number 1 leaves the name alone; from 2 on the number goes before the extension.
    EXPECT_EQ(numbered_file_name("MeShiroRW_20260812.sgf", 1), "MeShiroRW_20260812.sgf");
    EXPECT_EQ(numbered_file_name("MeShiroRW_20260812.sgf", 2), "MeShiroRW_20260812(2).sgf");
}

}  // namespace
}  // namespace jorvo
