#pragma once
// Game records as SGF text (file format 4): one fixed, flat shape written from a move history,
// and a tolerant reader that picks out the move nodes and a few header values of any record.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/constants.h"
#include "core/game_analysis.h"
#include "core/move.h"

namespace jorvo {

// The header properties the reader reports; every other property is ignored.
// JA holds this program's analysis of the game (encode_game_analysis).
inline constexpr std::string_view SGF_METADATA_NAMES[] = {"PB", "PW", "BR", "WR", "SZ",
                                                          "KM", "RE", "DT", "RU", "JA"};

// One property as written: its name and its values (escapes removed).
struct SgfProperty {
    std::string name;
    std::vector<std::string> values;
    friend bool operator==(const SgfProperty&, const SgfProperty&) = default;
};

// Win rates in the form another SGF program keeps them, one value per node: SBKV is Black's
// winning chance in percent and SBKS Black's lead in points, each on the node whose position
// it judges (a move node: the position after its move; the first node: the position before the
// first move).
inline constexpr std::string_view SGF_WIN_RATE_NAME = "SBKV";
inline constexpr std::string_view SGF_SCORE_LEAD_NAME = "SBKS";

// What the reader hands back: the move nodes of the main line in text order (actions Move and
// Pass only), the setup stones (AB, AW) written before the first move, and for each header
// property found, the first value written for it (escapes removed).
struct SgfRecord {
    MoveHistory moves;
    SetupStones setup;
    std::map<std::string, std::string> metadata;
    // Every property of the first node, in the order written.
    std::vector<SgfProperty> root_properties;
    // The SBKV and SBKS texts of the main line by the position their node judges (the number
    // of moves read up to and with that node); the first value for a position is kept.
    std::map<std::size_t, std::string> win_rates;
    std::map<std::size_t, std::string> score_leads;
};

struct SgfGameInfo {
    std::string black_name;
    std::string white_name;
    std::string black_rank;
    std::string white_rank;
    int board_size = BOARD_SIZE;
    double komi = 7.5;
    std::string result;  // e.g. "B+R" or a result text of a counted game; empty writes no RE
    SetupStones setup;   // written as AB and AW in the first node
    // Written as JA in the first node, and on every judged position as SBKV and SBKS; on
    // every judged move also as a comment (C), the lead as the node's value (V) and the
    // biggest mistakes as bad moves (BM).
    std::optional<GameAnalysis> analysis;
    // DT: nothing writes today's local date (a game just played), an empty text writes none
    // (a record that had none).
    std::optional<std::string> date;
    // The rest of a record's first node, written back after the header above; the properties
    // this writer puts there itself (and moves) are skipped.
    std::vector<SgfProperty> other_header;
};

// The record text: "(;GM[1]FF[4]CA[UTF-8]SZ[..]KM[..]" then PB, PW, BR, WR, RE when not empty,
// DT (today's local date unless given), the other header properties, the setup stones (AB, AW)
// when there are any, the analysis, one node per move or pass, ")" and "\n". The first
// resignation ends the moves. A move whose point cannot be written as two letters a-z is left
// out.
std::string build_sgf(const MoveHistory& move_history, const SgfGameInfo& info);
// The header of a game just played: the given values, today's date, nothing else.
SgfGameInfo plain_game_info(std::string_view black_name, std::string_view white_name,
                            std::string_view black_rank, std::string_view white_rank,
                            int board_size, double komi, std::string_view result);
std::string build_sgf(const MoveHistory& move_history, std::string_view black_name = {},
                      std::string_view white_name = {}, std::string_view black_rank = {},
                      std::string_view white_rank = {}, int board_size = BOARD_SIZE,
                      double komi = 7.5, std::string_view result = {});

// Komi as the shortest decimal that reads back as the same number, ".0" kept for whole ones.
std::string format_sgf_komi(double komi);

// Reads any text, never fails: broken or unknown parts are skipped. Takes raw bytes, so text
// in another encoding still yields its moves (its header values come back as the same bytes).
// A move node is a B or W property whose name follows the node marker ";" with nothing but
// white space (space, tab, CR, LF, VT, FF) between them, and whose value is empty or one or
// two letters a-z (empty, one letter and "tt" are passes); a property after another one in the
// same node (a move after a comment) is not a move. Only the main line is read: the first branch at
// every fork, so the text ends at the first ")" outside a value (the end of that line; later games
// of a collection are left out too). Values are never read as structure; a value left open at the
// end is dropped.
SgfRecord _parse_sgf_text(std::string_view content);

struct SgfLoadResult {
    std::optional<SgfRecord> record;  // empty when the file could not be used
    std::string error;                // why, when record is empty
    std::string text;                 // the file's text, when read
    explicit operator bool() const { return record.has_value(); }
};

struct SgfSaveResult {
    bool ok = false;
    std::string error;  // why, when not ok
    explicit operator bool() const { return ok; }
};

// Files larger than this are refused by load_sgf: no game record comes near it.
inline constexpr std::uintmax_t SGF_MAX_FILE_BYTES = 64u * 1024u * 1024u;

// Writes a record's text as the file, whole or not at all (see atomic_file.h).
SgfSaveResult save_sgf_text(const std::filesystem::path& filepath, std::string_view text);
// Writes build_sgf's text to the file (UTF-8, LF line end); open and write failures come back
// as the error.
SgfSaveResult save_sgf(const std::filesystem::path& filepath, const MoveHistory& move_history,
                       const SgfGameInfo& info);
SgfSaveResult save_sgf(const std::filesystem::path& filepath, const MoveHistory& move_history,
                       std::string_view black_name = {}, std::string_view white_name = {},
                       std::string_view black_rank = {}, std::string_view white_rank = {},
                       int board_size = BOARD_SIZE, double komi = 7.5,
                       std::string_view result = {});

// False for a record whose SZ names another board than 19 lines (no SZ means 19).
bool sgf_board_is_19(const SgfRecord& record);

// Reads and parses a file. A missing or unreadable file, one that is too large, text that is
// not valid UTF-8 and a record of another board size than 19 are errors.
SgfLoadResult load_sgf(const std::filesystem::path& filepath);

// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace jorvo
