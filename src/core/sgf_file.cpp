/*
 * Moves game records between disk and memory, turning failures into result values that carry a
 * message. Saving narrows step by step: the overload taking names fills an SgfGameInfo, the next
 * builds the text with build_sgf, and save_sgf_text hands it to write_file_atomically. Loading
 * runs the other way through checks ordered so that each protects the next: kind of file, size,
 * bounded read, UTF-8, parse, board size. A successful load returns the parsed record together
 * with the text it came from.
 */
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
#include "core/sgf.h"

namespace jorvo {

namespace {

// unique_ptr calls this only for a non-null handle, so load_sgf can return or throw anywhere after
// fopen and the file is still closed.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

std::string describe(const std::string& what, const std::filesystem::path& path, int error) {
    return what + " " + path.string() + ": " + std::strerror(error);
}

// Byte length of the UTF-8 sequence starting at bytes[i], or 0 when it is malformed.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const auto continuation = [&](std::size_t k) {
        return k < bytes.size() && (byte(k) & 0xC0u) == 0x80u;
    };
    const unsigned lead = byte(i);
    if (lead < 0x80u) return 1;
    // 0xC0 and 0xC1 are left out because they could only spell ASCII the long way: C1 BF would be
    // 0x7F.
    if (lead >= 0xC2u && lead <= 0xDFu) return continuation(i + 1) ? 2 : 0;
    if (lead >= 0xE0u && lead <= 0xEFu) {
        if (!continuation(i + 1) || !continuation(i + 2)) return 0;
        const unsigned second = byte(i + 1);
        // E0 9F BF would give U+07FF, which already fits in two bytes.
        if (lead == 0xE0u && second < 0xA0u) return 0;   // overlong
        if (lead == 0xEDu && second >= 0xA0u) return 0;  // UTF-16 surrogate
        return 3;
    }
    if (lead >= 0xF0u && lead <= 0xF4u) {
        if (!continuation(i + 1) || !continuation(i + 2) || !continuation(i + 3)) return 0;
        const unsigned second = byte(i + 1);
        if (lead == 0xF0u && second < 0x90u) return 0;   // overlong
        if (lead == 0xF4u && second >= 0x90u) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        // Records are mostly ASCII: step over it eight bytes at a time.
        while (i + 8 <= bytes.size()) {
            // memcpy reads the eight bytes without any alignment demand. The mask tests the top
            // bit of each byte, so byte order does not matter.
            std::uint64_t chunk = 0;
            std::memcpy(&chunk, bytes.data() + i, sizeof chunk);
            if ((chunk & 0x8080808080808080ull) != 0) break;
            i += 8;
        }
        // The fast loop can stop exactly at the end, as with 16 ASCII bytes; without this test the
        // next call would read past the view.
        if (i == bytes.size()) break;
        const std::size_t length = utf8_sequence_length(bytes, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

SgfSaveResult save_sgf_text(const std::filesystem::path& filepath, std::string_view text) {
    try {
        const FileWriteResult written = write_file_atomically(filepath, text);
        return {written.ok, written.error};
    } catch (const std::exception& e) {
        return {false, "cannot save " + filepath.string() + ": " + e.what()};
    }
}

SgfSaveResult save_sgf(const std::filesystem::path& filepath, const MoveHistory& move_history,
                       const SgfGameInfo& info) {
    // build_sgf runs here, outside the try block of save_sgf_text, so its exceptions need this
    // one. The text is complete before any writing starts.
    try {
        return save_sgf_text(filepath, build_sgf(move_history, info));
    } catch (const std::exception& e) {
        return {false, "cannot save " + filepath.string() + ": " + e.what()};
    }
}

SgfSaveResult save_sgf(const std::filesystem::path& filepath, const MoveHistory& move_history,
                       std::string_view black_name, std::string_view white_name,
                       std::string_view black_rank, std::string_view white_rank, int board_size,
                       double komi, std::string_view result) {
    // The argument plain_game_info builds is made before the inner save_sgf is entered, so a
    // failure while copying the names is caught only here.
    try {
        return save_sgf(filepath, move_history,
                        plain_game_info(black_name, white_name, black_rank, white_rank, board_size,
                                        komi, result));
    } catch (const std::exception& e) {
        return {false, "cannot save " + filepath.string() + ": " + e.what()};
    }
}

// A missing SZ counts as 19. Blanks are dropped before comparing, so "19 : 19" passes while
// "19:13" does not.
bool sgf_board_is_19(const SgfRecord& record) {
    const auto size = record.metadata.find("SZ");
    if (size == record.metadata.end()) return true;
    std::string value;
    for (char c : size->second) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') value += c;
    }
    return value == "19" || value == "19:19";
}

SgfLoadResult load_sgf(const std::filesystem::path& filepath) {
    try {
        std::error_code error;
        const auto status = std::filesystem::status(filepath, error);
        if (!std::filesystem::exists(status)) {
            return {std::nullopt, "no such file: " + filepath.string()};
        }
        // Stops directories and pipes before fopen, which could wait on a pipe until something
        // writes to it.
        if (!std::filesystem::is_regular_file(status)) {
            return {std::nullopt, "not a file: " + filepath.string()};
        }
        const auto too_large = [&] {
            return SgfLoadResult{std::nullopt,
                                 "file too large for a game record: " + filepath.string()};
        };
        // On failure file_size returns the largest value of its type, which would look too large;
        // the error test lets the read below decide instead.
        if (std::filesystem::file_size(filepath, error) > SGF_MAX_FILE_BYTES && !error) {
            return too_large();
        }
        FileHandle file(std::fopen(filepath.c_str(), "rb"));
        if (!file) return {std::nullopt, describe("cannot open", filepath, errno)};

        // Read in chunks rather than trusting the size on disk, which can change meanwhile.
        std::string content;
        std::array<char, 1 << 16> buffer{};
        while (true) {
            const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get());
            content.append(buffer.data(), got);
            // Checked after each chunk, so content passes the limit by at most one buffer of 65536
            // bytes. A file of exactly SGF_MAX_FILE_BYTES is accepted.
            if (content.size() > SGF_MAX_FILE_BYTES) return too_large();
            if (got < buffer.size()) break;
        }
        // A short read means either end of file or an error; this tells them apart, so a partly
        // read record is never parsed.
        if (std::ferror(file.get()))
            return {std::nullopt, describe("cannot read", filepath, errno)};
        if (!is_valid_utf8(content)) {
            return {std::nullopt, "not UTF-8 text: " + filepath.string()};
        }
        SgfRecord record = _parse_sgf_text(content);
        // sgf_board_is_19 returns false only when SZ is present, so the at("SZ") below cannot
        // throw.
        if (!sgf_board_is_19(record)) {
            return {std::nullopt, "a record of another board size than 19 (SZ[" +
                                      record.metadata.at("SZ") + "]): " + filepath.string()};
        }
        return {std::move(record), {}, std::move(content)};
    } catch (const std::exception& e) {
        return {std::nullopt, "cannot load " + filepath.string() + ": " + e.what()};
    }
}

}  // namespace jorvo
