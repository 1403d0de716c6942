// libFuzzer target for the SGF reader: no input may crash it, and whatever it reads must come
// back through the writer (less the points off the board, which the writer leaves out).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/sgf.h"
#include "core/sgf_game_info.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool is_letter_coordinate(int value) {
    return value >= 0 && value < 26;
}

std::string metadata_or_empty(const jorvo::SgfRecord& record, const char* name) {
    const auto it = record.metadata.find(name);
    return it == record.metadata.end() ? std::string() : it->second;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const jorvo::SgfRecord record = jorvo::_parse_sgf_text(text);

    // Every move node takes at least ";B[]".
    require(record.moves.size() <= size / 4);
    for (const jorvo::MoveRecord& move : record.moves) {
        require(move.player == jorvo::BLACK || move.player == jorvo::WHITE);
        if (move.action == jorvo::MoveAction::Pass) {
            require(move.x == -1 && move.y == -1);
        } else {
            require(move.action == jorvo::MoveAction::Move);
            require(is_letter_coordinate(move.x) && is_letter_coordinate(move.y));
        }
    }
    std::size_t metadata_bytes = 0;
    for (const auto& [name, value] : record.metadata) {
        bool known = false;
        for (std::string_view candidate : jorvo::SGF_METADATA_NAMES) known |= candidate == name;
        require(known);
        metadata_bytes += value.size();
    }
    require(metadata_bytes <= size);

    // Every setup stone takes at least "[aa]" and lies on the board.
    require(record.setup.size() <= size / 4);
    for (const jorvo::SetupStone& stone : record.setup) {
        require(stone.color == jorvo::BLACK || stone.color == jorvo::WHITE);
        require(stone.x >= 0 && stone.y >= 0 && stone.x < jorvo::BOARD_SIZE &&
                stone.y < jorvo::BOARD_SIZE);
    }

    const char* names[] = {"PB", "PW", "BR", "WR", "RE"};
    jorvo::SgfGameInfo info;
    info.black_name = metadata_or_empty(record, "PB");
    info.white_name = metadata_or_empty(record, "PW");
    info.black_rank = metadata_or_empty(record, "BR");
    info.white_rank = metadata_or_empty(record, "WR");
    info.result = metadata_or_empty(record, "RE");
    info.komi = 6.5;
    info.setup = record.setup;
    const std::string rebuilt = jorvo::build_sgf(record.moves, info);
    const jorvo::SgfRecord again = jorvo::_parse_sgf_text(rebuilt);
    // The writer leaves out the points off the board; everything else comes back, the setup
    // stones black ones first.
    jorvo::MoveHistory on_board;
    for (const jorvo::MoveRecord& move : record.moves) {
        if (move.action == jorvo::MoveAction::Pass ||
            (move.x < jorvo::BOARD_SIZE && move.y < jorvo::BOARD_SIZE)) {
            on_board.push_back(move);
        }
    }
    require(again.moves == on_board);
    jorvo::SetupStones by_colour;
    for (int colour : {jorvo::BLACK, jorvo::WHITE}) {
        for (const jorvo::SetupStone& stone : record.setup) {
            if (stone.color == colour) by_colour.push_back(stone);
        }
    }
    require(again.setup == by_colour);
    for (const char* name : names) {
        require(metadata_or_empty(again, name) == metadata_or_empty(record, name));
    }

    // The first node's properties and the win rates come from the text, in bounds.
    std::size_t root_bytes = 0;
    for (const jorvo::SgfProperty& property : record.root_properties) {
        require(!property.name.empty() && !property.values.empty());
        for (char c : property.name) require(c >= 'A' && c <= 'Z');
        for (const std::string& value : property.values) root_bytes += value.size();
    }
    require(root_bytes <= size);
    for (const auto* by_position : {&record.win_rates, &record.score_leads}) {
        for (const auto& [position, value] : *by_position) {
            require(position <= record.moves.size());
            require(value.size() <= size);
        }
    }

    // Written again with its own header, the record keeps the rest of its first node, and what
    // analysis it carries fits its moves.
    const jorvo::SgfGameInfo own = jorvo::sgf_game_info_of(record);
    if (own.analysis) require(own.analysis->positions.size() == record.moves.size() + 1);
    const jorvo::SgfRecord kept = jorvo::_parse_sgf_text(jorvo::build_sgf(record.moves, own));
    const std::string_view rewritten[] = {"GM", "FF", "CA", "SZ",   "KM",  "PB", "PW",
                                          "BR", "WR", "RE", "DT",   "AB",  "AW", "AE",
                                          "JA", "B",  "W",  "SBKV", "SBKS"};
    for (const jorvo::SgfProperty& property : record.root_properties) {
        bool ours = false;
        for (std::string_view name : rewritten) ours |= property.name == name;
        if (ours) continue;
        bool found = false;
        for (const jorvo::SgfProperty& back : kept.root_properties) found |= back == property;
        require(found);
    }
    require(kept.moves == on_board);

    (void)jorvo::is_valid_utf8(text);
    return 0;
}
