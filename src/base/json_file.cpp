/*
 * Loads a settings file into an ordered JSON object and writes one back through the atomic file
 * writer. Both directions report failure by their return value and put the reason into an optional
 * string, so the result has to be tested before use. Reading goes from raw bytes through a parse
 * that does not throw to a check of the top-level type. Writing builds the complete text in memory
 * first, so a failure while serialising leaves the file alone.
 */
#include "base/json_file.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "core/atomic_file.h"

namespace jorvo {

namespace fs = std::filesystem;

namespace {

// A null `error` is allowed: the reason is then dropped and the caller still learns of the failure
// from the return value.
void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

}  // namespace

std::optional<nlohmann::ordered_json> read_json_object(const fs::path& path, std::string* error) {
    // Binary mode hands over the bytes as stored, without line-end translation on Windows.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        set_error(error, "cannot open " + path.string());
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        set_error(error, "cannot read " + path.string());
        return std::nullopt;
    }
    // A UTF-8 byte-order mark (left by some editors) is not part of the JSON text.
    const std::string_view body = text.starts_with("\xEF\xBB\xBF")
                                      ? std::string_view(text).substr(3)
                                      : std::string_view(text);
    // The last argument turns exceptions off, so malformed text, an empty file included, comes
    // back as a discarded value.
    auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        set_error(error, path.string() + " is not valid JSON");
        return std::nullopt;
    }
    // A file holding `[1]` or `5` parses but is refused here, so callers can go straight to find
    // and access by key.
    if (!parsed.is_object()) {
        set_error(error, path.string() + " does not hold a JSON object");
        return std::nullopt;
    }
    return parsed;
}

bool write_json_atomically(const fs::path& path, const nlohmann::ordered_json& value,
                           std::string* error) {
    try {
        // The `replace` handler writes U+FFFD for bytes that are not valid UTF-8, where the
        // default handler would throw and nothing would be saved.
        const std::string text =
            value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        const FileWriteResult written = write_file_atomically(path, text);
        if (!written) set_error(error, written.error);
        return written.ok;
    } catch (const std::exception& e) {
        // Exceptions, a failed allocation for example, end as the same false result as a failed
        // write, so callers have one failure path.
        set_error(error, e.what());
        return false;
    }
}

}  // namespace jorvo
