#pragma once
// A KataGo configuration: "key = value" lines from a file with "#" comments, then the
// comma-separated "key=value" overrides of the command line, the last value of a key winning.
// Lookups mark keys as used so that the keys nobody read can be reported the way KataGo does.

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace jorvo::go_engine {

// A configuration the engine cannot run with; KataGo ends the process on these.
class ConfigAbort : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

class EngineConfig {
  public:
    // Reads the file and applies the override texts in order. A file that cannot be read or a
    // malformed line raises ConfigAbort.
    static EngineConfig load(const std::filesystem::path& file,
                             const std::vector<std::string>& override_texts);
    // From text, for tests and for configurations that are not files.
    static EngineConfig parse(const std::string& file_text, const std::string& file_name,
                              const std::vector<std::string>& override_texts);

    const std::string& file_name() const { return file_name_; }
    bool contains(const std::string& key) const { return values_.count(key) > 0; }

    // Typed lookups; a missing key raises "Could not find key 'K' in config file F" and a
    // value of the wrong form or range raises its own ConfigAbort.
    std::string get_string(const std::string& key) const;
    bool get_bool(const std::string& key) const;
    int get_int(const std::string& key, int min, int max) const;
    double get_double(const std::string& key, double min, double max) const;

    // The same, with a default for a missing key.
    std::string string_or(const std::string& key, const std::string& fallback) const;
    bool bool_or(const std::string& key, bool fallback) const;
    int int_or(const std::string& key, int min, int max, int fallback) const;
    double double_or(const std::string& key, double min, double max, double fallback) const;

    // Every key with its final value, sorted by key.
    const std::map<std::string, std::string>& values() const { return values_; }
    // Keys no lookup has touched, sorted.
    std::vector<std::string> unused_keys() const;
    // Marks keys as read without looking at them (settings with no equivalent here).
    void mark_used(const std::string& key) const { used_.insert(key); }

  private:
    void apply_override_text(const std::string& text);

    std::string file_name_;
    std::map<std::string, std::string> values_;
    mutable std::set<std::string> used_;
};

// Splits "k=v,k=v" as the command line gives it, keys and values trimmed.
std::vector<std::pair<std::string, std::string>> parse_override_pairs(const std::string& text);

}  // namespace jorvo::go_engine
