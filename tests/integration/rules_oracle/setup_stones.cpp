/*
 * Walks through SGF text once and picks out the stones placed by AB and AW, noting whether any of
 * them come after a B or W move. It does not build a game tree: it remembers the last property
 * name and applies it to each bracketed value that follows, so AB[dd][pp] gives two black stones.
 */
#include "setup_stones.h"

#include <cctype>
#include <string>

#include "core/constants.h"

namespace jorvo::testing {

namespace {

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

}  // namespace

SetupScan scan_setup_stones(std::string_view sgf) {
    SetupScan scan;
    bool moves_begun = false;
    std::string_view name;  // property whose values follow
    std::size_t i = 0;
    while (i < sgf.size()) {
        const char c = sgf[i];
        if (c == '[') {
            std::size_t end = i + 1;
            std::string value;
            while (end < sgf.size() && sgf[end] != ']') {
                // A backslash makes the next character part of the value, so an escaped "]" inside
                // a comment does not end it.
                if (sgf[end] == '\\' && end + 1 < sgf.size()) ++end;
                value += sgf[end++];
            }
            if (name == "B" || name == "W") moves_begun = true;
            // Only two-letter points are taken; an empty value or a compressed rectangle such as
            // "aa:cc" adds no stone.
            if ((name == "AB" || name == "AW") && value.size() == 2) {
                if (moves_begun) scan.after_first_move = true;
                // Letters count from 'a' as 0, so "dp" becomes x 3, y 15.
                scan.stones.push_back(
                    {name == "AB" ? BLACK : WHITE, {value[0] - 'a', value[1] - 'a'}});
            }
            i = end + 1;
            continue;
        }
        if (is_upper(c)) {
            const std::size_t start = i;
            while (i < sgf.size() && std::isalpha(static_cast<unsigned char>(sgf[i]))) ++i;
            name = sgf.substr(start, i - start);
            continue;
        }
        // A new node or a variation boundary ends the reach of the last property name.
        if (c == ';' || c == '(' || c == ')') name = {};
        ++i;
    }
    return scan;
}

}  // namespace jorvo::testing
