/*
 * Builds a map of keys and values from configuration text and serves typed, range-checked lookups
 * on it. load reads the file and hands its text to parse, which stores the lines first and the
 * overrides after them in the same map, so a later value replaces an earlier one. The typed
 * lookups all pass through get_string, which records the key in used_; unused_keys reports the
 * map's keys missing from that set, so its answer depends on the lookups made before it. Unusable
 * input raises ConfigAbort.
 */
#include "engine_config.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <sstream>

namespace jorvo::go_engine {

namespace {

// The set includes '\r', so files with Windows line endings, which load reads untranslated in
// binary mode, give the same keys and values as others. Text of nothing but blanks becomes empty.
std::string trim(const std::string& s) {
    auto begin = s.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    auto end = s.find_last_not_of(" \t\r\n");
    return s.substr(begin, end - begin + 1);
}

// The character goes through unsigned char because std::tolower is undefined for negative values
// other than EOF, which a plain char may hold.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> parse_override_pairs(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) comma = text.size();
        std::string item = trim(text.substr(start, comma - start));
        start = comma + 1;
        // Empty items are skipped, so "a=1,,b=2," gives two pairs and an empty text gives none.
        if (item.empty()) continue;
        auto eq = item.find('=');
        if (eq == std::string::npos) {
            // A comma always separates items, so a value cannot contain one: "k=1,2" leaves the
            // item "2", which has no '=' and ends here.
            throw ConfigAbort("Could not parse kv pair, could not find '=' in:" + item);
        }
        // Only the first '=' splits the item: "k=a=b" gives the key "k" and the value "a=b".
        pairs.emplace_back(trim(item.substr(0, eq)), trim(item.substr(eq + 1)));
    }
    return pairs;
}

EngineConfig EngineConfig::load(const std::filesystem::path& file,
                                const std::vector<std::string>& override_texts) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw ConfigAbort("Could not open config file " + file.string() +
                          " - does not exist or invalid permissions?");
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str(), file.string(), override_texts);
}

EngineConfig EngineConfig::parse(const std::string& file_text, const std::string& file_name,
                                 const std::vector<std::string>& override_texts) {
    EngineConfig config;
    config.file_name_ = file_name;
    std::istringstream lines(file_text);
    std::string line;
    int line_number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error message is
        // the line's place in the file.
        ++line_number;
        // A '#' starts a comment anywhere on the line, even inside a value: "logDir = a#b" stores
        // "a".
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        line = trim(line);
        if (line.empty()) continue;
        auto eq = line.find('=');
        if (eq == std::string::npos) {
            throw ConfigAbort("Could not parse line " + std::to_string(line_number) +
                              " in config file " + file_name + ": " + line);
        }
        std::string key = trim(line.substr(0, eq));
        // Only the key must have text; "logFile =" is accepted and stores an empty value.
        if (key.empty()) {
            throw ConfigAbort("Empty key on line " + std::to_string(line_number) +
                              " in config file " + file_name);
        }
        config.values_[key] = trim(line.substr(eq + 1));
    }
    for (const auto& text : override_texts) config.apply_override_text(text);
    return config;
}

void EngineConfig::apply_override_text(const std::string& text) {
    // The whole text is split before the first assignment, so a malformed item raises ConfigAbort
    // without any pair of that text being applied.
    for (auto& [key, value] : parse_override_pairs(text)) values_[key] = value;
}

std::string EngineConfig::get_string(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) {
        throw ConfigAbort("Could not find key '" + key + "' in config file " + file_name_);
    }
    // Marked before the typed lookups convert the value, so a key counts as used even when its
    // value is then refused.
    used_.insert(key);
    return it->second;
}

bool EngineConfig::get_bool(const std::string& key) const {
    std::string v = lower(get_string(key));
    if (v == "true" || v == "1") return true;
    if (v == "false" || v == "0") return false;
    // Quotes the value from the map, because v has already been changed to lower case. at() finds
    // the key, as get_string would have raised otherwise.
    throw ConfigAbort("Could not parse '" + values_.at(key) + "' as bool for key '" + key +
                      "' in config file " + file_name_);
}

int EngineConfig::get_int(const std::string& key, int min, int max) const {
    std::string v = get_string(key);
    // Parsing into a long long lets a number too large for int, such as 3000000000, reach the
    // range check and get the range message. Only one beyond long long is reported as unparsable.
    long long parsed = 0;
    auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
    // The end must be reached as well, which refuses "12abc" and "3.5", where from_chars stops
    // early without an error.
    if (ec != std::errc() || end != v.data() + v.size()) {
        throw ConfigAbort("Could not parse '" + v + "' as int for key '" + key +
                          "' in config file " + file_name_);
    }
    if (parsed < min || parsed > max) {
        throw ConfigAbort("Key '" + key + "' must be in the range " + std::to_string(min) + " to " +
                          std::to_string(max) + " in config file " + file_name_);
    }
    return static_cast<int>(parsed);
}

double EngineConfig::get_double(const std::string& key, double min, double max) const {
    std::string v = get_string(key);
    double parsed = 0;
    std::istringstream in(v);
    // The classic locale keeps '.' as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    in >> parsed;
    // Reading must have reached the end of the text, so "1.5x" is refused although 1.5 was read
    // from it.
    if (in.fail() || !in.eof() || !std::isfinite(parsed)) {
        throw ConfigAbort("Could not parse '" + v + "' as double for key '" + key +
                          "' in config file " + file_name_);
    }
    if (parsed < min || parsed > max) {
        // A stream prints the limits briefly, 0.5 as "0.5", where std::to_string would give
        // "0.500000".
        std::ostringstream range;
        range << min << " to " << max;
        throw ConfigAbort("Key '" + key + "' must be in the range " + range.str() +
                          " in config file " + file_name_);
    }
    return parsed;
}

// The fallback stands in for a missing key only. In this and the three lookups below, a key that
// is present but malformed or out of range still raises ConfigAbort, and the fallback itself is
// not checked against the range.
std::string EngineConfig::string_or(const std::string& key, const std::string& fallback) const {
    return contains(key) ? get_string(key) : fallback;
}

bool EngineConfig::bool_or(const std::string& key, bool fallback) const {
    return contains(key) ? get_bool(key) : fallback;
}

int EngineConfig::int_or(const std::string& key, int min, int max, int fallback) const {
    return contains(key) ? get_int(key, min, max) : fallback;
}

double EngineConfig::double_or(const std::string& key, double min, double max,
                               double fallback) const {
    return contains(key) ? get_double(key, min, max) : fallback;
}

std::vector<std::string> EngineConfig::unused_keys() const {
    std::vector<std::string> unused;
    // The map iterates in key order, which is what makes the result sorted.
    for (const auto& [key, value] : values_) {
        if (!used_.count(key)) unused.push_back(key);
    }
    return unused;
}

}  // namespace jorvo::go_engine
