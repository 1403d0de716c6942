#pragma once
// The engine's own log, as KataGo keeps it: time-stamped lines to standard error when
// logToStderr is set, and to a file named by logFile or placed in logDir.

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "engine_config.h"

namespace jorvo::go_engine {

class AdapterLog {
  public:
    // Reads logToStderr, logFile, logDir and logTimeStamp; a log folder is created on demand.
    // Both logFile and logDir is a configuration error, as in KataGo.
    void configure(const EngineConfig& config, bool stderr_by_default);
    void write(const std::string& message);
    // Always to standard error (and to the file): warnings the user must see.
    void warn(const std::string& message);
    bool to_stderr() const { return to_stderr_; }
    const std::filesystem::path& file() const { return file_path_; }

  private:
    std::string stamp(const std::string& message) const;

    std::mutex mutex_;
    bool to_stderr_ = false;
    bool time_stamps_ = true;
    std::filesystem::path file_path_;
    std::ofstream file_;
};

}  // namespace jorvo::go_engine
