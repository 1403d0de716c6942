// How few visits a whole-game analysis can take and still judge like the same engine at 400:
// real games (ended by counting or resignation, 200 moves or more) judged position by position
// through the staged engine exactly as the review asks (a fresh engine per game and visit
// count, the shared network in the user's KataGo data folder), at each visit count and at the
// reference count. For each count it prints the rank correlation (Spearman) of the lead for
// Black per position with the reference's, game by game; the same for the lead each move gains
// its mover; how often the side that just moved looks better than before its move (the lead
// from its side grew: real KataGo 38-51 %); and how many of each side's five costliest moves
// by the reference (the largest losses of lead by their mover) the count finds among its own
// five costliest of that side within two moves. It ends with the fewest visits whose rank
// correlation is 0.9 or more on every game.
//
// Usage: go_engine_judge_bench [--jobs N] [--visits 1,8,...] [--reference V] [record.sgf ...]
// (records: the six real games below by default; jobs: engines run at once, 2 by default)

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "review_run.h"

namespace {

namespace fs = std::filesystem;
using namespace jorvo;
using namespace jorvo::bench;

constexpr double kKeptCorrelation = 0.9;
constexpr int kCostliest = 5;
constexpr std::size_t kNear = 2;

struct Options {
    std::vector<fs::path> records;
    std::vector<int> visits{1, 8, 16, 24, 32, 48, 64};
    int reference = 400;
    int jobs = 2;
};

std::vector<int> parse_counts(const std::string& text) {
    std::vector<int> counts;
    std::istringstream in(text);
    for (std::string item; std::getline(in, item, ',');) counts.push_back(std::stoi(item));
    return counts;
}

Options parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--jobs") {
            options.jobs = std::max(1, std::stoi(value()));
        } else if (arg == "--visits") {
            options.visits = parse_counts(value());
        } else if (arg == "--reference") {
            options.reference = std::stoi(value());
        } else if (arg.rfind("--", 0) == 0) {
            throw std::runtime_error("unknown argument " + arg);
        } else {
            options.records.emplace_back(arg);
        }
    }
    if (options.records.empty()) {
        // Real games without a handicap, ended by counting or resignation, between programs
        // and between people and programs.
        for (const char* name : {"yenw-0002.sgf", "yenw-0003.sgf", "yenw-0022.sgf", "yenw-0033.sgf",
                                 "yenw-0116.sgf", "yenw-0117.sgf"}) {
            options.records.push_back(fs::path(JORVO_SHARED_DATA_DIR) / "sgf/real" / name);
        }
    }
    return options;
}

// Ranks from 1, ties given the mean of the ranks they span.
std::vector<double> ranks(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<double> rank(values.size());
    for (std::size_t i = 0; i < order.size();) {
        std::size_t j = i;
        while (j + 1 < order.size() && values[order[j + 1]] == values[order[i]]) ++j;
        const double mean = (double(i) + double(j)) / 2.0 + 1.0;
        for (std::size_t k = i; k <= j; ++k) rank[order[k]] = mean;
        i = j + 1;
    }
    return rank;
}

double pearson(const std::vector<double>& a, const std::vector<double>& b) {
    const double n = double(a.size());
    const double ma = std::accumulate(a.begin(), a.end(), 0.0) / n;
    const double mb = std::accumulate(b.begin(), b.end(), 0.0) / n;
    double sab = 0, saa = 0, sbb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    return saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0.0;
}

double spearman(const std::vector<double>& a, const std::vector<double>& b) {
    return pearson(ranks(a), ranks(b));
}

// Black's lead per position.
using Leads = std::vector<double>;

// What each move gained its mover: the lead from the mover's side after the move less before
// it, by move number (index 0 is the first move).
std::vector<double> mover_gains(const Leads& leads, const ReviewRecord& record) {
    std::vector<double> gains;
    for (std::size_t m = 1; m < leads.size(); ++m) {
        const double change = leads[m] - leads[m - 1];
        gains.push_back(record.moves[m - 1].player == BLACK ? change : -change);
    }
    return gains;
}

