/*
 * Decides whether a file is a KataGo network, picks one from a list of folders, and names a
 * downloaded network and its license file. Recognition has two stages: a cheap suffix test on the
 * name, then a parse of the first 256 bytes of text, unpacked by zlib when gzipped. The folder
 * search builds on both, and the download naming shares the suffix test, so a name it yields also
 * passes the search's name test. Filesystem errors count as no network found.
 */
#include "engine/network_files.h"

#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <system_error>

namespace jorvo {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t MAX_MODEL_NAME = 96;
constexpr int MIN_MODEL_VERSION = 3;
// Far above any version KataGo has made; a larger number means the file is something else.
constexpr int MAX_MODEL_VERSION = 1000;

bool has_network_suffix(std::string_view name) {
    return name.ends_with(".bin.gz") || name.ends_with(".bin");
}

bool is_name_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

bool is_space(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// The first bytes of the file as its text reads (gzip reads plain files as they are).
std::string leading_text(const fs::path& file, unsigned length) {
    gzFile in = gzopen(file.c_str(), "rb");
    if (!in) return {};
    std::string text(length, '\0');
    // gzread gives -1 on an error and 0 for an empty file; both end as an empty text, which the
    // header test rejects for lack of a name.
    const int got = gzread(in, text.data(), length);
    gzclose(in);
    text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return text;
}

// Expects optional white space, a name, white space, a version and white space again. For example,
// "net-b18 14 22" gives a name of 7 characters and version 14, so it passes; "net-b18 = 14" fails
// because '=' is no digit.
bool header_is_network(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && is_space(text[at])) ++at;
    const std::size_t name_start = at;
    while (at < text.size() && is_name_char(text[at])) ++at;
    const std::size_t name_length = at - name_start;
    if (name_length == 0 || name_length > MAX_MODEL_NAME) return false;
    if (at >= text.size() || !is_space(text[at])) return false;
    while (at < text.size() && is_space(text[at])) ++at;
    int version = 0;
    std::size_t digits = 0;
    // Five digits at most keep the version far from integer overflow. A longer number stops here
    // with a digit still next, so the white space test below rejects it.
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])) && digits < 5) {
        version = version * 10 + (text[at] - '0');
        ++at;
        ++digits;
    }
    // A number that runs to the end of the text is refused too, since the 256-byte limit may have
    // cut it short.
    if (digits == 0 || at >= text.size() || !is_space(text[at])) return false;
    return version >= MIN_MODEL_VERSION && version <= MAX_MODEL_VERSION;
}

}  // namespace

fs::path user_katago_data_dir(const fs::path& home, const std::string& data_dir_name) {
    return home / ".local" / "share" / data_dir_name / "katago";
}

std::vector<fs::path> network_search_dirs(const fs::path& engine_dir,
                                          const fs::path& user_data_dir) {
    return {engine_dir, user_data_dir};
}

bool is_katago_network_file(const fs::path& file) {
    return has_network_suffix(file.filename().string()) && has_katago_network_header(file);
}

bool has_katago_network_header(const fs::path& file) {
    std::error_code ec;
    // The error_code form returns false for a missing or unreadable path instead of throwing, and
    // a folder named like a network is dropped here.
    if (!fs::is_regular_file(file, ec)) return false;
    return header_is_network(leading_text(file, 256));
}

std::optional<fs::path> find_network_in(const fs::path& dir) {
    std::error_code ec;
    std::vector<fs::path> candidates;
    // A folder that cannot be opened sets ec and skips the loop; an error midway ends it but keeps
    // the candidates found so far.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (has_network_suffix(it->path().filename().string())) candidates.push_back(it->path());
    }
    // Directory order is unspecified, so sorting makes the choice repeatable. The order is
    // textual: "b10.bin" comes before "b9.bin".
    std::sort(candidates.begin(), candidates.end());
    for (const auto& candidate : candidates) {
        if (is_katago_network_file(candidate)) return candidate;
    }
    return std::nullopt;
}

std::optional<fs::path> installed_network_path(const std::vector<fs::path>& search_dirs) {
    for (const auto& dir : search_dirs) {
        if (auto found = find_network_in(dir)) return found;
    }
    return std::nullopt;
}

std::string network_file_name_for(std::string_view url) {
    // The query and fragment go first, because a slash inside them would mislead the rfind below:
    // "nets/a.bin.gz?from=x/y" must give "a.bin.gz".
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = url.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
    const bool plain =
        !last.empty() && last.front() != '.' &&
        std::all_of(last.begin(), last.end(), [](char c) { return is_name_char(c) || c == '.'; });
    if (plain && has_network_suffix(last) && last != ".bin" && last != ".bin.gz") {
        return std::string(last);
    }
    return DEFAULT_NETWORK_FILE_NAME;
}

fs::path network_license_path(const fs::path& network) {
    // Appending to the whole name keeps "a.bin" and "a.bin.gz" apart, and the .txt ending keeps
    // the license out of the network search.
    return network.parent_path() / (network.filename().string() + ".LICENSE.txt");
}

std::string katago_network_license_text(const std::string& network_file_name,
                                        const std::string& source_url) {
    // The notice the license asks to travel with every copy, after a line on where this copy
    // was taken from.
    static constexpr std::string_view MIT_NOTICE =
        R"(It comes from KataGo's public repository (https://github.com/lightvector/KataGo),
where it is covered by the repository's MIT license:

Copyright 2025 David J Wu ("lightvector") and/or other authors of the content in this repository.

Permission is hereby granted, free of charge, to any person obtaining a copy of this software and
associated documentation files (the "Software"), to deal in the Software without restriction,
including without limitation the rights to use, copy, modify, merge, publish, distribute,
sublicense, and/or sell copies of the Software, and to permit persons to whom the Software is
furnished to do so, subject to the following conditions:

The above copyright notice and this permission notice shall be included in all copies or
substantial portions of the Software.

THE SOFTWARE IS PROVIDED "AS IS", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR IMPLIED, INCLUDING BUT
NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY, FITNESS FOR A PARTICULAR PURPOSE AND
NONINFRINGEMENT. IN NO EVENT SHALL THE AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM,
DAMAGES OR OTHER LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,
OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE SOFTWARE.
)";
    return "The file " + network_file_name + " beside this text is a trained network of KataGo,\n" +
           "downloaded by Jorvo GO from " + source_url + "\n" + std::string(MIT_NOTICE);
}

}  // namespace jorvo
