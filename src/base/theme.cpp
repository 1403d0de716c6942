/*
 * Keeps the current colour theme as an atomic index and answers lookups from two hash maps built
 * once from the colour table. Changing the theme only stores a new index, so a reference returned
 * by T earlier stays valid but still holds the old theme's colour.
 */
#include "base/theme.h"

#include <atomic>
#include <charconv>
#include <unordered_map>

#include "base/config.h"
#include "base/json_file.h"
#include "base/log.h"
#include "base/theme_tables.h"

namespace jorvo {

namespace {

// A name's position is the value kept in current_theme, so a new order needs the same change where
// themes() fills its maps.
constexpr std::string_view THEME_NAMES[] = {"light", "dark"};

struct ThemeEntry {
    std::string text;
    std::array<int, 3> rgb;
};
using ThemeMap = std::unordered_map<std::string_view, ThemeEntry>;

std::shared_ptr<spdlog::logger> log() {
    static auto logger = logging::channel("theme");
    return logger;
}

// Understands "red" and "#rrggbb"; other text gives black. "#4CAF50" is read in pairs from the
// second character on and gives 76, 175, 80.
std::array<int, 3> parse_color(std::string_view text) {
    if (text == "red") return {255, 0, 0};
    std::array<int, 3> rgb = {0, 0, 0};
    if (text.size() != 7 || text[0] != '#') return rgb;
    for (std::size_t i = 0; i < 3; ++i) {
        const char* begin = text.data() + 1 + 2 * i;
        std::from_chars(begin, begin + 2, rgb[i], 16);
    }
    return rgb;
}

ThemeEntry entry_of(const theme_tables::ThemeColor& color) {
    ThemeEntry entry{std::string(color.text), color.rgb};
    // A negative first component marks a colour without a triple of its own.
    if (entry.rgb[0] < 0) entry.rgb = parse_color(color.text);
    return entry;
}

// Indexed like THEME_NAMES.
const std::array<ThemeMap, 2>& themes() {
    static const std::array<ThemeMap, 2> maps = [] {
        std::array<ThemeMap, 2> built;
        for (const auto& row : theme_tables::rows()) {
            // The map keys are views of the table's text, not copies.
            built[0].emplace(row.key, entry_of(row.light));
            built[1].emplace(row.key, entry_of(row.dark));
        }
        return built;
    }();
    return maps;
}

std::atomic<int> current_theme{0};

const ThemeEntry* find_entry(std::string_view key) {
    const ThemeMap& map = themes()[static_cast<std::size_t>(current_theme.load())];
    auto it = map.find(key);
    if (it != map.end()) return &it->second;
    log()->error("Unknown theme key {}", key);
    return nullptr;
}

}  // namespace

const std::string& T(std::string_view key) {
    // Static because T returns a reference, which must outlive the call.
    static const std::string missing = "#ff00ff";
    const ThemeEntry* entry = find_entry(key);
    return entry ? entry->text : missing;
}

std::array<int, 3> T_rgb(std::string_view key) {
    const ThemeEntry* entry = find_entry(key);
    return entry ? entry->rgb : std::array<int, 3>{255, 0, 255};
}

std::string get_theme() {
    return std::string(THEME_NAMES[current_theme.load()]);
}

void set_theme(std::string_view name) {
    for (std::size_t i = 0; i < std::size(THEME_NAMES); ++i) {
        if (THEME_NAMES[i] == name) current_theme.store(static_cast<int>(i));
    }
}

// An unreadable file, or a "theme" that is not a string or not a known name, leaves the current
// theme alone; only a missing entry sets light explicitly.
void _load_theme_from_config() {
    std::string error;
    const auto config = read_json_object(config_file_path(), &error);
    if (!config) {
        log()->warn("Failed to load theme from config: {}", error);
        return;
    }
    const auto entry = config->find("theme");
    if (entry == config->end()) {
        set_theme("light");
    } else if (entry->is_string()) {
        set_theme(entry->get<std::string>());
    }
}

std::vector<std::string> theme_keys() {
    std::vector<std::string> keys;
    for (const auto& row : theme_tables::rows()) keys.emplace_back(row.key);
    return keys;
}

}  // namespace jorvo