// The moves (by number) of `side` that lost their mover the most, costliest first.
std::vector<std::size_t> costliest(const std::vector<double>& gains, const ReviewRecord& record,
                                   int side) {
    std::vector<std::size_t> moves;
    for (std::size_t m = 0; m < gains.size(); ++m) {
        if (record.moves[m].player == side) moves.push_back(m);
    }
    std::sort(moves.begin(), moves.end(),
              [&](std::size_t a, std::size_t b) { return gains[a] < gains[b]; });
    if (moves.size() > kCostliest) moves.resize(kCostliest);
    return moves;
}

// How many of the reference's costliest moves have one of `found` within kNear moves.
int found_near(const std::vector<std::size_t>& reference, const std::vector<std::size_t>& found) {
    int hits = 0;
    for (std::size_t r : reference) {
        const bool near = std::any_of(found.begin(), found.end(), [&](std::size_t f) {
            return (f > r ? f - r : r - f) <= kNear;
        });
        if (near) ++hits;
    }
    return hits;
}

struct Judged {
    Leads leads;
    double seconds = 0;
    std::size_t missing = 0;
};

struct Figures {
    std::vector<double> correlation;  // per game
    std::vector<double> gain_correlation;
    std::size_t better = 0;
    std::size_t moves = 0;
    int found = 0;
    int costly = 0;
    double seconds = 0;  // per game, mean
};

Figures figures_for(const std::vector<ReviewRecord>& records, const std::vector<Judged>& runs,
                    const std::vector<Judged>& references) {
    Figures f;
    for (std::size_t g = 0; g < records.size(); ++g) {
        f.correlation.push_back(spearman(runs[g].leads, references[g].leads));
        const std::vector<double> gains = mover_gains(runs[g].leads, records[g]);
        const std::vector<double> reference_gains = mover_gains(references[g].leads, records[g]);
        f.gain_correlation.push_back(spearman(gains, reference_gains));
        for (double gain : gains) {
            ++f.moves;
            if (gain > 0) ++f.better;
        }
        for (int side : {BLACK, WHITE}) {
            const auto reference = costliest(reference_gains, records[g], side);
            f.found += found_near(reference, costliest(gains, records[g], side));
            f.costly += static_cast<int>(reference.size());
        }
        f.seconds += runs[g].seconds / double(records.size());
    }
    return f;
}

