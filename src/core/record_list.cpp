/*
 * Merges, sorts and names game records for a list. merge_record_rows brings dates to one
 * fixed-width form and gives local rows negative ids, then sorts newest first; later calls to
 * sort_record_rows reorder the same rows by another column. The download functions work on one
 * row: the tag is read out of its Japanese result text, the day out of its date, and
 * numbered_file_name varies the finished name for repeated attempts.
 */
#include "core/record_list.h"

#include <algorithm>
#include <cstdio>

namespace jorvo {

namespace {

// Compares plain characters, so the bytes of multi-byte UTF-8 text such as 目 simply fail the test.
bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string digits_of(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (is_digit(c)) out += c;
    }
    return out;
}

bool starts_with(const std::string& text, const std::string& head) {
    // rfind with position 0 tests only the start of the text and does not search the rest.
    return text.rfind(head, 0) == 0;
}

}  // namespace

std::string record_number_text(std::int64_t id) {
    char text[32];
    // Six digits is a minimum width: 123 gives "R000123", 1234567 gives "R1234567". Id 0 counts as
    // a server record.
    std::snprintf(text, sizeof text, "%c%06lld", id < 0 ? 'L' : 'R',
                  static_cast<long long>(id < 0 ? -id : id));
    return text;
}

std::string record_date_text(const std::string& text) {
    // YYYY?MM?DD?HH:MM with any one separator between the date's parts and the time.
    if (text.size() < 16) return text;
    // These are the digit positions; 4, 7 and 10 hold separators and are not tested. Anything
    // after the minutes is cut off, and text already converted comes out the same.
    for (int i : {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15}) {
        if (!is_digit(text[static_cast<std::size_t>(i)])) return text;
    }
    if (text[13] != ':') return text;
    return text.substr(0, 4) + "/" + text.substr(5, 2) + "/" + text.substr(8, 2) + " " +
           text.substr(11, 5);
}

std::vector<RecordRow> merge_record_rows(std::vector<RecordRow> server_rows,
                                         std::vector<RecordRow> local_rows) {
    std::vector<RecordRow> rows;
    rows.reserve(server_rows.size() + local_rows.size());
    for (RecordRow& row : server_rows) {
        row.date = record_date_text(row.date);
        rows.push_back(std::move(row));
    }
    for (RecordRow& row : local_rows) {
        row.date = record_date_text(row.date);
        // Only positive ids are negated, so a row whose caller already did it keeps its sign.
        if (row.id > 0) row.id = -row.id;
        rows.push_back(std::move(row));
    }
    // The dates must be converted by now: year first and fixed width make string order the order
    // of time.
    sort_record_rows(rows, RecordColumn::Date, true);
    return rows;
}

void sort_record_rows(std::vector<RecordRow>& rows, RecordColumn column, bool descending) {
    const auto key = [column](const RecordRow& row) -> const std::string& {
        switch (column) {
            case RecordColumn::Black:
                return row.black_name;
            case RecordColumn::White:
                return row.white_name;
            case RecordColumn::Result:
                return row.result;
            default:
                return row.date;
        }
    };
    std::stable_sort(rows.begin(), rows.end(), [&](const RecordRow& a, const RecordRow& b) {
        // Descending swaps the operands instead of negating the result, so equal rows still
        // compare as equal, which stable_sort needs to keep their order. Ascending ids put local
        // rows first: -12, -3, 5.
        if (column == RecordColumn::Number) return descending ? b.id < a.id : a.id < b.id;
        return descending ? key(b) < key(a) : key(a) < key(b);
    });
}

std::string record_download_tag(const std::string& result, bool user_is_black) {
    std::string tag = user_is_black ? "MeKuro" : "MeShiro";
    const std::string moku = "目";
    // For "黒6目半勝ち" and a Black user, start walks back from 目 over the 6, 半 adds ".5" and the
    // leading 黒 adds "W": "MeKuro6.5W".
    const auto at = result.find(moku);
    std::size_t start = at;
    while (start != std::string::npos && start > 0 && is_digit(result[start - 1])) --start;
    if (at != std::string::npos && start < at) {
        tag += result.substr(start, at - start);
        if (result.compare(at + moku.size(), std::string("半").size(), "半") == 0) tag += ".5";
    } else if (result.find("中押") != std::string::npos ||
               result.find("投了") != std::string::npos) {
        tag += "R";
    } else if (result.find("時間") != std::string::npos) {
        tag += "T";
    }
    const std::string mine = user_is_black ? "黒" : "白";
    const std::string theirs = user_is_black ? "白" : "黒";
    if (starts_with(result, mine)) {
        tag += "W";
    } else if (starts_with(result, theirs)) {
        tag += "L";
    }
    return tag;
}

std::string record_download_name(const RecordRow& row, bool user_is_black,
                                 const std::string& today) {
    const std::string digits = digits_of(row.date);
    // "2026/08/12 10:00" has the digits 202608121000, of which 20260812 is used.
    const std::string day = digits.size() >= 8 ? digits.substr(0, 8) : today;
    return record_download_tag(row.result, user_is_black) + "_" + day + ".sgf";
}

std::string numbered_file_name(const std::string& name, int attempt) {
    if (attempt <= 1) return name;
    // The last dot is taken because a margin may hold one too: "MeKuro6.5W_20260812.sgf" becomes
    // "MeKuro6.5W_20260812(2).sgf".
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    return stem + "(" + std::to_string(attempt) + ")" + extension;
}

}  // namespace jorvo
