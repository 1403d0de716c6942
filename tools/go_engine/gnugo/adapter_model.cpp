/*
 * Loads the JSON settings and turns a requested strength into a level. parse_adapter_model checks
 * the text and returns either a model or an error, with exceptions from the JSON library caught
 * and turned into messages. A level then comes from level_for_visits or level_for_profile, and
 * level_within_time can lower it to suit a time limit. The table lookups take the first pair that
 * fits, so the order of pairs in the file matters.
 */
#include "adapter_model.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "engine/child_process.h"

namespace jorvo::go_engine {

namespace {

constexpr const char* kFormat = "jorvo-gnugo-engine-model";

std::vector<std::pair<int, int>> read_pairs(const nlohmann::json& j, const char* key) {
    std::vector<std::pair<int, int>> pairs;
    for (const auto& item : j.at(key)) {
        if (!item.is_array() || item.size() != 2) {
            throw std::runtime_error(std::string(key) + " must hold [bound, level] pairs");
        }
        int level = item[1].get<int>();
        if (level < 0 || level > 20)
            throw std::runtime_error("level out of range in " + std::string(key));
        // Pairs stay in file order and are not sorted, though the lookups depend on that order.
        pairs.emplace_back(item[0].get<int>(), level);
    }
    return pairs;
}

}  // namespace

AdapterModelResult parse_adapter_model(const std::string& text, const std::string& file_name) {
    AdapterModelResult result;
    const std::string prefix = "Error loading or parsing model file " + file_name + ": ";
    try {
        auto j = nlohmann::json::parse(text);
        if (!j.is_object() || j.value("format", "") != kFormat) {
            result.error =
                prefix + "not a model this engine can use (expected format \"" + kFormat + "\")";
            return result;
        }
        AdapterModel model;
        const auto& gnugo = j.at("gnugo");
        model.program = gnugo.at("program").get<std::string>();
        for (const auto& dir : gnugo.value("search_dirs", nlohmann::json::array())) {
            model.search_dirs.emplace_back(dir.get<std::string>());
        }
        model.levels_by_max_visits = read_pairs(j, "levels_by_max_visits");
        model.levels_by_kyu = read_pairs(j, "levels_by_kyu");
        model.top_level = j.at("top_level").get<int>();
        model.seconds_by_level = j.at("seconds_by_level").get<std::vector<double>>();
        // Times are looked up by level, so level 0 up to top_level need one each: a top_level of
        // 10 calls for 11 entries. level_within_time indexes the list without a further check.
        if (model.top_level < 0 || model.top_level > 20 ||
            model.seconds_by_level.size() != static_cast<std::size_t>(model.top_level + 1)) {
            result.error = prefix + "seconds_by_level must give one time per level 0-top_level";
            return result;
        }
        // Set after the last check, so a result with an error holds no model.
        result.model = std::move(model);
    } catch (const std::exception& e) {
        result.error = prefix + e.what();
    }
    return result;
}

AdapterModelResult load_adapter_model(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        AdapterModelResult result;
        result.error = "Error loading or parsing model file " + file.string() +
                       ": Could not open file " + file.string() +
                       " - does not exist or invalid permissions?";
        return result;
    }
    std::stringstream text;
    text << in.rdbuf();
    return parse_adapter_model(text.str(), file.string());
}

int level_for_visits(const AdapterModel& model, long long visits) {
    // Bounds must rise through the table. With 4, 24 and 49, a request for 30 visits passes the
    // first two and takes the level of the third.
    for (const auto& [bound, level] : model.levels_by_max_visits) {
        if (visits <= bound) return level;
    }
    return model.top_level;
}

std::optional<HumanProfile> parse_human_profile(const std::string& name) {
    auto number_after = [&](std::size_t pos, std::size_t end) -> std::optional<int> {
        // Refuses an empty range and more than four digits, which also keeps the value far from
        // overflowing an int.
        if (pos >= end || end - pos > 4) return std::nullopt;
        int value = 0;
        for (std::size_t i = pos; i < end; ++i) {
            if (name[i] < '0' || name[i] > '9') return std::nullopt;
            value = value * 10 + (name[i] - '0');
        }
        return value;
    };
    for (const char* prefix : {"rank_", "preaz_"}) {
        const std::string p = prefix;
        // A usable name has at least one digit and a unit letter after the prefix.
        if (name.rfind(p, 0) != 0 || name.size() < p.size() + 2) continue;
        char unit = name.back();
        // The last character is the unit and is left out of the number: "rank_12k" gives 12 and
        // 'k'.
        auto value = number_after(p.size(), name.size() - 1);
        if (!value) return std::nullopt;
        if (unit == 'k' && *value >= 1 && *value <= 20) {
            return HumanProfile{HumanProfile::Kind::Kyu, *value};
        }
        if (unit == 'd' && *value >= 1 && *value <= 9) {
            return HumanProfile{HumanProfile::Kind::Dan, *value};
        }
        return std::nullopt;
    }
    if (name.rfind("proyear_", 0) == 0) {
        // The digits start at 8, the length of "proyear_".
        auto year = number_after(8, name.size());
        if (year && *year >= 1800 && *year <= 2023) {
            return HumanProfile{HumanProfile::Kind::ProYear, *year};
        }
    }
    return std::nullopt;
}

int level_for_profile(const AdapterModel& model, const HumanProfile& profile) {
    if (profile.kind != HumanProfile::Kind::Kyu) return model.top_level;
    // Kyu bounds must fall through the table, since a larger kyu is weaker. With 19, 17, 15, 13
    // and 11, a 12 kyu profile first fits at 11.
    for (const auto& [kyu, level] : model.levels_by_kyu) {
        if (profile.value >= kyu) return level;
    }
    return model.top_level;
}

int level_within_time(const AdapterModel& model, int level, double max_time_s) {
    // A pair may name a level up to 20, above top_level, for which there is no time; the clamp
    // keeps the index inside the list.
    level = std::clamp(level, 0, model.top_level);
    // With a limit of 10 seconds, a level that typically takes 6 is passed over and one that takes
    // 5 is kept. Level 0 is returned even when its own time does not fit.
    while (level > 0 && model.seconds_by_level[static_cast<std::size_t>(level)] > max_time_s / 2) {
        --level;
    }
    return level;
}

std::optional<std::filesystem::path> locate_gnugo(const AdapterModel& model) {
    return find_executable(model.program, model.search_dirs);
}

}  // namespace jorvo::go_engine
