/*
 * Resolves text keys in the current language and keeps that choice in the config file. For each
 * language, three tables are merged on first use into one hash map, which is only read afterwards.
 * The current language is an atomic index shared by all threads; it selects the map for a lookup,
 * and index 0 serves as the fallback. Loading passes the stored code through the same check as
 * set_language, while saving writes the code it is given and leaves the current language as it is.
 */
#include "base/lang.h"

#include <atomic>
#include <initializer_list>
#include <unordered_map>

#include "base/config.h"
#include "base/json_file.h"
#include "base/lang_tables.h"
#include "base/log.h"

namespace jorvo {

namespace {

using TextMap = std::unordered_map<std::string_view, std::string_view>;

std::shared_ptr<spdlog::logger> log() {
    // The channel is fetched on the first call and then kept, so logging is not touched during
    // static initialisation of this file.
    static auto logger = logging::channel("lang");
    return logger;
}

// The map stores views, not copies, so the characters behind the entries must live as long as the
// map, which here is the whole process. emplace keeps an existing key: if two tables hold the same
// key, the table listed earlier wins.
TextMap to_map(std::initializer_list<std::span<const lang_tables::TextEntry>> tables) {
    TextMap map;
    for (const auto& table : tables) {
        for (const auto& entry : table) map.emplace(entry.key, entry.text);
    }
    return map;
}

// Indexed like LANGUAGE_CODES.
const std::array<TextMap, 4>& tables() {
    using namespace lang_tables;
    // Built once on the first call; C++ makes threads that arrive meanwhile wait. Row and code
    // must stay in step: "zh" has index 2, so the Chinese tables have to be the third row. A new
    // language needs a row here, a larger array size and a code at the same position.
    static const std::array<TextMap, 4> maps = {
        to_map({japanese(), japanese_windows(), japanese_access()}),
        to_map({english(), english_windows(), english_access()}),
        to_map({chinese(), chinese_windows(), chinese_access()}),
        to_map({korean(), korean_windows(), korean_access()})};
    return maps;
}

// Exact, case-sensitive match: "en" gives 1, while "EN" and "en-US" give -1.
int language_index(std::string_view code) {
    for (std::size_t i = 0; i < std::size(LANGUAGE_CODES); ++i) {
        if (LANGUAGE_CODES[i] == code) return static_cast<int>(i);
    }
    return -1;
}

// Read from worker threads too; a word-sized value replaced whole needs no lock.
std::atomic<int> current_language{0};

// `language` indexes the array unchecked, so it must come from language_index after a test for -1,
// or be 0. A missing key gives an empty view.
std::string_view text_in(int language, std::string_view key) {
    const TextMap& map = tables()[static_cast<std::size_t>(language)];
    auto it = map.find(key);
    return it == map.end() ? std::string_view() : it->second;
}

}  // namespace

namespace lang_detail {

// An empty stored text counts as missing, since both show up as an empty view. With "ko" current,
// a key is tried in row 3, then in row 0, and is finally returned itself, so an unknown key is
// visible on screen instead of blank.
std::string lookup(std::string_view key) {
    std::string_view text = text_in(current_language.load(std::memory_order_relaxed), key);
    if (text.empty()) text = text_in(0, key);
    if (text.empty()) text = key;
    return std::string(text);
}

std::string lookup_formatted(std::string_view key, const std::vector<std::string>& args) {
    std::string text = lookup(key);
    // The stored text is still intact when formatting fails, so the user sees it with its
    // placeholders and the key goes to the debug log.
    if (auto formatted = format_placeholders(text, args)) return std::move(*formatted);
    log()->debug("L() format failed for key={}", key);
    return text;
}

}  // namespace lang_detail

void set_language(std::string_view code) {
    const int index = language_index(code);
    // Storing tested indexes alone is what lets lookup and get_language index their arrays without
    // a check. Relaxed order is enough because the maps do not depend on this store.
    if (index >= 0) current_language.store(index, std::memory_order_relaxed);
}

std::string get_language() {
    return std::string(LANGUAGE_CODES[current_language.load(std::memory_order_relaxed)]);
}

// An unreadable file, a "language" that is not a string and an unknown code all leave the current
// language as it was, which at start-up is index 0, "ja". A file that lacks the key sets "ja"
// explicitly.
void _load_language_from_config() {
    std::string error;
    const auto config = read_json_object(config_file_path(), &error);
    if (!config) {
        log()->warn("Failed to load language from config: {}", error);
        return;
    }
    const auto entry = config->find("language");
    if (entry == config->end()) {
        set_language("ja");
    } else if (entry->is_string()) {
        set_language(entry->get<std::string>());
    }
}

// Reads the file again just before writing, so that the other settings go back with their present
// values. An existing "language" keeps its position among the keys; a new one is appended. A
// failed write is logged and not reported to the caller.
void _save_language_to_config(std::string_view code) {
    const auto path = config_file_path();
    auto config = read_json_object(path);
    if (!config) {
        log()->debug("No existing config, creating new");
        config = nlohmann::ordered_json::object();
    }
    (*config)["language"] = std::string(code);
    std::string error;
    if (!write_json_atomically(path, *config, &error)) {
        log()->warn("Failed to save language to config: {}", error);
    }
}

// Holds the keys of all three merged tables, each once, in the unspecified order of the hash map;
// sort them before comparing two languages. The current language plays no part.
std::vector<std::string> language_keys(std::string_view code) {
    std::vector<std::string> keys;
    const int index = language_index(code);
    if (index < 0) return keys;
    for (const auto& [key, text] : tables()[static_cast<std::size_t>(index)]) {
        keys.emplace_back(key);
    }
    return keys;
}

}  // namespace jorvo
