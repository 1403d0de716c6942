/*
 * Sorts command-line words into positional words, valued options and flags in one pass of the
 * constructor; the other methods only look up what it stored. Nothing is thrown for an option
 * without its value: it is kept in problem_, so callers check problem() first. integer() and
 * number() convert the text when asked and keep an absent option apart from an unreadable one.
 */
#include "cli/arguments.h"

#include <charconv>

namespace jorvo::server {

Arguments::Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags) {
    for (std::size_t i = 0; i < words.size(); ++i) {
        const auto& word = words[i];
        if (word.size() > 2 && word.rfind("--", 0) == 0) {
            auto name = word.substr(2);
            if (auto eq = name.find('='); eq != std::string::npos) {
                options_[name.substr(0, eq)] = name.substr(eq + 1);
            } else if (flags.count(name)) {
                flags_seen_.insert(name);
            } else if (i + 1 < words.size()) {
                // The next word is taken whatever it looks like, which lets `--elo -5` work. A
                // repeated option keeps its last value.
                options_[name] = words[++i];
            } else if (problem_.empty()) {
                problem_ = "option --" + name + " needs a value";
            }
        } else {
            positional_.push_back(word);
        }
    }
}

std::optional<std::string> Arguments::option(const std::string& name) const {
    auto found = options_.find(name);
    if (found == options_.end()) return std::nullopt;
    return found->second;
}

// Both containers are sorted, so the first is the alphabetically first, with options looked at
// before flags.
std::string Arguments::first_unknown(const std::set<std::string>& known) const {
    for (const auto& [name, value] : options_) {
        if (!known.count(name)) return name;
    }
    for (const auto& name : flags_seen_) {
        if (!known.count(name)) return name;
    }
    return {};
}

// `bad` is set but never cleared, so a caller can pass one variable through several reads and test
// it once.
std::optional<long long> Arguments::integer(const std::string& name, bool& bad) const {
    auto text = option(name);
    if (!text) return std::nullopt;
    long long value = 0;
    auto [end, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (ec != std::errc() || end != text->data() + text->size()) {
        bad = true;
        return std::nullopt;
    }
    return value;
}

std::optional<double> Arguments::number(const std::string& name, bool& bad) const {
    auto text = option(name);
    if (!text) return std::nullopt;
    try {
        std::size_t used = 0;
        const double value = std::stod(*text, &used);
        // stod stops at the first character it cannot use: "6.5x" uses 3 of 4 characters and is
        // refused. Text with no number at all, or one out of range, throws.
        if (used == text->size()) return value;
    } catch (...) {
    }
    bad = true;
    return std::nullopt;
}

}  // namespace jorvo::server
