/*
 * Reads a settings file whole into one JSON object and writes an object back through a temporary
 * file renamed over the target. Failures are reported by an empty optional or false, plus a text
 * when the caller passed an error string; on success that string is not touched.
 */
#include "base/json_file.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace jorvo {

namespace fs = std::filesystem;

namespace {

void set_error(std::string* error, std::string text) {
    if (error) *error = std::move(text);
}

// The process id and the counter keep two processes, or two threads of one, from writing to the
// same temporary file: igo_config.json gives igo_config.json.tmp-412-0, then -1.
fs::path temporary_beside(const fs::path& path) {
    static std::atomic<unsigned> counter{0};
    return path.parent_path() / (path.filename().string() + ".tmp-" + std::to_string(::getpid()) +
                                 "-" + std::to_string(counter.fetch_add(1)));
}

}  // namespace

std::optional<nlohmann::ordered_json> read_json_object(const fs::path& path, std::string* error) {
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
    // The last argument turns parse exceptions off; bad input yields a discarded value instead.
    auto parsed = nlohmann::ordered_json::parse(body, nullptr, false);
    if (parsed.is_discarded()) {
        set_error(error, path.string() + " is not valid JSON");
        return std::nullopt;
    }
    if (!parsed.is_object()) {
        set_error(error, path.string() + " does not hold a JSON object");
        return std::nullopt;
    }
    return parsed;
}

bool write_json_atomically(const fs::path& path, const nlohmann::ordered_json& value,
                           std::string* error) {
    const fs::path temporary = temporary_beside(path);
    std::error_code ec;
    try {
        // Bytes that are not valid UTF-8 are replaced rather than making dump throw.
        const std::string text =
            value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        std::FILE* file = std::fopen(temporary.c_str(), "wb");
        if (!file) {
            set_error(error, "cannot create " + temporary.string());
            return false;
        }
        bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
        // The call stands before "&& written" in each of these steps so that it runs even after an
        // earlier failure; fclose in particular has to release the file.
        written = std::fflush(file) == 0 && written;
        // The data is forced to disk before the rename, so that a crash cannot leave the final
        // name on contents that were never stored.
        written = ::fsync(::fileno(file)) == 0 && written;
        written = std::fclose(file) == 0 && written;
        if (!written) {
            fs::remove(temporary, ec);
            set_error(error, "cannot write " + temporary.string());
            return false;
        }
        fs::rename(temporary, path, ec);
        if (ec) {
            fs::remove(temporary, ec);
            set_error(error, "cannot replace " + path.string());
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        fs::remove(temporary, ec);
        set_error(error, e.what());
        return false;
    }
}

}  // namespace jorvo
