// libFuzzer target for the SGF reader: no input may crash it, and whatever it reads must come
// back unchanged through the writer.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/constants.h"
#include "core/sgf.h"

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

    const char* names[] = {"PB", "PW", "BR", "WR", "RE"};
    const std::string rebuilt = jorvo::build_sgf(
        record.moves, metadata_or_empty(record, "PB"), metadata_or_empty(record, "PW"),
        metadata_or_empty(record, "BR"), metadata_or_empty(record, "WR"), jorvo::BOARD_SIZE, 6.5,
        metadata_or_empty(record, "RE"));
    const jorvo::SgfRecord again = jorvo::_parse_sgf_text(rebuilt);
    require(again.moves == record.moves);
    for (const char* name : names) {
        require(metadata_or_empty(again, name) == metadata_or_empty(record, name));
    }

    (void)jorvo::is_valid_utf8(text);
    return 0;
}
