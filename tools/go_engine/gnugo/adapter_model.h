#pragma once
// The adapter's "model": a small JSON settings file named model.bin (so that it sits where
// KataGo's network file sits) that says how to start GNU Go and how the strength a client asks
// for maps to GNU Go's levels. The build generates it; see model.bin.in for the shipped tables.
//
// Strength. KataGo's strength grows with its search visits; GNU Go's with its level (0-10).
// - By visits (`levels_by_max_visits`): pairs [most visits, level], the first pair whose bound
//   is at least the visits wins, and anything above the last bound plays at `top_level`.
//   Shipped: <=4 → 0, <=24 → 1, <=49 → 2, <=99 → 3, <=199 → 4, <=399 → 5, <=799 → 6,
//   <=1599 → 7, <=3199 → 8, <=6399 → 9, more → 10.
// - By human profile (`levels_by_kyu`, used only with a human model, as KataGo uses profiles
//   only with one): pairs [kyu, level] for rank_Nk and preaz_Nk, the first pair whose kyu is at
//   most N wins; dan and pro-year profiles play at `top_level`. Shipped: 19-20k → 0,
//   17-18k → 1, 15-16k → 2, 13-14k → 3, 11-12k → 4, 10k → 5, 9k → 6, 8k → 7, 7k → 8, 6k → 9,
//   5k and stronger → 10 (GNU Go 3.8 at level 10 plays at about 5-6 kyu).
// - Time (`seconds_by_level`): typical seconds of one move per level on a mid-game position.
//   A query with a time limit plays at the highest allowed level whose typical time fits in
//   half of it, so that the limit holds without cutting GNU Go off.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace jorvo::go_engine {

struct AdapterModel {
    std::string program = "gnugo";                   // looked up on PATH, then in search_dirs
    std::vector<std::filesystem::path> search_dirs;  // e.g. /usr/games, where Debian puts it
    std::vector<std::pair<int, int>> levels_by_max_visits;
    std::vector<std::pair<int, int>> levels_by_kyu;
    int top_level = 10;
    std::vector<double> seconds_by_level;
};

struct AdapterModelResult {
    std::optional<AdapterModel> model;
    std::string error;  // KataGo's wording: "Error loading or parsing model file ..."
};

AdapterModelResult load_adapter_model(const std::filesystem::path& file);
AdapterModelResult parse_adapter_model(const std::string& text, const std::string& file_name);

// The GNU Go level for a visit count.
int level_for_visits(const AdapterModel& model, long long visits);

// A human-style profile as KataGo names them: rank_20k … rank_1k, rank_1d … rank_9d, the same
// with preaz_, and proyear_1800 … proyear_2023.
struct HumanProfile {
    enum class Kind { Kyu, Dan, ProYear } kind = Kind::Kyu;
    int value = 0;  // kyu, dan or year
};
std::optional<HumanProfile> parse_human_profile(const std::string& name);
int level_for_profile(const AdapterModel& model, const HumanProfile& profile);

// `level` lowered until its typical move time fits in half of `max_time_s`.
int level_within_time(const AdapterModel& model, int level, double max_time_s);

// The GNU Go program: PATH first, then the model's folders.
std::optional<std::filesystem::path> locate_gnugo(const AdapterModel& model);

}  // namespace jorvo::go_engine
