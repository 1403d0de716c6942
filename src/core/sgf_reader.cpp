#include <cstring>
#include <string>

#include "core/sgf.h"

namespace jorvo {

namespace {

// The scanner only ever looks for "[" outside values and for the "]" that closes one; the
// property name and the node marker are found by looking back from the "[" over the text since
// the previous value closed. Every byte is visited a bounded number of times, nothing recurses,
// and the tree structure is never tracked, so nesting depth costs nothing.

bool is_upper(char c) {
    return c >= 'A' && c <= 'Z';
}

bool is_lower(char c) {
    return c >= 'a' && c <= 'z';
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Index of the "]" closing the value that starts at value_begin, or npos when it stays open.
// A "]" is escaped exactly when an odd run of backslashes stands directly before it.
std::size_t find_value_end(std::string_view text, std::size_t value_begin) {
    std::size_t from = value_begin;
    while (from < text.size()) {
        const void* hit = std::memchr(text.data() + from, ']', text.size() - from);
        if (hit == nullptr) return std::string_view::npos;
        const std::size_t close =
            static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
        std::size_t backslashes = 0;
        while (close - backslashes > value_begin && text[close - backslashes - 1] == '\\') {
            ++backslashes;
        }
        if (backslashes % 2 == 0) return close;
        from = close + 1;
    }
    return std::string_view::npos;
}

std::string unescape(std::string_view raw) {
    std::string value;
    value.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\\') {
            ++i;
            if (i == raw.size()) break;
        }
        value += raw[i];
    }
    return value;
}

int metadata_slot(std::string_view name) {
    for (std::size_t i = 0; i < std::size(SGF_METADATA_NAMES); ++i) {
        if (SGF_METADATA_NAMES[i] == name) return static_cast<int>(i);
    }
    return -1;
}

std::string value_text(std::string_view raw) {
    return raw.find('\\') == std::string_view::npos ? std::string(raw) : unescape(raw);
}

// Node markers between two values: every ";" there, since no value lies between them.
std::size_t node_markers(std::string_view text, std::size_t begin, std::size_t end) {
    std::size_t count = 0;
    while (begin < end) {
        const void* hit = std::memchr(text.data() + begin, ';', end - begin);
        if (hit == nullptr) break;
        ++count;
        begin = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data()) + 1;
    }
    return count;
}

// A move value unescaped is at most two letters, so its raw form is at most four bytes.
constexpr std::size_t MAX_RAW_MOVE_VALUE = 4;

void read_move(std::string_view raw, int player, MoveHistory& moves) {
    if (raw.size() > MAX_RAW_MOVE_VALUE) return;
    const std::string value =
        raw.find('\\') == std::string_view::npos ? std::string(raw) : unescape(raw);
    if (value.size() > 2) return;
    for (char c : value) {
        if (!is_lower(c)) return;
    }
    // "tt" is the older way to write a pass, still read as one on 19 lines.
    if (value.size() == 2 && value != "tt") {
        moves.push_back(MoveRecord::move(player, value[0] - 'a', value[1] - 'a'));
    } else {
        moves.push_back(MoveRecord::pass(player));
    }
}

// A setup stone is a point of two letters on the board; anything else is skipped.
void read_setup(std::string_view raw, int color, SetupStones& setup) {
    if (raw.size() != 2 || !is_lower(raw[0]) || !is_lower(raw[1])) return;
    const int x = raw[0] - 'a';
    const int y = raw[1] - 'a';
    if (x >= BOARD_SIZE || y >= BOARD_SIZE) return;
    setup.push_back({x, y, color});
}

}  // namespace

SgfRecord _parse_sgf_text(std::string_view content) {
    SgfRecord record;
    bool found[std::size(SGF_METADATA_NAMES)] = {};
    std::size_t metadata_left = std::size(SGF_METADATA_NAMES);

    std::size_t segment_begin = 0;  // first byte after the last value closed
    std::string_view property;      // the name the last value was written under
    std::size_t nodes = 0;          // node markers met so far
    bool last_in_root = false;      // the last value went to root_properties
    while (segment_begin < content.size()) {
        const void* hit =
            std::memchr(content.data() + segment_begin, '[', content.size() - segment_begin);
        if (hit == nullptr) break;
        const std::size_t open =
            static_cast<std::size_t>(static_cast<const char*>(hit) - content.data());
        // The main line ends where its first branch closes.
        if (std::memchr(content.data() + segment_begin, ')', open - segment_begin) != nullptr)
            break;
        const std::size_t value_begin = open + 1;
        const std::size_t close = find_value_end(content, value_begin);
        if (close == std::string_view::npos) break;  // an open value at the end is dropped

        std::size_t name_begin = open;
        while (name_begin > segment_begin && is_upper(content[name_begin - 1])) --name_begin;
        const std::string_view name = content.substr(name_begin, open - name_begin);
        const std::string_view raw = content.substr(value_begin, close - value_begin);

        // A value right after another one belongs to the same property (AB[aa][bb]).
        std::size_t gap = name_begin;
        while (gap > segment_begin && is_space(content[gap - 1])) --gap;
        const bool continues = name.empty() && gap == segment_begin && segment_begin > 0;
        if (!name.empty()) property = name;
        const std::string_view setup_name = continues ? property : name;

        nodes += node_markers(content, segment_begin, name_begin);
        if (nodes == 1 && !name.empty()) {
            record.root_properties.push_back({std::string(name), {value_text(raw)}});
            last_in_root = true;
        } else if (nodes == 1 && continues && last_in_root) {
            record.root_properties.back().values.push_back(value_text(raw));
        } else {
            last_in_root = false;
        }

        if ((setup_name == "AB" || setup_name == "AW") && record.moves.empty()) {
            read_setup(raw, setup_name == "AB" ? BLACK : WHITE, record.setup);
        } else if (name == "B" || name == "W") {
            std::size_t before = name_begin;
            while (before > segment_begin && is_space(content[before - 1])) --before;
            if (before > segment_begin && content[before - 1] == ';') {
                read_move(raw, name == "B" ? BLACK : WHITE, record.moves);
            }
        } else if ((name == SGF_WIN_RATE_NAME || name == SGF_SCORE_LEAD_NAME) && nodes > 0) {
            auto& by_position = name == SGF_WIN_RATE_NAME ? record.win_rates : record.score_leads;
            by_position.emplace(record.moves.size(), value_text(raw));
        } else if (metadata_left > 0 && name.size() == 2) {
            const int slot = metadata_slot(name);
            if (slot >= 0 && !found[slot]) {
                found[slot] = true;
                --metadata_left;
                record.metadata.emplace(std::string(name), value_text(raw));
            }
        }
        segment_begin = close + 1;
    }
    return record;
}

}  // namespace jorvo
