#pragma once
// The user's game records as one list: the server's and the local database's merged, numbered
// by where they live, sorted by a column, and named for download.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace jorvo {

// One listed record. A server record keeps its server id (at least 0); a local record carries
// the negative of its local id, so the sign tells where it lives.
struct RecordRow {
    std::int64_t id = 0;
    std::string date;  // "YYYY/MM/DD HH:MM" whatever form it came in
    std::string black_name;
    std::string white_name;
    std::string result;
    friend bool operator==(const RecordRow&, const RecordRow&) = default;
};

enum class RecordColumn { Number, Date, Black, White, Result };
inline constexpr int RECORD_COLUMN_COUNT = 5;

// "R000123" for server record 123, "L000012" for local record 12.
std::string record_number_text(std::int64_t id);

// A date of either source ("2026-08-12T10:00:00", "2026-08-12 10:00", "2026/08/12 10:00") as
// "2026/08/12 10:00"; text that is no such date comes back unchanged.
std::string record_date_text(const std::string& text);

// Server rows, then local rows (ids negated by the caller or not: a local row's id is made
// negative here), newest first; rows of the same minute keep that order.
std::vector<RecordRow> merge_record_rows(std::vector<RecordRow> server_rows,
                                         std::vector<RecordRow> local_rows);

// Sorted by the column's value (the id for the number column); stable, so equal values keep
// their order.
void sort_record_rows(std::vector<RecordRow>& rows, RecordColumn column, bool descending);

// The download name's tag, seen from the user: "Me", "Kuro" or "Shiro", the margin ("6.5" for
// 6目半, "R" for a resignation, "T" for time, else nothing), then "W", "L" or nothing.
std::string record_download_tag(const std::string& result, bool user_is_black);

// "{tag}_{YYYYMMDD}.sgf" with the first eight digits of the date, or `today` (YYYYMMDD) when the
// date has fewer.
std::string record_download_name(const RecordRow& row, bool user_is_black,
                                 const std::string& today);

// The name with "(2)", "(3)", ... before the extension for the second, third, ... attempt.
std::string numbered_file_name(const std::string& name, int attempt);

}  // namespace jorvo