double mean(const std::vector<double>& values) {
    return std::accumulate(values.begin(), values.end(), 0.0) / double(values.size());
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parse_options(argc, argv);
        std::vector<ReviewRecord> records;
        for (const fs::path& file : options.records) records.push_back(load_review_record(file));
        std::vector<int> counts = options.visits;
        counts.push_back(options.reference);
        std::sort(counts.begin(), counts.end());
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());

        // Every (count, game), the longest first so that the engines running at once finish
        // together.
        std::vector<std::pair<int, std::size_t>> jobs;
        for (int v : counts)
            for (std::size_t g = 0; g < records.size(); ++g) jobs.emplace_back(v, g);
        std::sort(jobs.begin(), jobs.end(), [](const auto& a, const auto& b) {
            return a.first > b.first || (a.first == b.first && a.second < b.second);
        });
        std::map<int, std::vector<Judged>> judged;
        for (int v : counts) judged[v].resize(records.size());
        std::atomic<std::size_t> next{0};
        std::mutex print_mutex;
        std::vector<std::thread> workers;
        for (int w = 0; w < options.jobs; ++w) {
            workers.emplace_back([&] {
                for (std::size_t j = next++; j < jobs.size(); j = next++) {
                    const auto [visits, g] = jobs[j];
                    const ReviewRecord& record = records[g];
                    std::vector<std::size_t> positions(record.positions());
                    std::iota(positions.begin(), positions.end(), 0);
                    ReviewEngineFolder folder(true);
                    const ReviewRun run = run_review(folder, record, positions, visits);
                    Judged& out = judged[visits][g];
                    out.seconds = run.seconds;
                    for (const auto& judgement : run.judgements) {
                        if (judgement && judgement->lead) {
                            out.leads.push_back(*judgement->lead);
                        } else {
                            out.leads.push_back(0);
                            ++out.missing;
                        }
                    }
                    std::lock_guard lock(print_mutex);
                    std::fprintf(
                        stderr, "%s at %d visits: %.1f s%s\n", record.name.c_str(), visits,
                        run.seconds,
                        out.missing
                            ? (", " + std::to_string(out.missing) + " positions unanswered").c_str()
                            : "");
                }
            });
        }
        for (auto& w : workers) w.join();
        std::size_t missing = 0;
        for (const auto& [v, runs] : judged)
            for (const Judged& run : runs) missing += run.missing;
        if (missing > 0) {
            std::fprintf(stderr, "go_engine_judge_bench: %zu positions were not answered\n",
                         missing);
            return 1;
        }

        std::printf("games:");
        for (const ReviewRecord& r : records)
            std::printf(" %s (%zu moves, %s)", r.name.c_str(), r.moves.size(), r.result.c_str());
        std::printf(
            "\nreference: the same engine at %d visits; %d engines ran at once (times "
            "are under that load)\n\n",
            options.reference, options.jobs);
        std::printf("%6s  %-*s %6s %6s  %10s  %12s  %15s  %7s\n", "visits",
                    static_cast<int>(records.size()) * 6, "lead rank corr. per game", "min", "mean",
                    "gain corr.", "mover better", "costliest found", "s/game");
        const std::vector<Judged>& references = judged[options.reference];
        std::optional<int> chosen;
        std::optional<int> chosen_by_mean;
        for (int v : counts) {
            const Figures f = figures_for(records, judged[v], references);
            const double better =
                100.0 * double(f.better) / double(std::max<std::size_t>(1, f.moves));
            if (v == options.reference) {
                std::printf("%6d  %-*s %6s %6s  %10s  %11.1f%%  %15s  %7.1f\n", v,
                            static_cast<int>(records.size()) * 6, "(reference)", "", "", "", better,
                            "", f.seconds);
                continue;
            }
            std::string per_game;
            for (double c : f.correlation) {
                char cell[16];
                std::snprintf(cell, sizeof cell, "%6.3f", c);
                per_game += cell;
            }
            const double lowest = *std::min_element(f.correlation.begin(), f.correlation.end());
            if (!chosen && lowest >= kKeptCorrelation) chosen = v;
            if (!chosen_by_mean && mean(f.correlation) >= kKeptCorrelation) chosen_by_mean = v;
            char found[32];
            std::snprintf(found, sizeof found, "%d of %d", f.found, f.costly);
            std::printf("%6d  %-*s %6.3f %6.3f  %10.3f  %11.1f%%  %15s  %7.1f\n", v,
                        static_cast<int>(records.size()) * 6, per_game.c_str(), lowest,
                        mean(f.correlation), mean(f.gain_correlation), better, found, f.seconds);
        }
        std::printf(
            "\nlead rank corr.: Spearman of Black's lead per position against the reference's;"
            " gain corr.: the same of\nthe lead each move gains its mover (mean over the games);"
            " mover better: moves after which the mover's\nlead grew (real KataGo: 38-51 %%);"
            " costliest found: of each side's %d costliest moves by the reference,\nthose with"
            " one of the count's own %d costliest of that side within %zu moves.\n",
            kCostliest, kCostliest, kNear);
        if (chosen) {
            std::printf(
                "\nfewest visits keeping a rank correlation of %.1f with %d visits on every "
                "game: %d",
                kKeptCorrelation, options.reference, *chosen);
        } else {
            std::printf("\nno count below %d keeps a rank correlation of %.1f on every game",
                        options.reference, kKeptCorrelation);
        }
        if (chosen_by_mean) std::printf(" (on the mean of the games: %d)", *chosen_by_mean);
        std::printf("\n");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "go_engine_judge_bench: %s\n", e.what());
        return 1;
    }
}
