#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <ctime>
#include <string>
#include <utility>

#include "core/sgf.h"

namespace jorvo {

namespace {

void append_escaped(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == ']' || c == '\\') out += '\\';
        out += c;
    }
}

void append_property(std::string& out, std::string_view name, std::string_view value) {
    out += name;
    out += '[';
    append_escaped(out, value);
    out += ']';
}

void append_optional_property(std::string& out, std::string_view name, std::string_view value) {
    if (!value.empty()) append_property(out, name, value);
}

std::string today_local_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return {};
    std::array<char, 32> text{};
    const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%d", &local);
    return std::string(text.data(), length);
}

// Two letters a-z can name at most 26 lines.
bool on_board_of(int x, int y, int board_size) {
    const int lines = std::min(board_size, 26);
    return x >= 0 && y >= 0 && x < lines && y < lines;
}

}  // namespace

std::string format_sgf_komi(double komi) {
    // Fixed notation keeps large whole values as digits ("100000.0", not "1e+05").
    std::array<char, 512> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), komi, std::chars_format::fixed);
    if (error != std::errc{}) return "7.5";  // cannot happen with this buffer; keep a sane value
    std::string formatted(text.data(), end);
    if (std::isfinite(komi) && formatted.find('.') == std::string::npos) formatted += ".0";
    return formatted;
}

std::string build_sgf(const MoveHistory& move_history, const SgfGameInfo& info) {
    std::string out;
    out.reserve(96 + info.black_name.size() + info.white_name.size() + info.result.size() +
                move_history.size() * 6);
    out += "(;GM[1]FF[4]CA[UTF-8]";
    append_property(out, "SZ", std::to_string(info.board_size));
    append_property(out, "KM", format_sgf_komi(info.komi));
    append_optional_property(out, "PB", info.black_name);
    append_optional_property(out, "PW", info.white_name);
    append_optional_property(out, "BR", info.black_rank);
    append_optional_property(out, "WR", info.white_rank);
    append_optional_property(out, "RE", info.result);
    append_property(out, "DT", today_local_date());
    for (const auto& [name, colour] : {std::pair{"AB", BLACK}, std::pair{"AW", WHITE}}) {
        bool named = false;
        for (const SetupStone& stone : info.setup) {
            if (stone.color != colour || !on_board_of(stone.x, stone.y, info.board_size)) continue;
            if (!named) out += name;
            named = true;
            out += '[';
            out += static_cast<char>('a' + stone.x);
            out += static_cast<char>('a' + stone.y);
            out += ']';
        }
    }

    for (const MoveRecord& record : move_history) {
        if (record.action == MoveAction::Resign) break;
        const char colour = record.player == BLACK ? 'B' : 'W';
        if (record.action == MoveAction::Pass) {
            out += ';';
            out += colour;
            out += "[]";
            continue;
        }
        // A point off the board has no place in the record ("tt" would even read as a pass).
        if (!on_board_of(record.x, record.y, info.board_size)) continue;
        out += ';';
        out += colour;
        out += '[';
        out += static_cast<char>('a' + record.x);
        out += static_cast<char>('a' + record.y);
        out += ']';
    }
    out += ")\n";
    return out;
}

std::string build_sgf(const MoveHistory& move_history, std::string_view black_name,
                      std::string_view white_name, std::string_view black_rank,
                      std::string_view white_rank, int board_size, double komi,
                      std::string_view result) {
    return build_sgf(move_history, SgfGameInfo{std::string(black_name),
                                               std::string(white_name),
                                               std::string(black_rank),
                                               std::string(white_rank),
                                               board_size,
                                               komi,
                                               std::string(result),
                                               {}});
}

}  // namespace jorvo
