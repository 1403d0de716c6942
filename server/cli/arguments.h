#pragma once
// A small reader of command-line words: positional words and "--name value" options.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jorvo::server {

class Arguments {
  public:
    // `flags` are options without a value.
    Arguments(const std::vector<std::string>& words, const std::set<std::string>& flags);

    const std::vector<std::string>& positional() const { return positional_; }
    std::optional<std::string> option(const std::string& name) const;
    bool flag(const std::string& name) const { return flags_seen_.count(name) > 0; }
    // Problems found while reading (an option without its value).
    const std::string& problem() const { return problem_; }

    // The first option or flag not in `known`, or empty.
    std::string first_unknown(const std::set<std::string>& known) const;

    // The option as an integer / number; nothing when absent, `bad` set when unreadable.
    std::optional<long long> integer(const std::string& name, bool& bad) const;
    std::optional<double> number(const std::string& name, bool& bad) const;

  private:
    std::vector<std::string> positional_;
    std::map<std::string, std::string> options_;
    std::set<std::string> flags_seen_;
    std::string problem_;
};

}  // namespace jorvo::server
